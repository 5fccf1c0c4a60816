// UTF-8 text cut by characters rather than bytes, for the texts shown on a
// terminal or kept in settings, so that a cut never splits a character.
#pragma once
#include <cstddef>
#include <string>

// Bytes of the character at text[i]: a lead byte and the continuation bytes
// it announces; a byte that starts no whole sequence (a stray continuation
// byte, a lead byte cut short) is a character of its own.
inline size_t Utf8CharacterBytes(const std::string& text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = 1;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3;
  else if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n > text.size() - i) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// The first n characters of UTF-8 text (all of it when shorter); at most
// 4 x n bytes, whatever the text holds.
inline std::string CutUtf8Characters(const std::string& text, size_t n) {
  size_t i = 0;
  for (size_t chars = 0; chars < n && i < text.size(); ++chars) i += Utf8CharacterBytes(text, i);
  return text.substr(0, i);
}
