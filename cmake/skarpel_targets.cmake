# Helpers that turn a folder of sources into the project's targets.
#
# Every subsystem folder under src/ becomes one static library; every *_test.cpp under tests/<name>/
# becomes one test executable, so that one unfinished test file never stops the others from
# building; every *_bench.cpp under bench/ one benchmark; every *_fuzz.cpp under fuzz/ one fuzzer.

# skarpel_library(<target> [DEPS <targets...>])
function(skarpel_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${target} PUBLIC ${ARG_DEPS})
        skarpel_set_warnings(${target})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# skarpel_tests(DEPS <targets...>): one test executable per *_test.cpp in the current folder.
function(skarpel_tests)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    foreach(test_source IN LISTS tests)
        get_filename_component(name "${test_source}" NAME_WE)
        set(target "${folder}_${name}")
        add_executable(${target} "${test_source}")
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} skarpel_test_support
                              GTest::gmock GTest::gtest_main)
        skarpel_set_test_warnings(${target})
        gtest_discover_tests(${target}
            DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
            PROPERTIES TIMEOUT 300)
    endforeach()
endfunction()

# Tests that make their fixtures with the real signer: the signer's path, the private keys of the
# build's own key pairs, and flags telling which of the embedded public keys belong to those pairs.
function(skarpel_tests_use_signer)
    get_property(release_key GLOBAL PROPERTY SKARPEL_SIGNATURE_RELEASE_PRIVATE_KEY)
    get_property(second_key GLOBAL PROPERTY SKARPEL_SIGNATURE_SECOND_PRIVATE_KEY)
    get_property(release_embedded GLOBAL PROPERTY SKARPEL_SIGNATURE_RELEASE_KEY_EMBEDDED)
    get_property(second_embedded GLOBAL PROPERTY SKARPEL_SIGNATURE_SECOND_KEY_EMBEDDED)
    foreach(test_target IN LISTS ARGN)
        target_compile_definitions(${test_target} PRIVATE
            SKARPEL_SIGNER="$<TARGET_FILE:skarpel_signer>"
            SKARPEL_TEST_RELEASE_KEY="${release_key}"
            SKARPEL_TEST_SECOND_KEY="${second_key}"
            SKARPEL_TEST_RELEASE_KEY_EMBEDDED=${release_embedded}
            SKARPEL_TEST_SECOND_KEY_EMBEDDED=${second_embedded})
        add_dependencies(${test_target} skarpel_signer)
    endforeach()
endfunction()
