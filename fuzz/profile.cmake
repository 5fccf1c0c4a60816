# The INI profile reader and the workbench's settings over arbitrary bytes.
flivo_fuzzer(fuzz_profile ${CMAKE_CURRENT_SOURCE_DIR}/profile_reader.cpp)
target_link_libraries(fuzz_profile PRIVATE frontend_core)
