// The file table shared by scripts, the loader, the debug and print files.
#include "files.h"

#include "wildcard.h"

namespace script {

namespace {
constexpr int32_t kFileBuffer = 3072;
}

uint8_t OpenScriptFile(ScriptState& s, const std::string& name, OpenMode mode) {
  if (s.noFileEffects || NamesMissingDrive(name)) return kNoSlot;
  for (size_t slot = 0; slot < kFileSlots; ++slot) {
    if (s.files[slot]) continue;
    auto file = std::make_unique<BufFile>(kFileBuffer);
    const bool opened = mode == OpenMode::Create   ? file->Create(name.c_str())
                        : mode == OpenMode::Read   ? file->Open(name.c_str(), FileAccess::Read)
                                                   : file->Open(name.c_str(), FileAccess::ReadWrite);
    if (!opened) return kNoSlot;
    s.files[slot] = std::move(file);
    return static_cast<uint8_t>(slot);
  }
  return kNoSlot;
}

void CloseScriptFile(ScriptState& s, uint8_t slot) {
  if (slot >= kFileSlots || !s.files[slot]) return;
  s.files[slot]->Close();
  s.files[slot].reset();
  if (s.debugSlot == slot) s.debugSlot = kNoSlot;
  if (s.printSlot == slot) s.printSlot = kNoSlot;
}

bool ScriptFileExists(ScriptState& s, const std::string& name) {
  const uint8_t slot = OpenScriptFile(s, name, OpenMode::Read);
  CloseScriptFile(s, slot);
  return slot != kNoSlot;
}

void CloseAllScriptFiles(ScriptState& s) {
  for (size_t slot = 0; slot < kFileSlots; ++slot) CloseScriptFile(s, static_cast<uint8_t>(slot));
}

}  // namespace script
