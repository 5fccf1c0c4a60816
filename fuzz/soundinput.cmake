# The WAV reader of the sound input, with a rate and format conversion.
flivo_fuzzer(fuzz_wav ${CMAKE_CURRENT_SOURCE_DIR}/wav_reader.cpp)
target_link_libraries(fuzz_wav PRIVATE toolkit)
