// The script player's open files: 64 buffered files that scripts address as
// 5000-5063, shared with the script being loaded, the debug file and the
// print file.
#pragma once
#include <cstdint>
#include <string>

#include "state.h"

namespace script {

enum class OpenMode { Read = 0, Create = 1, ReadWrite = 2 };

// Opens the file in the first empty slot: Read an existing file, Create a
// new empty one (replacing one that exists), ReadWrite an existing one.
// The slot, or kNoSlot when the file cannot be opened (no other slot is
// tried), every slot is taken or the name starts with a drive letter.
// Create and ReadWrite refuse a read-only file (no owner write bit, also
// for the superuser), a FIFO and a socket (character devices such as
// /dev/null open), and never follow a symbolic link onto another file.
uint8_t OpenScriptFile(ScriptState& s, const std::string& name, OpenMode mode);
// Writes the text into the open file of the slot at once. When the write
// fails (a full disk), the part of the text that reached the file is taken
// back and the script stops with an error naming the file and the reason;
// a failed debug trace is closed first, so that the error is not written
// into it.
void WriteScriptFile(ScriptState& s, uint8_t slot, const std::string& text);
// Closes the slot's file; a close that reports lost data stops the script
// as a failed write does.
void CloseScriptFileChecked(ScriptState& s, uint8_t slot);
// Writes pending data, closes and empties the slot (nothing for an empty one).
void CloseScriptFile(ScriptState& s, uint8_t slot);
// True when the file opens for reading (it is closed again).
bool ScriptFileExists(ScriptState& s, const std::string& name);
// Closes every slot (clean-up at the program's end or after an error).
void CloseAllScriptFiles(ScriptState& s);

}  // namespace script
