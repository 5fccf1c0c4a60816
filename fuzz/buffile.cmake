# The buffered file's line and block reader over arbitrary file contents.
flivo_fuzzer(fuzz_buffile ${CMAKE_CURRENT_SOURCE_DIR}/buffile_reader.cpp)
target_link_libraries(fuzz_buffile PRIVATE toolkit)
