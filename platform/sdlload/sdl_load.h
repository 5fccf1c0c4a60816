// SDL2 loaded when it is first needed. The window layer, the status window
// and the sound output reach SDL through this table instead of linking it,
// so a program that opens none of them (the compressor run from a shell, the
// player without a display) does not load SDL and the forty-odd libraries it
// brings (X11, Wayland, PulseAudio, ...) at every start.
#pragma once
#include <SDL.h>

// The SDL functions used through the table.
#define FLIVO_SDL_FUNCTIONS(X)                                                                           \
  X(SDL_SetHint) X(SDL_GetError) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_Quit)                    \
  X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_ShowWindow) X(SDL_RaiseWindow) X(SDL_SetWindowInputFocus) \
  X(SDL_GetWindowSurface) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_UpperBlit) X(SDL_FreeSurface) X(SDL_UpdateWindowSurface)   \
  X(SDL_UpdateWindowSurfaceRects) X(SDL_PollEvent) X(SDL_WaitEventTimeout) X(SDL_ShowMessageBox)         \
  X(SDL_ShowSimpleMessageBox) X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)     \
  X(SDL_CreateRenderer) X(SDL_CreateTexture) X(SDL_DestroyRenderer) X(SDL_DestroyTexture)                \
  X(SDL_GetCurrentVideoDriver) X(SDL_GetDesktopDisplayMode) X(SDL_GetModState) X(SDL_GetMouseFocus)      \
  X(SDL_GetMouseState) X(SDL_GetWindowID) X(SDL_GetWindowPixelFormat) X(SDL_HideWindow)                  \
  X(SDL_MinimizeWindow) X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderLogicalToWindow)                \
  X(SDL_RenderPresent) X(SDL_RenderSetLogicalSize) X(SDL_RenderWindowToLogical) X(SDL_RestoreWindow)     \
  X(SDL_SetRenderDrawColor) X(SDL_SetTextureBlendMode) X(SDL_SetWindowPosition) X(SDL_SetWindowSize)     \
  X(SDL_SetWindowTitle) X(SDL_ShowCursor) X(SDL_UpdateTexture) X(SDL_WarpMouseInWindow)

// Members carry the functions' own names (SDL_BlitSurface, a macro for
// SDL_UpperBlit, works through the table too).
struct SdlFunctions {
#define FLIVO_SDL_MEMBER(name) decltype(&::name) name;
  FLIVO_SDL_FUNCTIONS(FLIVO_SDL_MEMBER)
#undef FLIVO_SDL_MEMBER
};

// The functions, loading SDL on the first call; null when the library or
// one of the functions cannot be found (then every later call is null too).
const SdlFunctions* SdlLoad();

// The loaded functions, for code that runs only after SdlLoad() gave them.
inline const SdlFunctions& Sdl() { return *SdlLoad(); }
