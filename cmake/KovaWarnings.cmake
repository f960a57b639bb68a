# The warnings every target of ours is built with (the sanitizer switch is KOVA_SANITIZE in
# the top CMakeLists.txt).
function(kova_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
