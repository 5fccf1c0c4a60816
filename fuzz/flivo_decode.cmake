# The frame decoder over arbitrary video streams: the input is the video data
# of one frame inside a valid movie built with the library tests' writer.
flivo_fuzzer(flivo_decode_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/flivo_decode_fuzz.cpp)
target_link_libraries(flivo_decode_fuzz PRIVATE test_support)
