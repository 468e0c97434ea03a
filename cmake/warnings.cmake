# Warning flags for the project's own targets.
option(SKARPEL_WERROR "Treat compiler warnings as errors" OFF)

function(skarpel_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(SKARPEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Tests use gtest macros that trip the stricter conversion warnings; keep the rest.
function(skarpel_set_test_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(SKARPEL_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
