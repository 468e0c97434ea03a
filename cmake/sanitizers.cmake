# AddressSanitizer + UndefinedBehaviorSanitizer for the whole build (make sanitize).
option(SKARPEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(SKARPEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer targets (make fuzz); needs clang.
option(SKARPEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(SKARPEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SKARPEL_FUZZ needs clang++ as the C++ compiler")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
