/*
 * Turns the settings of the mixer and player tabs into command lines and runs them through the
 * Workbench. MixSwitches and PlaySwitches write the settings as switches; RunMixTab and RunPlayTab
 * put the quoted names in front and pass the line to RunTabLine. The run functions stop before
 * anything starts when a needed input name is missing or NamesFitOnLine refuses, and otherwise
 * enter the files as recent whether or not the command started. ChangeFrameRate stands apart: it
 * checks its input, asks the user and reports errors through the host.
 */
#include "mixplay.h"

#include <algorithm>

#include "paths.h"
#include "tabcommands.h"
#include "workbench.h"

const char* const kFvoFilter = "Flivoer files (*.fvo)|*.fvo|All files (*.*)|*.*";
// The first entry shows list files too: a multiple selection made into one
// must be shown and selected.
const char* const kMixSoundFilter =
    "Sound files (*.wav;*.avi;*.fvo)|*.wav;*.avi;*.fvo;*.lst|AVI files (*.avi)|*.avi|WAV files (*.wav)|*.wav|"
    "Flivo files (*.fvo)|*.fvo|List files (*.lst)|*.lst|All files (*.*)|*.*";

namespace {

// A list's entry as a number switch: given when it is not the first.
std::string EntrySwitch(char letter, int stored, int count, int factor = 1) {
  const int i = ListIndex(stored, count);
  // With the factor 8 that the B switch uses, entry 1 gives 8 and entry 2 gives 16.
  return AddSwitchNumber(letter, i > 0, i * factor);
}

// Runs a tab's line, its trailing blank dropped, in directory.
bool RunTabLine(Workbench& wb, const std::string& directory, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  // The outcome is read from the workbench afterwards, so no other command may run between these
  // two lines.
  wb.RunCommand(directory, line);
  return wb.lastCommandStarted;
}

}  // namespace

// ---- mixer tab

int MixTrackIndex(int track) { return ListIndex(track - 1, kMixTracks); }

std::string MixSwitches(const MixTabState& st) {
  const FlivoMixSettings& o = st.options;
  // Tracks are stored from 1 but handled as an index from 0: a stored 3 is index 2 and goes out as
  // 3 again, while track 1 gives no M switch.
  const int lossy = std::clamp(o.Lossy, 0, 9), track = MixTrackIndex(o.Track);
  // The type also governs D and K: with type 0 their texts are left out even when filled.
  const int type = ListIndex(o.Format, kMixInputTypes);
  return AddSwitchNumber('L', lossy != 0, lossy) + AddSwitchNumber('M', track > 0, track + 1) +
         AddSwitchText('F', o.FrameRate, o.FrameRateNum) + AddSwitchText('G', o.Start, o.StartNum) +
         AddSwitchFlag('P', o.Loop) + AddSwitchFlag('O', o.Overwrite) +
         AddSwitchText('R', true, RateText(o.Rate, st.typedRate)) + EntrySwitch('B', o.Quality, 3, 8) +
         EntrySwitch('C', o.Channels, 3) + AddSwitchText('T', o.InputTrack, o.InputTrackNum) +
         AddSwitchText('S', o.InputStart, o.InputStartNum) + AddSwitchText('E', o.InputEnd, o.InputEndNum) +
         AddSwitchNumber('Y', type > 0, type) + AddSwitchText('D', type > 0, o.ForceRate) +
         AddSwitchText('K', type > 0, o.SkipIntoNum);
}

void MixDefaults(MixTabState& st) {
  FlivoMixSettings& o = st.options;
  o.Lossy = 0;
  o.Track = 1;
  o.Format = 0;
  o.FrameRate = o.Start = o.Loop = o.Overwrite = false;
  o.FrameRateNum.clear();
  o.StartNum.clear();
  o.SkipIntoNum.clear();
  o.OutputName.clear();
  o.InputTrack = o.InputStart = o.InputEnd = false;
  o.InputTrackNum.clear();
  o.InputStartNum.clear();
  o.InputEndNum.clear();
  o.ForceRate.clear();
  o.Rate = o.Quality = o.Channels = 0;
  // typedRate lies outside the options but feeds the R switch through RateText, so it needs its
  // own reset.
  st.typedRate.clear();
}

bool ProposeMixOutput(const std::string& videoDir, const std::string& video, bool soundSelected,
                      std::string& basedOn, std::string& outputText) {
  // basedOn is left alone; the emptied outputText is enough to make the next call with the same
  // video propose a name afresh.
  if (video.empty() || !soundSelected) {
    outputText.clear();
    return false;
  }
  // The video of the last proposal again (a refresh, another sound): the
  // name shown stays, be it proposed or typed.
  if (!outputText.empty() && video == basedOn) return true;
  ProposeOutputName(videoDir, video, basedOn, outputText, "fvo", "Mix_");
  return true;
}

