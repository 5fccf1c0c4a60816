// Lines the file and system commands show on the script's screen.
#pragma once
#include <string>

#include "state.h"

namespace script {

// Shows the text and a line feed in the video window at the text cursor.
void ScreenTextLine(ScriptState& s, const std::string& text);

}  // namespace script
