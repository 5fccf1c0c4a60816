# The flic reader on arbitrary files.
flivo_fuzzer(fuzz_flic ${CMAKE_CURRENT_SOURCE_DIR}/flic_reader.cpp)
target_link_libraries(fuzz_flic PRIVATE toolkit)
