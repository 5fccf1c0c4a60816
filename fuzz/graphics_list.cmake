# The list-file and numbered-series grammar of the graphics input.
flivo_fuzzer(fuzz_graphics_list ${CMAKE_CURRENT_SOURCE_DIR}/list_reader.cpp)
target_link_libraries(fuzz_graphics_list PRIVATE toolkit)
