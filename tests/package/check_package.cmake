# Installs the built library into a fresh prefix, builds tests/package against it with
# find_package(kova) and runs the result. Everything happens in a temporary directory that
# is removed afterwards.
#   -DKOVA_BUILD_DIR=...   the build tree to install from
#   -DCONSUMER_DIR=...     this folder
#   -DCXX_COMPILER=...     the compiler the library was built with
#   -DSANITIZE=ON|OFF      whether the library was built with the sanitizers
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
endfunction()

set(flags "")
if(SANITIZE)
    set(flags "-fsanitize=address,undefined")
endif()

run(${CMAKE_COMMAND} --install ${KOVA_BUILD_DIR} --prefix ${work}/prefix)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${work}/build
    -DCMAKE_PREFIX_PATH=${work}/prefix -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${work}/build)
run(${work}/build/consumer)
file(REMOVE_RECURSE ${work})
