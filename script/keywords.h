// The command table: every keyword of the script language in ascending byte
// order, with the parameters it reads (documentation for the reader of a
// handler) and the handler that runs it. A keyword whose command is not
// built yet stops the script with "  Bad script command:\r\n    ".
#pragma once
#include <cstdint>
#include <string>

#include "state.h"

namespace script {

using CommandHandler = void (*)(ScriptState&);

struct Keyword {
  const char* name;
  const char* params;  // "var; number; ..." as the command reads them
  CommandHandler handler;
};

constexpr size_t kKeywordCount = 185;
constexpr uint8_t kNotAKeyword = 255;

const Keyword& KeywordAt(uint8_t index);
// Index of the (upper-case) keyword, or kNotAKeyword.
uint8_t LookUpKeyword(const std::string& keyword);

// Handlers of commands whose family is not built yet.
void CommandNotBuilt(ScriptState& s);

}  // namespace script
