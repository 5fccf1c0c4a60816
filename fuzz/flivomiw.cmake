# The sound mixer over arbitrary input Flivoer files.
flivo_fuzzer(flivomiw_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/flivomiw_fuzz.cpp)
target_link_libraries(flivomiw_fuzz PRIVATE mixer_core)
