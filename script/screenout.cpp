// Screen output of the file and system commands.
#include "screenout.h"

namespace script {

void ScreenTextLine(ScriptState& s, const std::string& text) {
  (void)s;
  (void)text;
}

}  // namespace script