bool RunMixTab(Workbench& wb, WorkbenchHost& host, const MixTabState& st, const std::string& video,
               const std::string& videoDir, const FileListState& sound, const std::string& outputText,
               ListFileSteps* steps) {
  if (video.empty()) return false;
  // The sound input as the other tabs select theirs (no output name): its
  // first word, put in the sound list's directory.
  std::string names = SelectInputFiles(host, sound, "", steps), input;
  SplitFirstWord(input, names);
  if (input.empty()) return false;
  // Quotes must go before the directory is put in front, or they would end up inside the path;
  // QuoteFileName handles the whole name below.
  Unquote(input);
  const std::string source = AppendBackslash(sound.directory) + input;
  if (!wb.NamesFitOnLine({video, source, outputText})) return false;
  const std::string line = "FlivoMix " + QuoteFileName(video, videoDir) + " " + QuoteFileName(source, videoDir) +
                           " " + QuoteFileName(outputText, videoDir) + " " + MixSwitches(st);
  const bool started = RunTabLine(wb, videoDir, line);
  wb.AddRecentFile(video);
  // Enters the first selected sound rather than source, which may be a list file made from a
  // multiple selection.
  if (!sound.selected.empty()) wb.AddRecentFile(AppendBackslash(sound.directory) + sound.selected.front());
  wb.AddRecentFile(outputText);
  return started;
}

// ---- player tab

std::string PlaySwitches(const FlivoPlaySettings& o) {
  // The low eight bits of Tracks count. 127, the value PlayDefaults sets, gives no T switch; 5 is
  // passed as 5.
  const uint8_t mask = uint8_t(o.Tracks);
  return AddSwitchOptional('L', o.Loop, o.LoopNum) + AddSwitchOptional('F', o.FrameRate, o.FrameRateNum) +
         AddSwitchFlag('P', o.Preload) + AddSwitchFlag('S', o.ShowSummary) + AddSwitchFlag('N', o.NoFrameDrop) +
         AddSwitchText('X', o.X, o.XNum) + AddSwitchText('Y', o.Y, o.YNum) + AddSwitchText('W', o.W, o.WNum) +
         AddSwitchText('H', o.H, o.HNum) + AddSwitchFlag('O', o.SoundOnly) + AddSwitchFlag('B', o.DoubleBuffer) +
         EntrySwitch('I', o.Style, 5) + AddSwitchFlag('C', o.NoClear) + AddSwitchFlag('R', o.NoRemap) +
         AddSwitchFlag('G', o.LoadExtra) + AddSwitchFlag('K', o.DeltasOnly) + AddSwitchFlag('J', o.NoPause) +
         AddSwitchFlag('Z', o.DirectSound) + AddSwitchFlag('Q', o.ShowFrames) + EntrySwitch('V', o.Display, 5) +
         EntrySwitch('D', o.Use, 5) + AddSwitchNumber('T', mask != 127, mask) +
         EntrySwitch('U', o.DisabledControls, 8) + EntrySwitch('A', o.YScale, 4) +
         AddSwitchText('M', o.Simulate, o.SimulateNum) + AddSwitchText('E', o.ExtraMem, o.ExtraMemNum);
}

// Has to match PlaySwitches: with flags false, list entries at 0 and Tracks at 127, each condition
// tested there is off. A setting added there needs its reset here.
void PlayDefaults(FlivoPlaySettings& o) {
  o.Tracks = 127;
  o.DisabledControls = o.YScale = o.Display = o.Use = o.Style = 0;
  o.Loop = o.FrameRate = o.Preload = o.ShowSummary = o.NoFrameDrop = false;
  o.X = o.Y = o.W = o.H = o.ShowFrames = o.DirectSound = o.SoundOnly = o.DoubleBuffer = false;
  o.NoClear = o.NoRemap = o.LoadExtra = o.NoPause = o.DeltasOnly = o.Simulate = o.ExtraMem = false;
  for (std::string* e : {&o.LoopNum, &o.FrameRateNum, &o.XNum, &o.YNum, &o.WNum, &o.HNum, &o.SimulateNum,
                         &o.ExtraMemNum})
    e->clear();
}

bool RunPlayTab(Workbench& wb, const FlivoPlaySettings& o, const std::string& file, const std::string& listDir) {
  if (file.empty() || !wb.NamesFitOnLine({file})) return false;
  // With no switch set the line ends in the blank after the name, which RunTabLine drops.
  const bool started = RunTabLine(wb, listDir, "FlivoPly " + QuoteFileName(file, listDir) + " " + PlaySwitches(o));
  wb.AddRecentFile(file);
  return started;
}

// ---- shared by both tabs

void RunAnalyserTab(Workbench& wb, const std::string& file, const std::string& listDir) {
  if (file.empty() || !wb.NamesFitOnLine({file})) return;
  wb.RunCommand(listDir, "FvoTune " + QuoteFileName(file, listDir));
  wb.AddRecentFile(file);
}

bool ChangeFrameRate(Workbench& wb, WorkbenchHost& host, const std::string& file, const std::string& rateText) {
  const std::string rate = TrimText(rateText);
  if (!TypedRateKept(rate)) {
    host.ShowError("Error, a frame rate number must be entered.");
    return false;
  }
  const std::string name = TrimText(file);
  if (name.empty()) {
    host.ShowError("Error, no file is highlighted.");
    return false;
  }
  if (!wb.NamesFitOnLine({name})) return false;
  // Asked after the checks, so the user is not made to confirm a change that would then be refused
  // for its rate or name.
  if (!host.AskYesNo("Are you sure you want to change the frame rate permanently?", 2)) return false;
  const std::string dir = DirectoryPart(name);
  wb.RunCommand(dir, "FlivoFR " + QuoteFileName(name, dir) + " /f" + rate);
  // True means that the command was handed over; lastCommandStarted is not looked at here.
  return true;
}
