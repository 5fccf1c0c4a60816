# The script player's wildcard name builder and matcher over arbitrary names.
flivo_fuzzer(fuzz_wildcard ${CMAKE_CURRENT_SOURCE_DIR}/wildcard_fuzz.cpp)
target_link_libraries(fuzz_wildcard PRIVATE script_core)
