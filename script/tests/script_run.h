// Test support of the script player: runs script text in this process on a
// fresh interpreter and keeps the error box it showed, if any.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files.h"
#include "interp.h"
#include "params.h"
#include "video/video.h"

namespace scripttest {

inline std::string& LastBox() {
  static std::string box;
  return box;
}

inline void KeepBox(const char* caption, const char* text, bool) { LastBox() = std::string(caption) + "\n" + text; }

struct Outcome {
  script::ScriptState state;
  bool failed = false;  // stopped by a script error
  std::string box;      // caption, a line end, the text
  std::string Var(const std::string& name) { return script::GetVarValue(state, name); }
};

// Runs the lines as the script "t.fs" (files are opened relative to the
// current directory).
inline std::unique_ptr<Outcome> RunText(const std::string& text) {
  auto r = std::make_unique<Outcome>();
  LastBox().clear();
  PlatformVideoSetMessageHook(KeepBox);
  try {
    script::RunScriptText(r->state, "t.fs", text);
  } catch (const script::ScriptAbort&) {
    r->failed = true;
  }
  PlatformVideoSetMessageHook(nullptr);
  script::CloseAllScriptFiles(r->state);
  r->box = LastBox();
  return r;
}

}  // namespace scripttest
