# The frame decoder over arbitrary video streams: the input is the video data
# of one frame inside a valid movie built with the library tests' writer.
flivo_fuzzer(flivo_decode_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/flivo_decode_fuzz.cpp
             ${CMAKE_SOURCE_DIR}/library/tests/support/fvo_writer.cpp
             ${CMAKE_SOURCE_DIR}/library/tests/support/movie_util.cpp)
target_include_directories(flivo_decode_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/library/tests)
target_link_libraries(flivo_decode_fuzz PRIVATE flivo_static)
