/*
 * Moves the tabs' settings between their plain records and the sections of an ini Profile. A table
 * per section ties key names to record fields, and two templates, ReadSection and WriteSection,
 * walk these tables, so a new setting needs a field and table entries but no further code. Reading
 * uses the value already in the field as the default, so the records must hold their defaults
 * before ReadTabSettings is called. Reading and writing follow separate lists, which lets a key be
 * read without being written back. The numbered lists at the end work on a section directly,
 * without a table.
 */
#include "settings.h"

#include <cstring>
#include <variant>

#include "profile/profile.h"
#include "text.h"

namespace {

// Tells ReadSection how to convert and limit a value. WriteSection ignores it and goes by the
// field's type, so Byte and Int are written alike, as are Text and Cut.
enum class Kind { Text, Cut, Byte, Int, Flag };

// One ini key and the field it fills. The kind must match the field's type (Text and Cut a string,
// Byte and Int an int, Flag a bool); otherwise std::get throws in ReadSection.
template <class S>
struct KeyDef {
  const char* name;
  Kind kind;
  // Length limit handed to CutCharacters; used for Kind::Cut alone, 0 in the other entries.
  size_t cut;
  // A pointer to member, not to an object, so one static table serves whichever record is passed
  // in.
  std::variant<std::string S::*, int S::*, bool S::*> field;
};

template <class S>
struct SectionDef {
  const char* section;
  std::vector<KeyDef<S>> keys;        // in reading order
  std::vector<const char*> written;   // in writing order; the others are never written
};

template <class S>
void ReadSection(const Profile& ini, const SectionDef<S>& def, S& s) {
  for (const auto& k : def.keys) {
    switch (k.kind) {
      case Kind::Text:
        // The field's present value is the default, so a missing key leaves it as it was.
        s.*std::get<std::string S::*>(k.field) = ini.ReadString(def.section, k.name, s.*std::get<std::string S::*>(k.field));
        break;
      case Kind::Cut: {
        auto& f = s.*std::get<std::string S::*>(k.field);
        f = CutCharacters(ini.ReadString(def.section, k.name, f), k.cut);
        break;
      }
      case Kind::Byte: {
        auto& f = s.*std::get<int S::*>(k.field);
        // Keeps the low eight bits instead of rejecting the number: 300 becomes 44 and -1 becomes
        // 255. The result is always 0..255, which may still lie outside a control's own range.
        f = ReadIniInteger(ini, def.section, k.name, f) & 0xFF;
        break;
      }
      case Kind::Int: {
        auto& f = s.*std::get<int S::*>(k.field);
        f = ReadIniInteger(ini, def.section, k.name, f);
        break;
      }
      case Kind::Flag: {
        auto& f = s.*std::get<bool S::*>(k.field);
        // Any non-zero number counts as set; text that is no number keeps the present state.
        f = ReadIniInteger(ini, def.section, k.name, f ? 1 : 0) != 0;
        break;
      }
    }
  }
}

template <class S>
void WriteSection(Profile& ini, const SectionDef<S>& def, const S& s) {
  // The outer loop runs over the written names, so their order, not that of the keys, decides the
  // order of the WriteString calls. A name without a matching key is skipped silently, so check
  // the spelling when adding one.
  for (const char* name : def.written) {
    for (const auto& k : def.keys) {
      if (std::strcmp(k.name, name) != 0) continue;
      std::string value;
      // p points to a pointer to member, hence the double star. Values go out as they stand,
      // without the masking or cutting done on reading.
      if (auto p = std::get_if<std::string S::*>(&k.field)) value = s.**p;
      else if (auto q = std::get_if<int S::*>(&k.field)) value = std::to_string(s.**q);
      else value = s.*std::get<bool S::*>(k.field) ? "1" : "0";
      ini.WriteString(def.section, k.name, value);
    }
  }
}

// The macros make the ini key from the field's name, so renaming a field also renames its key and
// values stored under the old one are no longer found. They expect an alias S for the record type
// where they are used.
#define TEXT(k) KeyDef<S>{#k, Kind::Text, 0, &S::k}
#define CUT(k, n) KeyDef<S>{#k, Kind::Cut, n, &S::k}
#define BYTE(k) KeyDef<S>{#k, Kind::Byte, 0, &S::k}
#define INT(k) KeyDef<S>{#k, Kind::Int, 0, &S::k}
#define FLAG(k) KeyDef<S>{#k, Kind::Flag, 0, &S::k}

// Directory and ShowHints are read here but are not in the written list, so WriteTabSettings
// leaves them alone. The positions are INT because BYTE would fold them into 0..255.
const SectionDef<FlivoMainSettings>& MainDef() {
  using S = FlivoMainSettings;
  static const SectionDef<S> def{"FlivoMain",
                                 {TEXT(Directory), INT(X), INT(Y), INT(CurrentTab), FLAG(ShowHints)},
                                 {"X", "Y", "CurrentTab"}};
  return def;
}

// Many options are a pair of keys: a flag for the check box and a text ending in Num for its edit.
// The number is kept as text, so what was typed survives while the option is off.
const SectionDef<FlivoSettings>& FlivoDef() {
  using S = FlivoSettings;
  static const SectionDef<S> def{
      "Flivo",
      {TEXT(Filename), TEXT(Directory), TEXT(OutputName), TEXT(OutputBasedOn), BYTE(Filter),
       BYTE(RegularCompressType), BYTE(KeyCompressType), CUT(NormalRate, 9), CUT(KeyRate, 9),
       CUT(NormalFilePerc, 4), CUT(KeyFilePerc, 4), CUT(NormalFramePerc, 4), CUT(KeyFramePerc, 4),
       CUT(NormalErrorPerc, 4), CUT(KeyErrorPerc, 4), CUT(AutoKeyFrame, 4), BYTE(YScale), BYTE(CurrentTab),
       BYTE(OutputType), FLAG(KeyFrames), FLAG(Start), FLAG(End), FLAG(FrameRate), FLAG(Ring),
       FLAG(EveryOther), FLAG(Overwrite), CUT(KeyFramesNum, 8), CUT(StartNum, 8), CUT(EndNum, 8),
       CUT(FrameRateNum, 8), FLAG(MixOriginal), FLAG(X), CUT(XNum, 8), FLAG(Y), CUT(YNum, 8), FLAG(W),
       CUT(WNum, 8), FLAG(H), CUT(HNum, 8), FLAG(PaletteEvery), CUT(PaletteEveryNum, 8),
       FLAG(PaletteColors), FLAG(PaletteStart), CUT(PaletteColorsNum, 8), CUT(PaletteStartNum, 8),
       BYTE(Halftone), BYTE(PaletteControl), BYTE(WindowsColors), FLAG(NoSound), BYTE(LossySound),
       BYTE(Rate), BYTE(Quality), BYTE(Channels)},
      {"Filename", "Directory", "OutputName", "OutputBasedOn", "OutputType", "RegularCompressType",
       "KeyCompressType", "NormalRate", "KeyRate", "NormalFilePerc", "KeyFilePerc", "NormalFramePerc",
       "KeyFramePerc", "NormalErrorPerc", "KeyErrorPerc", "AutoKeyFrame", "Filter", "YScale", "CurrentTab",
       "KeyFrames", "Start", "End", "FrameRate", "Ring", "EveryOther", "Overwrite", "KeyFramesNum",
       "StartNum", "EndNum", "FrameRateNum", "X", "XNum", "Y", "YNum", "W", "WNum", "H", "HNum",
       "MixOriginal", "PaletteEvery", "PaletteEveryNum", "PaletteColors", "PaletteStart",
       "PaletteColorsNum", "PaletteStartNum", "Halftone", "PaletteControl", "WindowsColors", "NoSound",
       "LossySound", "Rate", "Quality", "Channels"}};
  return def;
}

// Track is a byte here, so the ini can deliver a number outside 1..7; MixTrackIndex turns such a
// number into the first entry.
const SectionDef<FlivoMixSettings>& MixDef() {
  using S = FlivoMixSettings;
  static const SectionDef<S> def{
      "FlivoMix",
      {TEXT(FlivoFilename), TEXT(FlivoDirectory), TEXT(OutputName), TEXT(OutputBasedOn), BYTE(FlivoFilter),
       BYTE(WaveFilter), TEXT(WaveFilename), TEXT(WaveDirectory), BYTE(Lossy), BYTE(Track), BYTE(Format),
       FLAG(FrameRate), FLAG(Start), FLAG(Loop), FLAG(Overwrite), CUT(FrameRateNum, 8), CUT(StartNum, 8),
       CUT(SkipIntoNum, 8), BYTE(CurrentTab), FLAG(InputStart), CUT(InputStartNum, 8), FLAG(InputEnd),
       CUT(InputEndNum, 8), FLAG(InputTrack), CUT(InputTrackNum, 8), CUT(ForceRate, 8), BYTE(Rate),
       BYTE(Quality), BYTE(Channels)},
      {"FlivoFilename", "FlivoDirectory", "WaveFilename", "WaveDirectory", "OutputName", "OutputBasedOn",
       "FlivoFilter", "WaveFilter", "Lossy", "Track", "Format", "FrameRate", "Start", "Loop", "Overwrite",
       "FrameRateNum", "StartNum", "SkipIntoNum", "CurrentTab", "InputStart", "InputStartNum", "InputEnd",
       "InputEndNum", "InputTrack", "InputTrackNum", "ForceRate", "Rate", "Quality", "Channels"}};
  return def;
}

// X, Y, W and H are flags in this section, with their values in XNum to HNum, whereas X and Y in
// FlivoMain are numbers. The section name keeps them apart.
const SectionDef<FlivoPlaySettings>& PlayDef() {
  using S = FlivoPlaySettings;
  static const SectionDef<S> def{
      "FlivoPlay",
      {TEXT(Filename), TEXT(Directory), BYTE(Filter), BYTE(Display), BYTE(Use), BYTE(Tracks),
       BYTE(DisabledControls), BYTE(YScale), BYTE(CurrentTab), FLAG(Loop), FLAG(FrameRate), FLAG(Preload),
       FLAG(ShowSummary), FLAG(NoFrameDrop), FLAG(X), FLAG(Y), FLAG(W), FLAG(H), FLAG(ShowFrames),
       FLAG(DirectSound), FLAG(SoundOnly), FLAG(DoubleBuffer), BYTE(Style), FLAG(NoClear), FLAG(NoRemap),
       FLAG(LoadExtra), FLAG(NoPause), FLAG(DeltasOnly), FLAG(Simulate), FLAG(ExtraMem), CUT(LoopNum, 8),
       CUT(FrameRateNum, 8), CUT(XNum, 8), CUT(YNum, 8), CUT(WNum, 8), CUT(HNum, 8), CUT(SimulateNum, 8),
       CUT(ExtraMemNum, 8)},
      {"Filename", "Directory", "Filter", "Display", "Use", "Tracks", "DisabledControls", "YScale",
       "CurrentTab", "Loop", "FrameRate", "Preload", "ShowSummary", "NoFrameDrop", "X", "Y", "W", "H",
       "ShowFrames", "DirectSound", "SoundOnly", "DoubleBuffer", "Style", "NoClear", "NoRemap", "LoadExtra",
       "Simulate", "ExtraMem", "NoPause", "DeltasOnly", "LoopNum", "FrameRateNum", "XNum", "YNum", "WNum",
       "HNum", "SimulateNum", "ExtraMemNum"}};
  return def;
}

// GotoLine and FindText are plain texts without a length limit.
const SectionDef<FlivoScriptSettings>& ScriptDef() {
  using S = FlivoScriptSettings;
  static const SectionDef<S> def{"FlivoScript",
                                 {TEXT(Filename), TEXT(Directory), BYTE(Filter), TEXT(GotoLine), TEXT(FindText)},
                                 {"Filename", "Directory", "Filter", "GotoLine", "FindText"}};
  return def;
}

// The offset, width and height flags and their Num texts are missing from the written list: they
// are taken from the ini when present, but changes to them are not stored.
const SectionDef<GraphicsProcessorSettings>& GraphicsDef() {
  using S = GraphicsProcessorSettings;
  static const SectionDef<S> def{
      "GraphicsProcessor",
      {TEXT(Filename), TEXT(Directory), TEXT(OutputName), TEXT(OutputBasedOn), BYTE(Filter), BYTE(CurrentTab),
       BYTE(OutputType), FLAG(YOffset), FLAG(Width), FLAG(Height), FLAG(Start), FLAG(End), FLAG(Overwrite),
       FLAG(XOffset), CUT(XOffsetNum, 8), CUT(YOffsetNum, 8), CUT(WidthNum, 8), CUT(HeightNum, 8),
       CUT(StartNum, 8), CUT(EndNum, 8), FLAG(PaletteEvery), CUT(PaletteEveryNum, 8), FLAG(PaletteColors),
       FLAG(PaletteStart), CUT(PaletteColorsNum, 8), CUT(PaletteStartNum, 8), BYTE(Halftone),
       BYTE(PaletteControl), BYTE(WindowsColors)},
      {"Filename", "Directory", "OutputName", "OutputBasedOn", "Filter", "CurrentTab", "OutputType",
       "Halftone", "PaletteControl", "WindowsColors", "Start", "End", "PaletteEvery", "PaletteColors",
       "PaletteStart", "Overwrite", "StartNum", "EndNum", "PaletteEveryNum", "PaletteColorsNum",
       "PaletteStartNum"}};
  return def;
}

// Unlike in FlivoMix, Track is a flag here and the number stands in TrackNum.
const SectionDef<SoundProcessorSettings>& SoundDef() {
  using S = SoundProcessorSettings;
  static const SectionDef<S> def{
      "SoundProcessor",
      {TEXT(Filename), TEXT(Directory), TEXT(OutputName), TEXT(OutputBasedOn), BYTE(Filter), BYTE(Rate),
       BYTE(Quality), BYTE(Channels), FLAG(Overwrite), FLAG(Track), CUT(TrackNum, 8), FLAG(Start),
       CUT(StartNum, 8), FLAG(End), CUT(EndNum, 8), BYTE(CurrentTab), BYTE(InputType), CUT(ForceRate, 8),
       CUT(SkipBytes, 8)},
      {"Filename", "Directory", "OutputName", "OutputBasedOn", "Filter", "Rate", "Quality", "Channels",
       "Overwrite", "Track", "TrackNum", "Start", "StartNum", "End", "EndNum", "CurrentTab", "InputType",
       "ForceRate", "SkipBytes"}};
  return def;
}

#undef TEXT
#undef CUT
#undef BYTE
#undef INT
#undef FLAG

}  // namespace

