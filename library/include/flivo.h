/* flivo.h - the Flivoer video library's public, C-compatible interface.
 *
 * A Flivoer file (".fvo", magic "FVO2") holds palettised 8-bit video coded
 * in 4x4-pixel blocks, with up to seven sound tracks. Open a file with
 * FlivoOpen, choose where decoded pixels go with FlivoToBuffer, then per
 * frame: take Palette when NewPalette is set, FlivoDoFrame, copy the
 * rectangles FlivoToBufferRect reports, FlivoNextFrame. FlivoClose ends.
 *
 * Every call accepts a null movie and then does nothing (result 0 where
 * there is one). Callers read the public fields of FlivoMovie and never
 * write them.
 */
#ifndef FLIVO_H
#define FLIVO_H

#include <stdint.h>

#if defined(__GNUC__)
#define FLIVO_API __attribute__((visibility("default")))
#else
#define FLIVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Open flags (second argument of FlivoOpen). */
enum {
  FlivoOpenPanControl = 0x20,       /* sound buffers get pan control */
  FlivoOpenVolumeControl = 0x40,    /* sound buffers get volume control */
  FlivoOpenUseFrameRate = 0x80,     /* use the FlivoFrameRate value as FrameRateCode */
  FlivoOpenFillBuffer = 0x100,      /* fill the read-ahead ring before returning */
  FlivoOpenPreload = 0x200,         /* read all frame data into memory, close the file */
  FlivoOpenNoSkip = 0x400,          /* never skip decoding a late frame */
  FlivoOpenSimulate = 0x800,        /* throttle reads to the FlivoSimulate speed */
  FlivoOpenFileHandle = 0x1000,     /* source is an open file handle (see FLIVO_HANDLE) */
  FlivoOpenTrack0 = 0x2000,         /* open sound track t with FlivoOpenTrack0 << t */
  FlivoOpenAllTracks = 0xFE000,
  FlivoOpenInterlace = 0x100000,    /* show interlaced whatever the file says */
  FlivoOpenDouble = 0x200000,       /* show each coded line twice */
  FlivoOpenNoScale = 0x300000,      /* no Y scaling whatever the file says */
  FlivoOpenCallerMemory = 0x2000000 /* with FlivoOpenFileHandle: source is caller memory
                                       of FLIVO_MOVIE_SIZE bytes whose first 32-bit word
                                       holds the file handle */
};

/* Blit modes of FlivoToBufferRect. */
enum { FlivoBlitMerged = 0, FlivoBlitBounding = 1, FlivoBlitNone = 2 };

struct FlivoMovieState; /* private */

typedef struct FlivoMovie {
  /* The file's 104-byte header as read (FrameRateCode, HeaderFlags and
     FrameHeight adjusted by the open flags, see FlivoOpen). */
  uint32_t Magic;
  uint32_t FrameWidth;
  uint32_t FrameHeight;
  uint32_t FrameCount;
  int32_t FrameRateCode;
  uint32_t HeaderFlags;
  uint32_t TrackChunkMax[7];
  uint32_t TreeBlockSize;
  uint32_t TreeTableSize[4];
  uint32_t TrackFormat[7];
  uint32_t Reserved;

  uint32_t NewPalette;      /* 1 when the current frame brought a palette not yet delivered */
  uint8_t Palette[256 * 3]; /* current palette, 8-bit red, green, blue */
  uint32_t CurrentFrame;    /* 0-based; equals FrameCount while the ring frame is current */
  uint32_t CurrentFrameSize;
  uint32_t LastRectX, LastRectY, LastRectW, LastRectH; /* last FlivoToBufferRect result */
  uint32_t OpenFlags;       /* the flags kept from FlivoOpen */
  uint32_t BufferLeft, BufferTop;

  struct FlivoMovieState* State; /* private */
} FlivoMovie;

/* Playback statistics filled by FlivoSummary (times in milliseconds, frame
   numbers 1-based). */
typedef struct FlivoSummaryData {
  uint32_t TotalTime;              /* from the first FlivoDoFrame to the summary */
  uint32_t FramePeriod;            /* in 10-microsecond units */
  uint32_t OpenTime;
  uint32_t FramesPlayed;
  uint32_t FramesSkipped;
  uint32_t SoundSkips;
  uint32_t BlitTime;
  uint32_t ReadTime;               /* foreground reading since open */
  uint32_t DecompressTime;
  uint32_t BackgroundReadTime;
  uint32_t DeviceSpeed;            /* bytes per second over all reads */
  uint32_t SlowestFrameTime;
  uint32_t SecondSlowestFrameTime;
  uint32_t SlowestFrame;
  uint32_t SecondSlowestFrame;
  uint32_t AverageFrameSize;
  uint32_t HighestSecondRate;      /* most bytes in one second of frames */
  uint32_t HighestSecondStart;
  uint32_t MemoryUsed;             /* high-water mark of the movie's memory */
  uint32_t ExtraBufferSize;        /* read-ahead ring bytes; 0 when preloaded */
  uint32_t ExtraBufferHighWater;
} FlivoSummaryData;

#define FLIVO_MOVIE_SIZE sizeof(FlivoMovie)
/* Turns a file descriptor into the source argument of FlivoOpenFileHandle. */
#define FLIVO_HANDLE(fd) ((const void*)(intptr_t)(fd))

