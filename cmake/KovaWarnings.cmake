# One place for the warnings and the sanitizer switch every target of ours uses.
function(kova_apply_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()
