# The AVI reader over arbitrary file contents.
flivo_fuzzer(fuzz_avi ${CMAKE_CURRENT_SOURCE_DIR}/avi_reader.cpp)
target_link_libraries(fuzz_avi PRIVATE platform_avi)
