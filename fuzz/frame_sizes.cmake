# The data-rate analyser's frame-size reader over arbitrary file contents.
flivo_fuzzer(fuzz_frame_sizes ${CMAKE_CURRENT_SOURCE_DIR}/frame_sizes_reader.cpp)
target_link_libraries(fuzz_frame_sizes PRIVATE frontend_core)
