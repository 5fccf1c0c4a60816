// The workbench's settings: every tab's options, one field per INI key, and
// their reading from and writing to the INI file.
//
// Kinds fix what a tab form may rely on: a cut text keeps its first N
// characters, a number 0..255 keeps the low 8 bits of the integer read, a
// flag is any integer other than 0. A missing key, or a number key whose
// value is not a number, gives the field's default (the initialisers below).
// Field names are the INI key names; sections are the nested records.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Profile;

struct FlivoMainSettings {
  std::string Directory;  // tool directory as stored (read only)
  int32_t X = 0, Y = 0;   // defaults: centred, set by the caller before loading
  int32_t CurrentTab = 0;
  bool ShowHints = true;
};

struct FlivoSettings {
  std::string Filename, Directory, OutputName, OutputBasedOn;
  int Filter = 0, RegularCompressType = 0, KeyCompressType = 3;
  std::string NormalRate = "240000", KeyRate = "300000";
  std::string NormalFilePerc = "80", KeyFilePerc = "90", NormalFramePerc = "80", KeyFramePerc = "90";
  std::string NormalErrorPerc = "30", KeyErrorPerc = "20", AutoKeyFrame = "95";
  int YScale = 0, CurrentTab = 0, OutputType = 0;
  bool KeyFrames = false, Start = false, End = false, FrameRate = false, Ring = false,
       EveryOther = false, Overwrite = false;
  std::string KeyFramesNum, StartNum, EndNum, FrameRateNum;
  bool MixOriginal = false;
  bool X = false;
  std::string XNum;
  bool Y = false;
  std::string YNum;
  bool W = false;
  std::string WNum;
  bool H = false;
  std::string HNum;
  bool PaletteEvery = false;
  std::string PaletteEveryNum;
  bool PaletteColors = false, PaletteStart = false;
  std::string PaletteColorsNum, PaletteStartNum;
  int Halftone = 0, PaletteControl = 0, WindowsColors = 0;
  bool NoSound = false;
  int LossySound = 0, Rate = 0, Quality = 0, Channels = 0;
};

struct FlivoMixSettings {
  std::string FlivoFilename, FlivoDirectory, OutputName, OutputBasedOn;
  int FlivoFilter = 0, WaveFilter = 0;
  std::string WaveFilename, WaveDirectory;
  int Lossy = 0, Track = 1, Format = 0;
  bool FrameRate = false, Start = false, Loop = false, Overwrite = false;
  std::string FrameRateNum, StartNum, SkipIntoNum;
  int CurrentTab = 0;
  bool InputStart = false;
  std::string InputStartNum;
  bool InputEnd = false;
  std::string InputEndNum;
  bool InputTrack = false;
  std::string InputTrackNum, ForceRate;
  int Rate = 0, Quality = 0, Channels = 0;
};

struct FlivoPlaySettings {
  std::string Filename, Directory;
  int Filter = 0, Display = 0, Use = 0, Tracks = 127, DisabledControls = 0, YScale = 0, CurrentTab = 0;
  bool Loop = false, FrameRate = false, Preload = false, ShowSummary = false, NoFrameDrop = false,
       X = false, Y = false, W = false, H = false, ShowFrames = false, DirectSound = false,
       SoundOnly = false, DoubleBuffer = false;
  int Style = 0;
  bool NoClear = false, NoRemap = false, LoadExtra = false, NoPause = false, DeltasOnly = false,
       Simulate = false, ExtraMem = false;
  std::string LoopNum, FrameRateNum, XNum, YNum, WNum, HNum, SimulateNum, ExtraMemNum;
};

struct FlivoScriptSettings {
  std::string Filename, Directory;
  int Filter = 0;
  std::string GotoLine, FindText;
};

struct GraphicsProcessorSettings {
  std::string Filename, Directory, OutputName, OutputBasedOn;
  int Filter = 0, CurrentTab = 0, OutputType = 0;
  bool YOffset = false, Width = false, Height = false, Start = false, End = false, Overwrite = false,
       XOffset = false;
  std::string XOffsetNum, YOffsetNum, WidthNum, HeightNum, StartNum, EndNum;
  bool PaletteEvery = false;
  std::string PaletteEveryNum;
  bool PaletteColors = false, PaletteStart = false;
  std::string PaletteColorsNum, PaletteStartNum;
  int Halftone = 0, PaletteControl = 0, WindowsColors = 0;
};

struct SoundProcessorSettings {
  std::string Filename, Directory, OutputName, OutputBasedOn;
  int Filter = 0, Rate = 0, Quality = 0, Channels = 0;
  bool Overwrite = false, Track = false;
  std::string TrackNum;
  bool Start = false;
  std::string StartNum;
  bool End = false;
  std::string EndNum;
  int CurrentTab = 0, InputType = 0;
  std::string ForceRate, SkipBytes;
};

struct GlobalSettings {
  FlivoMainSettings FlivoMain;
  FlivoSettings Flivo;
  FlivoMixSettings FlivoMix;
  FlivoPlaySettings FlivoPlay;
  FlivoScriptSettings FlivoScript;
  GraphicsProcessorSettings GraphicsProcessor;
  SoundProcessorSettings SoundProcessor;
};

// Reads every tab section in table order ([FlivoMain] included; its X, Y
// and Directory keep the defaults the caller put there when missing).
void ReadTabSettings(const Profile& ini, GlobalSettings& s);
// Writes [FlivoMain] (X, Y, CurrentTab) and the tab sections from [Flivo]
// to [SoundProcessor] in their write order, leaving out the keys that are
// never written. The frame-specific list is written by the caller between
// [Flivo] and [FlivoMix]: this writes up to [Flivo] when part is 0, the rest
// when part is 1.
void WriteTabSettings(Profile& ini, const GlobalSettings& s, int part);

// The profile's integer reading: the trimmed value as a decimal integer
// with an optional sign that fits 32 bits, else def.
int32_t ReadIniInteger(const Profile& ini, const std::string& section, const std::string& key, int32_t def);

// Appends the non-empty trimmed values of prefix0 .. prefix<last> to list.
void ReadIniList(const Profile& ini, std::vector<std::string>& list, const std::string& section, int last,
                 const std::string& prefix);
// Erases the section and writes the list under prefix0, prefix1, ...
void WriteIniList(Profile& ini, const std::vector<std::string>& list, const std::string& section,
                  const std::string& prefix);

// Trims characters up to blank (codes 0..32) at both ends.
std::string TrimText(const std::string& text);
