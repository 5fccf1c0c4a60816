// The graphics viewer's image: one still picture loaded by trying the six
// formats of the imaging library in a fixed order, widened to a depth the
// library can hold and reduced to 236 palette colours for a display of 256
// colours or fewer.
#pragma once
#include <string>

#include "imaging/imaging.h"

// Allocates the image for a picture of bits per pixel: 4 bits become 8,
// 9 to 23 bits become 24, any other depth stays. True on success.
bool AllocViewImage(ImageDesc& image, uint32_t width, uint32_t height, uint32_t bits);

// Loads the file: BMP, GIF, TIFF, JPEG, TGA and PCX are tried in this order;
// the first whose info call, allocation and load all succeed wins, and the
// picture is reduced for a display of displayBits bits per pixel. False (the
// image left empty) when no format reads the file. The caller frees the
// image with freeimage.
bool ViewLoad(const std::string& name, ImageDesc& image, int displayBits);

// A picture deeper than 8 bits on a display of at most 256 colours becomes
// an 8-bit picture of 236 colours; when that conversion fails the picture
// stays as it was.
void ReduceForDisplay(ImageDesc& image, int displayBits);

// The display depth the viewer reduces for: FLIVO_DISPLAY_BITS (1..32) when
// set, else the screen's depth.
int ViewDisplayBits(int screenBits);
