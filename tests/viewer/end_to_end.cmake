# End-to-end tests: run the built program with controlled environments.
find_package(ZLIB REQUIRED)
add_executable(end_to_end_tests end_to_end_test.cpp run_process.cpp stored_zip.cpp)
target_include_directories(end_to_end_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(end_to_end_tests PRIVATE GTest::gtest_main ZLIB::ZLIB)
target_compile_definitions(end_to_end_tests PRIVATE KWM_LICENSE_BINARY="$<TARGET_FILE:kwm-license>")
add_dependencies(end_to_end_tests kwm-license)
gtest_discover_tests(end_to_end_tests DISCOVERY_TIMEOUT 60)