// Strips blanks and control characters at both ends. The casts matter where char is signed: bytes
// from 128 up, as in UTF-8 names, would be negative there and be stripped too.
std::string TrimText(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32) --b;
  return text.substr(a, b - a);
}

// Accepts an optional sign and decimal digits with blanks around them; for anything else, such as
// "12x", the caller's default comes back whole, not a partly read number.
int32_t ReadIniInteger(const Profile& ini, const std::string& section, const std::string& key, int32_t def) {
  const std::string t = TrimText(ini.ReadString(section, key, ""));
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Catches a missing key, an empty value and a lone sign.
  if (i == t.size()) return def;
  int64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return def;
    value = value * 10 + (t[i] - '0');
    // Checked at each digit, so a long number can't overflow the 64-bit value. The limit is one
    // above INT32_MAX to let the digits of -2147483648 through.
    if (value > int64_t(INT32_MAX) + 1) return def;
  }
  if (negative) value = -value;
  // Rejects 2147483648 without a minus sign, which passed the loop's wider limit.
  if (value > INT32_MAX || value < INT32_MIN) return def;
  return static_cast<int32_t>(value);
}

void ReadTabSettings(const Profile& ini, GlobalSettings& s) {
  ReadSection(ini, MainDef(), s.FlivoMain);
  ReadSection(ini, FlivoDef(), s.Flivo);
  ReadSection(ini, MixDef(), s.FlivoMix);
  ReadSection(ini, PlayDef(), s.FlivoPlay);
  ReadSection(ini, ScriptDef(), s.FlivoScript);
  ReadSection(ini, GraphicsDef(), s.GraphicsProcessor);
  ReadSection(ini, SoundDef(), s.SoundProcessor);
}

