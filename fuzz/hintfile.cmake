# The compressor's hint file reader over arbitrary file contents.
flivo_fuzzer(fuzz_hintfile ${CMAKE_CURRENT_SOURCE_DIR}/hint_reader.cpp)
target_link_libraries(fuzz_hintfile PRIVATE flivoc_program)
