// Number commands: COMPUTE, COMPUTEABS, COMPUTESQRT, RANDOM, RANDOMIZE, and
// IFSET.
#include "commands.h"
#include "interp.h"
#include "params.h"

namespace script {

namespace {

// Each command takes its parameters from the parameter text one after another, the result
// variable's name first, so the order of the reads is the order of the script line and must stay
// as it is. The value is then worked out and stored under that name; a parameter that cannot be
// used raises an error before anything is stored. RANDOMIZE stores no variable and only sets the
// seed in the state.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// a op b in signed 32 bits; false for an unknown operator.
bool Apply(char op, int32_t a, int32_t b, int32_t* result) {
  switch (op) {
    // The 64-bit sum cannot overflow, and Wrap keeps its low 32 bits: 2147483647 + 1 gives
    // -2147483648.
    case '+': *result = Wrap(int64_t{a} + b); return true;
    case '-': *result = Wrap(int64_t{a} - b); return true;
    case '*': *result = Wrap(int64_t{a} * b); return true;
    // Division by zero gives 0; the one quotient outside the range
    // (-2147483648 / -1) wraps to -2147483648 and its remainder is 0.
    case '/': *result = b == 0 ? 0 : Wrap(int64_t{a} / b); return true;
    case '%': *result = b == 0 ? 0 : static_cast<int32_t>(int64_t{a} % b); return true;
    case '&': *result = a & b; return true;
    case '|': *result = a | b; return true;
    case '^': *result = a ^ b; return true;
    default: return false;
  }
}

}  // namespace

void CmdCompute(ScriptState& s) {
  const std::string result = ReadVar(s);
  std::string first;
  const uint8_t kind = NextParam(s, first, true);
  int32_t a;
  // The "=" is optional. Without it the parameter just read is already the first operand, so it is
  // checked here instead of by ReadNumber.
  if (kind == kKindComparison && first == "=") {
    a = ReadNumber(s);
  } else {
    if (kind == kKindNone || !IsNumeric(first)) CommandError(s, msg::kComputeError);
    a = TextToInt(first);
  }
  std::string op;
  if (NextParam(s, op, true) == kKindNone) CommandError(s, msg::kNeedParameter);
  int32_t b;
  if (!op.empty() && op[0] == '-' && op.size() > 1)
    b = TextToInt(op.substr(1));  // "-3" read as a number: '-' is the operator
  else
    b = ReadNumber(s);
  int32_t value = 0;
  // Only the operator's first character counts, and the empty test must come before op[0] is
  // looked at.
  if (op.empty() || !Apply(op[0], a, b, &value)) CommandError(s, msg::kUnknownOperator);
  SetVarNumber(s, result, value);
}

void CmdComputeAbs(ScriptState& s) {
  const std::string result = ReadVar(s);
  const int32_t n = ReadNumber(s);
  // -2147483648 has no positive counterpart in 32 bits, so it is stored unchanged.
  SetVarNumber(s, result, n < 0 && n != INT32_MIN ? -n : n);
}

void CmdComputeSqrt(ScriptState& s) {
  const std::string result = ReadVar(s);
  const uint32_t n = static_cast<uint32_t>(ReadNumber(s));
  SetVar(s, result, std::to_string(SquareRoot(n)));
}

void CmdRandom(ScriptState& s) {
  const std::string result = ReadVar(s);
  const uint32_t n = static_cast<uint32_t>(ReadNumber(s));
  SetVar(s, result, std::to_string(static_cast<int32_t>(RandomUpTo(s, n))));
}

void CmdRandomize(ScriptState& s) { s.seed = static_cast<uint32_t>(ReadNumber(s)); }

void CmdIfSet(ScriptState& s) {
  const std::string left = ReadText(s);
  const std::string op = ReadNonEmpty(s);
  const std::string right = ReadText(s);
  const std::string result = ReadVar(s);
  const std::string yes = ReadText(s);
  const std::string no = ReadText(s);
  const bool holds = CompareParams(left, op, right);
  TraceCondition(s, holds);
  SetVar(s, result, holds ? yes : no);
}

}  // namespace script
