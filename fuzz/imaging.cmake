# One fuzz target per image decoder of the imaging library.
foreach(format bmp pcx tga gif jpeg tiff)
  string(SUBSTRING ${format} 0 1 first)
  string(TOUPPER ${first} first)
  string(SUBSTRING ${format} 1 -1 rest)
  flivo_fuzzer(fuzz_${format} ${CMAKE_CURRENT_SOURCE_DIR}/image_reader.cpp)
  target_compile_definitions(fuzz_${format} PRIVATE IMAGE_DECODER=Decode${first}${rest})
  target_link_libraries(fuzz_${format} PRIVATE platform_imaging)
endforeach()
