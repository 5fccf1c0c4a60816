// The 64 KB window through which a bank-switched 8-bit screen is seen (the
// address 0xA0000 of the original machines). No display here has banked
// video memory, so the window is plain memory: a bank routine given by the
// caller decides what mapping a bank means (tests keep a simulated video
// memory behind it).
#pragma once
#include <cstdint>

constexpr uint32_t kBankWindowSize = 65536;

// The window's first byte (kBankWindowSize bytes, zero at start).
uint8_t* BankedScreenWindow();
