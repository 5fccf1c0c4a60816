/*
 * Every caller shares one static buffer, which is never freed.
 */
#include "banked/banked.h"

uint8_t* BankedScreenWindow() {
  alignas(16) static uint8_t window[kBankWindowSize];
  return window;
}