/* Opens a Flivoer file. source: a file name, or with FlivoOpenFileHandle a
   file handle (the video starts at its current position and the handle is
   never closed by the library). extra: read-ahead ring size in bytes, or -1
   to let the library choose. Returns null on any failure (nothing leaked). */
FLIVO_API FlivoMovie* FlivoOpen(const void* source, uint32_t flags, int32_t extra);
FLIVO_API void FlivoClose(FlivoMovie* movie);

/* Sets where decoded pixels go: an 8-bit buffer of the given pitch and
   height, the frame placed at (left, top); bottomUp nonzero for a buffer
   whose first row is the picture's bottom. memory null removes the target.
   Returns nonzero on success, 0 when memory for it is short. */
FLIVO_API uint32_t FlivoToBuffer(FlivoMovie* movie, uint32_t left, uint32_t top, int32_t pitch,
                       uint32_t height, void* memory, uint32_t bottomUp);
/* A bank-switched 8-bit screen as the target: the screen is seen through a
   64 KB window and bankSwitch maps the given 64 KB bank into it; banks is a
   table of 16-bit bank numbers, one per 64 KB of screen. Without a routine
   banks is the screen's linear address; a pitch of 320 means the linear
   320-pixel-wide mode in the window. Returns nonzero on success. */
typedef void (*FlivoBankSwitch)(uint16_t bank);
FLIVO_API uint32_t FlivoToScreen(FlivoMovie* movie, uint32_t left, uint32_t top, uint32_t pitch,
                                 const void* banks, FlivoBankSwitch bankSwitch);
/* 1 with the next changed rectangle in LastRectX..LastRectH, 0 when none is left. */
FLIVO_API uint32_t FlivoToBufferRect(FlivoMovie* movie, uint32_t blitMode);
/* Decodes the current frame into the target; 1 when the frame is late. */
FLIVO_API uint32_t FlivoDoFrame(FlivoMovie* movie);
/* Moves on to the next frame (looping at the end). */
FLIVO_API void FlivoNextFrame(FlivoMovie* movie);
/* Positions on a frame: 1-based, 0 counts as 1; numbers outside the file are ignored. */
FLIVO_API void FlivoGoto(FlivoMovie* movie, uint32_t frame);

/* 1 while the next frame is not yet due (the wait is used for read-ahead),
   0 when it is due. */
FLIVO_API uint32_t FlivoWait(FlivoMovie* movie);
/* Fills the statistics of the movie's playback so far. */
FLIVO_API void FlivoSummary(FlivoMovie* movie, FlivoSummaryData* out);

/* Sound. Tracks open with FlivoOpenTrack0 << t at FlivoOpen; the first that
   opens paces the pictures. */
/* Chooses the block-queue back end when none is chosen yet: 1, else 0. */
FLIVO_API uint32_t FlivoSoundUseWin(void);
/* Chooses the looping-buffer back end (object: a device to use, or null to
   create one) when none is chosen and it is available: 1, else 0. */
FLIVO_API uint32_t FlivoSoundUseDirectSound(void* object);
/* Keeps the sound devices fed; call it while waiting outside the library. */
FLIVO_API void FlivoSoundCheck(void);
/* 0 pauses the movie's sound (dropping what is queued), nonzero resumes it;
   1, or 0 when a device does not open again. */
FLIVO_API uint32_t FlivoSoundOnOff(FlivoMovie* movie, uint32_t on);
/* 1 when a track of the mask (FlivoOpenTrack0 << t) holds playable sound. */
FLIVO_API uint32_t FlivoSoundInTrack(FlivoMovie* movie, uint32_t trackMask);
/* Volume and pan 0..0x10000 (pan 0 left, 0x8000 centre, 0x10000 right). */
FLIVO_API void FlivoVolumePan(FlivoMovie* movie, uint32_t trackMask, uint32_t volume, uint32_t pan);
/* The current frame's sound of the lowest track in the mask, written flat to
   destination (which holds TrackChunkMax[t] + 3 bytes); the bytes written. */
FLIVO_API uint32_t FlivoGetTrackData(FlivoMovie* movie, void* destination, uint32_t trackMask);
/* Sets the window owning the sound (nothing to do on this platform). */
FLIVO_API void SetDirectSoundHWND(void* window);
/* Timer callbacks of the looping-buffer back end. */
FLIVO_API void TimerFunc(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t dw1, uintptr_t dw2);
FLIVO_API void donemarker(uint32_t id, uint32_t msg, uintptr_t block, uintptr_t dw1, uintptr_t dw2);

/* Process-wide settings read by later opens with FlivoOpenUseFrameRate and
   FlivoOpenSimulate: frames per second (> 0) or a FrameRateCode (<= 0), and
   the simulated read speed in bytes per second. */
FLIVO_API void FlivoFrameRate(int32_t rate);
FLIVO_API void FlivoSimulate(uint32_t bytesPerSecond);

/* Makes the decoder write the nearest entries of a caller palette of count
   entries in the layout given by flags (1: 16-bit components, 2: blue first,
   4: 4-byte entries, 8: with 4, skip the first byte). */
FLIVO_API void FlivoColorRemap(FlivoMovie* movie, const void* palette, uint32_t count, uint32_t flags);
/* Makes the decoder write table[i] wherever the file says colour i. */
FLIVO_API void FlivoColorTrans(FlivoMovie* movie, const uint8_t* table);

#ifdef __cplusplus
}
#endif

#endif /* FLIVO_H */
