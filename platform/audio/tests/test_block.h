// A block over its own memory, as the library's block layer keeps them.
#pragma once
#include <string>

#include "audio/audio.h"

using Bytes = std::basic_string<uint8_t>;

struct Block {
  explicit Block(Bytes d) : data(std::move(d)) {
    hdr.lpData = data.data();
    hdr.dwBufferLength = static_cast<uint32_t>(data.size());
  }
  bool Done() const { return hdr.dwFlags.load() & kBlockDone; }
  Bytes data;
  WaveBlock hdr;
};
