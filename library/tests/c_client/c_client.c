/* c_client: a plain C program that uses the Flivoer library through its
 * public header only. It opens the movie named on its command line, decodes
 * every frame into a buffer and prints the frame count and, per frame, an
 * FNV-1a checksum of the pixels and of the palette.
 *
 *   flivo_c_client movie.fvo
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "flivo.h"

static uint32_t Fnv1a(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 16777619u;
  }
  return h;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s movie.fvo\n", argv[0]);
    return 2;
  }
  FlivoMovie* movie = FlivoOpen(argv[1], 0, -1);
  if (!movie) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const uint32_t width = movie->FrameWidth, height = movie->FrameHeight;
  uint8_t* pixels = calloc((size_t)width * height, 1);
  if (!pixels || !FlivoToBuffer(movie, 0, 0, (int32_t)width, height, pixels, 0)) {
    fprintf(stderr, "no memory for a %ux%u frame\n", (unsigned)width, (unsigned)height);
    free(pixels);
    FlivoClose(movie);
    return 1;
  }
  printf("frames %u size %ux%u\n", (unsigned)movie->FrameCount, (unsigned)width, (unsigned)height);
  for (uint32_t i = 0; i < movie->FrameCount; ++i) {
    FlivoDoFrame(movie);
    unsigned rects = 0;
    while (FlivoToBufferRect(movie, FlivoBlitMerged)) ++rects;
    printf("frame %u pixels %08x palette %08x\n", (unsigned)movie->CurrentFrame,
           (unsigned)Fnv1a(pixels, (size_t)width * height), (unsigned)Fnv1a(movie->Palette, sizeof movie->Palette));
    FlivoNextFrame(movie);
  }
  free(pixels);
  FlivoClose(movie);
  return 0;
}
