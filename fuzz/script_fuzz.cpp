// Fuzz target for the script player: arbitrary bytes as script text through
// the loader and the executor, with a command budget, no files opened or
// created and the window kept in memory, on the virtual clock, with a cap
// on the size of one allocation. Any text must end in a script error, its
// end or the spent budget, without reading or writing outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clock/clock.h"
#include "files.h"
#include "input.h"
#include "interp.h"
#include "screen.h"
#include "video/video.h"

namespace {
void IgnoreBox(const char*, const char*, bool) {}
}  // namespace

// A machine short of memory: no single block above 320 MB (more than the
// largest screen's true-colour copy) can be had. malloc then gives null,
// which the code must take as a failure, and an operator new that asks for
// more (a size a script's values chose without a bound) ends the run as a
// finding.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=320"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FLIVO_HEADLESS", "1", 1);
  PlatformTestClockEnable(true, 1);
  PlatformVideoSetMessageHook(IgnoreBox);
  // The pointer stands inside every window, so that input waits draw the
  // mouse cursor.
  PlatformVideoEvent pointer;
  pointer.kind = PlatformEventKind::PointerMoved;
  pointer.x = 40;
  pointer.y = 30;
  PlatformVideoInject(pointer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  script::ScriptState s;
  s.noFileEffects = true;
  s.budget = 2000;
  s.bitmapBytesLimit = uint64_t(16) << 20;  // the bitmaps of one input: quick to fill, well within the fuzzer's memory
  script::MouseStart(s);
  try {
    script::RunScriptText(s, "fuzz.fs", std::string(reinterpret_cast<const char*>(data), size));
  } catch (const script::ScriptAbort&) {
  } catch (const script::BudgetExhausted&) {
  }
  script::ClosePrintFile(s);
  script::CloseAllScriptFiles(s);
  script::CloseScreen(s);
  script::FreeAllBitmaps(s);
  return 0;
}
