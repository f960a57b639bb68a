# Installs the built library into a fresh prefix, builds tests/package against it with
# find_package(kova) and runs the result; then builds the same program and the C test with
# the flags that pkg-config gives for the installed kova.pc, and runs them. Everything happens in a temporary directory that
# is removed afterwards.
#   -DKOVA_BUILD_DIR=...   the build tree to install from
#   -DCONSUMER_DIR=...     this folder
#   -DCXX_COMPILER=...     the compilers the library was built with
#   -DC_COMPILER=...
#   -DSANITIZE=ON|OFF      whether the library was built with ASan and UBSan
#   -DSANITIZE_THREAD=ON|OFF                        ... or with ThreadSanitizer
#   -DCAPI_TEST=...        the C test program (tests/capi/capi_test.c)
#   -DCLI=ON|OFF           whether the kova command was built (then it and its manual page
#                          must be installed, and the installed command must run)
#   -DDEMO=ON|OFF          whether kovademo was built (then it must be installed)
#   -DVERSION=...          the library's version (libkova.so.VERSION)
#   -DPYTHON=... -DREADME_EXAMPLE=... -DREADME=...
#                          the interpreter, tests/capi/readme_example.py and README.md: the
#                          README's Python example is run against the installed library
#   -DWINPROFILE_TEST=...  the C test of the Windows profile functions (its two other files
#                          are beside it)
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
elseif(SANITIZE_THREAD)
    set(flags "-fsanitize=thread")
endif()

run(${CMAKE_COMMAND} --install ${KOVA_BUILD_DIR} --prefix ${work}/prefix)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${work}/build
    -DCMAKE_PREFIX_PATH=${work}/prefix -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
run(${CMAKE_COMMAND} --build ${work}/build)
# Both libraries are installed, the shared one under its versioned soname with the links.
file(GLOB_RECURSE pc_files ${work}/prefix/*/kova.pc)
list(LENGTH pc_files pc_count)
if(NOT pc_count EQUAL 1)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "kova.pc not installed once: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)
foreach(name libkova.a libkova.so libkova.so.1 libkova.so.${VERSION})
    if(NOT EXISTS ${lib_dir}/${name})
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "${name} not installed in ${lib_dir}")
    endif()
endforeach()
function(expect_elf file pattern)
    execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT dynamic MATCHES "${pattern}")
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "${file}: no ${pattern} in its dynamic section")
    endif()
endfunction()
expect_elf(${lib_dir}/libkova.so.${VERSION} "SONAME[^\n]*\\[libkova\\.so\\.1\\]")
# kova::kova is the shared library, kova::kova_static the archive.
expect_elf(${work}/build/consumer "NEEDED[^\n]*\\[libkova\\.so\\.1\\]")
execute_process(COMMAND readelf -d ${work}/build/consumer_static OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "libkova")
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "consumer_static needs a shared libkova")
endif()
run(${work}/build/consumer_static)
set(ENV{LD_LIBRARY_PATH} ${lib_dir})
run(${work}/build/consumer)

set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND pkg-config --cflags --libs kova OUTPUT_VARIABLE pc_flags
                RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "pkg-config --cflags --libs kova failed (${status})")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX_COMPILER} -std=c++20 ${flags} ${CONSUMER_DIR}/consumer.cpp -o consumer-pc ${pc_flags})
run(${work}/consumer-pc)
# A C program linked statically: pkg-config --static adds the C++ run-time.
execute_process(COMMAND pkg-config --static --libs kova OUTPUT_VARIABLE static_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(static_flags UNIX_COMMAND "${static_flags}")
list(TRANSFORM static_flags REPLACE "^-lkova$" "-l:libkova.a")
run(${C_COMPILER} -std=c99 ${flags} ${CAPI_TEST} -o capi-static ${pc_flags} ${static_flags})
file(MAKE_DIRECTORY ${work}/capi-static-run)
run(${work}/capi-static ${work}/capi-static-run)
# The README's Python example runs against the installed libkova.so.1.
if(PYTHON AND NOT SANITIZE AND NOT SANITIZE_THREAD)
    run(${PYTHON} ${README_EXAMPLE} ${README})
endif()
run(${C_COMPILER} -std=c99 ${flags} ${CAPI_TEST} -o capi-pc ${pc_flags})
file(MAKE_DIRECTORY ${work}/capi)
run(${work}/capi-pc ${work}/capi)
# The Windows profile functions' header is installed too, and their C test builds against it.
get_filename_component(capi_dir ${WINPROFILE_TEST} DIRECTORY)
run(${C_COMPILER} -std=c99 ${flags} ${WINPROFILE_TEST} ${capi_dir}/winprofile_own_types.c
    ${capi_dir}/winprofile_no_types.c -o winprofile-pc ${pc_flags})
file(MAKE_DIRECTORY ${work}/winprofile)
run(${work}/winprofile-pc ${work}/winprofile)

if(CLI)
    file(GLOB_RECURSE manual ${work}/prefix/kova.1)
    if(NOT EXISTS ${work}/prefix/bin/kova OR NOT manual OR
       NOT EXISTS ${work}/prefix/share/bash-completion/completions/kova)
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "kova, its manual page kova.1 or its bash completion not installed")
    endif()
    file(WRITE ${work}/cli.ini "[App]\r\nName=Korvane\r\n")
    execute_process(COMMAND ${work}/prefix/bin/kova get ${work}/cli.ini App Name
                    OUTPUT_VARIABLE got RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT got STREQUAL "Korvane\n")
        file(REMOVE_RECURSE ${work})
        message(FATAL_ERROR "the installed kova get gave ${status}: '${got}'")
    endif()
endif()
if(DEMO AND NOT EXISTS ${work}/prefix/bin/kovademo)
    file(REMOVE_RECURSE ${work})
    message(FATAL_ERROR "kovademo not installed")
endif()
file(REMOVE_RECURSE ${work})
