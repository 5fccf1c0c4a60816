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
  bool cut = false;    // the data ended before the picture did
  bool ended = false;  // the data ran out before its end marker
};

inline jpeg_error_mgr* JpegTrapSet(JpegTrap& trap) {
  jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegTrap*>(info->err)->jump, 1); };
  trap.mgr.output_message = [](j_common_ptr) {};
  // libjpeg only warns when the data ends early and makes up the rest. The
  // end-of-data warning alone also comes for a file that lacks only its end
  // marker (the decoder reads ahead of the last rows), so a cut is the
  // warning that the coded data ran out while a block still needed bits.
  // The end-of-data warning is kept apart: a progressive picture cut
  // between two scans gives only that one (see JpegScansMissing).
  trap.mgr.emit_message = [](j_common_ptr info, int level) {
    if (level >= 0) return;
    JpegTrap* t = reinterpret_cast<JpegTrap*>(info->err);
    if (info->err->msg_code == JWRN_HIT_MARKER) t->cut = true;
    if (info->err->msg_code == JWRN_JPEG_EOF) t->ended = true;
  };
  return &trap.mgr;
}

// A progressive picture whose data ended between two scans: some
// coefficient of some component never reached its last bit. libjpeg makes
// up what is missing (a blurred or colourless picture), so such a file
// ends before its data does. Call after the whole input was taken in
// (jpeg_start_decompress reads every scan of a progressive file) and
// before jpeg_finish_decompress.
inline bool JpegScansMissing(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode || !info.coef_bits) return false;
  for (int c = 0; c < info.num_components; ++c)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] != 0) return true;
  return false;
}
