// The file table shared by scripts, the loader, the debug and print files.
#include "files.h"

#include <cerrno>

#include "interp.h"
#include "outfile/outfile.h"
#include "wildcard.h"

namespace script {

namespace {
// Each open file is owned by its slot in s.files, while the debug and print files are merely slot
// indexes that closing must reset. Trace text gathers in s.traceLine and is put ahead of anything
// else written to the debug file. Failed writes and checked closes end in ScriptError, which
// throws, so the table has to be in order before that call.
constexpr int32_t kFileBuffer = 3072;
constexpr const char* kErrorWriting = "  Error writing file:\r\n    ";

[[noreturn]] void WriteError(ScriptState& s, const std::string& name, int error) {
  const std::string reason = std::string("\r\n    ") + (error ? PlatformErrorText(error) : "The file cannot be written.") + "\r\n";
  ScriptError(s, kErrorWriting, name.c_str(), reason.c_str());
}
}  // namespace

uint8_t OpenScriptFile(ScriptState& s, const std::string& name, OpenMode mode) {
  if (s.noFileEffects || NamesMissingDrive(name)) return kNoSlot;
  if (mode != OpenMode::Read && ReadOnlyFile(name)) return kNoSlot;
  for (size_t slot = 0; slot < kFileSlots; ++slot) {
    if (s.files[slot]) continue;
    auto file = std::make_unique<BufFile>(kFileBuffer);
    const bool opened = mode == OpenMode::Create   ? file->Create(name.c_str(), false)
                        : mode == OpenMode::Read   ? file->Open(name.c_str(), FileAccess::Read)
                                                   : file->Open(name.c_str(), FileAccess::ReadWrite, false);
    // The file enters the table only after it has opened, so a failure leaves the slot empty.
    if (!opened) return kNoSlot;
    s.files[slot] = std::move(file);
    return static_cast<uint8_t>(slot);
  }
  return kNoSlot;
}

void CloseScriptFile(ScriptState& s, uint8_t slot) {
  if (slot >= kFileSlots || !s.files[slot]) return;
  if (slot == s.debugSlot && !s.traceLine.empty()) {
    // A part line left when the trace ends otherwise than by DEBUGFILE.
    s.files[slot]->Write(s.traceLine.data(), uint32_t(s.traceLine.size()));
  }
  // Cleared so that old trace text cannot turn up in the next debug file.
  if (slot == s.debugSlot) s.traceLine.clear();
  s.files[slot]->Close();
  s.files[slot].reset();
  if (s.debugSlot == slot) s.debugSlot = kNoSlot;
  if (s.printSlot == slot) s.printSlot = kNoSlot;
}

void WriteScriptFile(ScriptState& s, uint8_t slot, const std::string& text) {
  if (slot == s.debugSlot && !s.traceLine.empty()) {
    // A script's own write to the debug file comes after the trace before it.
    std::string both;
    // The swap empties traceLine, so the nested call takes the plain path below instead of
    // recursing without end.
    both.swap(s.traceLine);
    both += text;
    WriteScriptFile(s, slot, both);
    return;
  }
  BufFile& file = *s.files[slot];
  const uint32_t before = file.Seek(BufFile::kTell);
  // errno is zeroed so that an older error is not reported as the reason, and it is saved before
  // CutAt can change it.
  errno = 0;
  if (file.Write(text.data(), uint32_t(text.size())) == text.size() && file.Flush()) return;
  const int error = errno;
  file.CutAt(before);
  // The name is copied because closing the slot destroys the file object.
  const std::string name = file.Name();
  if (slot == s.debugSlot) CloseScriptFile(s, slot);
  WriteError(s, name, error);
}

void CloseScriptFileChecked(ScriptState& s, uint8_t slot) {
  if (slot >= kFileSlots || !s.files[slot]) return;
  const std::string name = s.files[slot]->Name();
  errno = 0;
  const bool closed = s.files[slot]->Close();
  const int error = errno;
  // The slot is freed before the error is raised, since WriteError does not return.
  CloseScriptFile(s, slot);
  if (!closed) WriteError(s, name, error);
}

bool ScriptFileExists(ScriptState& s, const std::string& name) {
  const uint8_t slot = OpenScriptFile(s, name, OpenMode::Read);
  // When the open failed this receives kNoSlot, which CloseScriptFile ignores.
  CloseScriptFile(s, slot);
  return slot != kNoSlot;
}

void CloseAllScriptFiles(ScriptState& s) {
  for (size_t slot = 0; slot < kFileSlots; ++slot) CloseScriptFile(s, static_cast<uint8_t>(slot));
}

}  // namespace script
