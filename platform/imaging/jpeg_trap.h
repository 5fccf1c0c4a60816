// libjpeg reports a fatal error by calling error_exit, which must not
// return. The trap makes it jump back to the caller's setjmp and keeps
// libjpeg's own messages off stderr:
//
//   JpegTrap trap;
//   info.err = JpegTrapSet(trap);
//   if (setjmp(trap.jump)) { /* destroy info, fail */ }
#pragma once
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

struct JpegTrap {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool cut = false;  // the data ended before the picture did
};

inline jpeg_error_mgr* JpegTrapSet(JpegTrap& trap) {
  jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegTrap*>(info->err)->jump, 1); };
  trap.mgr.output_message = [](j_common_ptr) {};
  // libjpeg only warns when the data ends early and makes up the rest. The
  // end-of-data warning alone also comes for a file that lacks only its end
  // marker (the decoder reads ahead of the last rows), so a cut is the
  // warning that the coded data ran out while a block still needed bits.
  trap.mgr.emit_message = [](j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) reinterpret_cast<JpegTrap*>(info->err)->cut = true;
  };
  return &trap.mgr;
}
