// UTF-8 text cut by characters rather than bytes, for the texts shown on a
// terminal or kept in settings, so that a cut never splits a character.
#pragma once
#include <cstddef>
#include <string>

// The first n characters of UTF-8 text (all of it when shorter).
inline std::string CutUtf8Characters(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}
