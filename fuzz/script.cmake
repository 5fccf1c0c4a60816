# The script player's loader and executor over arbitrary script text.
flivo_fuzzer(fuzz_script ${CMAKE_CURRENT_SOURCE_DIR}/script_fuzz.cpp)
target_link_libraries(fuzz_script PRIVATE script_core)
