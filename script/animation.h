// Animations: Flivoer files played by scripts through the video library,
// into the screen or into bitmaps, in 32 numbered slots (3000-3031).
#pragma once
#include <cstdint>
#include <string>

#include "state.h"

namespace script {

// Closes every open animation (end of the program).
void CloseAllAnimations(ScriptState& s);

// A script's movie name: "\" read as "/", ".fvo" added when no '.' follows
// the last '/'.
std::string AnimationFileName(std::string name);
// The open flags of a command's flags value: bit 0 never skip, bit 1
// preload, with the sound tracks of the track mask.
uint32_t AnimationOpenFlags(const ScriptState& s, int32_t flags);

}  // namespace script
