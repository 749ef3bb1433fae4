# One target per folder of the house. A folder's target is named after its path below src/,
# with slashes turned into underscores: src/platform/base is platform_base.

function(house_target_name out_var folder)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${folder}")
    string(REPLACE "/" "_" name "${relative}")
    set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# house_library([DEPS target...]): the library of the current source folder, built from its *.cpp.
function(house_library)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    house_target_name(name "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# house_tests(DEPS target... [TIMEOUT seconds]): one test executable from the *_test.cpp of the
# current tests folder. TIMEOUT raises the test presets' limit for a folder whose tests move
# volumes that take minutes under the sanitizers.
function(house_tests)
    cmake_parse_arguments(ARG "" "TIMEOUT" "DEPS" ${ARGN})
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REPLACE "/" "_" name "${relative}_tests")
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(ARG_TIMEOUT)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# house_fuzzer(NAME name SOURCE file DEPS target...): a libFuzzer target with its seed corpus in
# fuzz/corpus/<name>; scripts/test runs each for a short fixed time.
function(house_fuzzer)
    cmake_parse_arguments(ARG "" "NAME;SOURCE" "DEPS" ${ARGN})
    add_executable(fuzz_${ARG_NAME} ${ARG_SOURCE})
    target_link_libraries(fuzz_${ARG_NAME} PRIVATE ${ARG_DEPS})
    target_link_options(fuzz_${ARG_NAME} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY HOUSE_FUZZERS ${ARG_NAME})
endfunction()

include(GoogleTest)