// Part 0 stores the first two sections and any other value the remaining five, so a full save
// takes two calls.
void WriteTabSettings(Profile& ini, const GlobalSettings& s, int part) {
  if (part == 0) {
    WriteSection(ini, MainDef(), s.FlivoMain);
    WriteSection(ini, FlivoDef(), s.Flivo);
    return;
  }
  WriteSection(ini, MixDef(), s.FlivoMix);
  WriteSection(ini, PlayDef(), s.FlivoPlay);
  WriteSection(ini, ScriptDef(), s.FlivoScript);
  WriteSection(ini, GraphicsDef(), s.GraphicsProcessor);
  WriteSection(ini, SoundDef(), s.SoundProcessor);
}

// Tries the numbers 0 to last, last included, and appends to list without clearing it. Gaps close
// up: with entries 0 and 2 filled and 1 blank, two items are added, so an item's position need not
// match its number in the ini.
void ReadIniList(const Profile& ini, std::vector<std::string>& list, const std::string& section, int last,
                 const std::string& prefix) {
  for (int i = 0; i <= last; ++i) {
    std::string value = TrimText(ini.ReadString(section, prefix + std::to_string(i), ""));
    if (!value.empty()) list.push_back(std::move(value));
  }
}

void WriteIniList(Profile& ini, const std::vector<std::string>& list, const std::string& section,
                  const std::string& prefix) {
  // Without erasing first, a list that became shorter would leave its old higher-numbered entries
  // behind, and ReadIniList would bring them back.
  ini.EraseSection(section);
  for (size_t i = 0; i < list.size(); ++i) ini.WriteString(section, prefix + std::to_string(i), list[i]);
}
