# The video library's open and decode path over arbitrary file contents.
flivo_fuzzer(flivo_open_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/flivo_open_fuzz.cpp)
target_link_libraries(flivo_open_fuzz PRIVATE flivo_static)
