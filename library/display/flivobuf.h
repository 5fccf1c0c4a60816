/* flivobuf.h - display buffers: the 8-bit palettised off-screen picture of
 * one window that the player and the script player decode frames into.
 *
 * FlivoBufferOpen makes a buffer of one of five types (0 chooses one):
 *   1 "Full screen 320x240", 2 "Full screen 320x200" (own memory, frames
 *   handed to the full-screen driver), 3 "Full screen 320x200 direct" (the
 *   driver's screen memory itself), 4 "Standard Windows DIBs", 5
 *   "CreateDIBSection". Types 4 and 5 draw into the caller's window; the
 *   full-screen types show the picture scaled on a full-screen window of
 *   their own and never change the desktop's mode.
 * The palette logic keeps the static colours of a palette display (8-bit,
 * simulated in tests) out of the movie's colours; on a true-colour display
 * a new palette makes the next blit draw the whole picture (result 256).
 *
 * Callers read the fields listed in the record and write none. Every call
 * accepts a null buffer and then does nothing (result 0).
 */
#ifndef FLIVOBUF_H
#define FLIVOBUF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FlivoBuffer {
  uint32_t BottomUp;       /* 1: pixel row 0 is the picture's bottom line */
  uint32_t BlitMode;       /* FlivoToBufferRect mode: 0 merged, 1 bounding, 2 none */
  uint32_t BufferType;     /* 1..5 */
  uint32_t FullScreen;     /* 1 for types 1..3 */
  uint32_t BufferWidth, BufferHeight;
  uint32_t Pitch;          /* (BufferWidth + 3) & ~3 */
  uint32_t Stretched;
  uint32_t WindowWidth, WindowHeight; /* size of the picture in the window */
  uint32_t DisplayColours;
  uint32_t PaletteSize;
  uint32_t UsableColours;
  uint32_t FirstUsable, EndUsable;
  uint8_t PaletteEntries[1024]; /* blue, green, red, 0 */
  uint32_t RemapFlags;     /* always 6 */
  uint32_t RepaintPending;
  uint32_t Blitted;
  uint8_t* Pixels;         /* BufferHeight rows of Pitch bytes */
  uint8_t* BackCopy;       /* type 3: copy of the screen while inactive */
  void* PaletteHandle;     /* the realised palette, made on first need */
  uint32_t Active;         /* full-screen: 1 while the full-screen window is active */
  uint32_t Window;         /* the caller's window */
  uint32_t DibWindow;      /* full-screen: the driver's window */
} FlivoBuffer;

FlivoBuffer* FlivoBufferOpen(uint32_t window, uint32_t type, uint32_t width, uint32_t height,
                             uint32_t stretchWidth, uint32_t stretchHeight);
/* Draws the picture's rectangle (x, y, width, height) with the picture's top
   left corner at (destX, destY) of the window. context is accepted for the
   original's signature and ignored (0). 256 when a pending repaint drew the
   whole picture instead, else 0. */
uint32_t FlivoBufferBlit(FlivoBuffer* buffer, uint32_t context, int32_t destX, int32_t destY,
                         uint32_t x, uint32_t y, uint32_t width, uint32_t height);
/* Builds the buffer's palette from a movie palette laid out as flags say
   (0: 256 x red, green, blue; 4: 4-byte entries; 4+8: red, green, blue in
   bytes 1..3; 2: red and blue swapped; 1: offsets and entry size doubled). */
void FlivoBufferNewPalette(FlivoBuffer* buffer, const void* palette, uint32_t flags);
/* Realises the buffer's palette for its window: the entries realised. */
uint32_t FlivoBufferSetPalette(FlivoBuffer* buffer);
void FlivoBufferClear(FlivoBuffer* buffer, uint32_t colour);
void FlivoBufferClose(FlivoBuffer* buffer);
/* 1 when the buffer's window has the focus (full screen: while active). */
uint32_t FlivoBufferFocused(FlivoBuffer* buffer);
/* Copies the type's name to destination; returns its terminating NUL. */
char* FlivoBufferString(char* destination, uint32_t type);
/* Display mode 0 (the registry's), 1 640x400, 2 640x480, 3 800x600,
   4 1024x768. The desktop's mode is never changed here, so every mode
   gives 0, as on a system without mode changes. */
uint32_t FlivoSetSystemRes(uint32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* FLIVOBUF_H */
