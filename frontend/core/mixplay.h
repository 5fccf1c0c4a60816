// The command lines of the mixer tab (flivomiw) and the player tab
// (flivoplw), built from plain state records (what the controls show), their
// Defaults and output proposal, the analyser command both tabs start and the
// permanent frame-rate change through the outside frame-rate tool. The Qt
// forms only copy between their controls, these records and the settings.
#pragma once
#include <cstdint>
#include <string>

#include "host.h"
#include "settings.h"
#include "tooltab.h"

class Workbench;

// The filter boxes: Flivoer files (the mixer's video list and the player's
// list) and the mixer's sound list.
extern const char* const kFvoFilter;
extern const char* const kMixSoundFilter;

// The mixer's track list holds "Track 1" ... "Track 7", its input type list
// six entries.
constexpr int kMixTracks = 7, kMixInputTypes = 6;

// ---- mixer tab

struct MixTabState {
  FlivoMixSettings options;  // Track 1..7; Rate kTypedRate: typed
  std::string typedRate;     // the rate box's text while no entry is selected
};

// The track list's entry for the stored track number (the first entry for
// one outside 1..7).
int MixTrackIndex(int track);
// The switches after the three names: /L ... /K.
std::string MixSwitches(const MixTabState& st);
// The Defaults button's values (the file controls stay).
void MixDefaults(MixTabState& st);
// The proposal on a selection change: with a video file (full name) and a
// sound selection the output edit is filled from the video ("Mix_" and
// ".fvo") and true returned; otherwise the edit is emptied and false
// returned. The video of the last proposal keeps a non-empty edit as it is.
bool ProposeMixOutput(const std::string& videoDir, const std::string& video, bool soundSelected,
                      std::string& basedOn, std::string& outputText);
// Builds and runs the mixer command in the video list's directory: the sound
// source from the sound list's selection (a list file or a numbered series
// as the other tabs offer them), with its full path when it lies outside the
// video's directory. The video, the sound and the output go to the recent
// files. True when the tool was started.
bool RunMixTab(Workbench& wb, WorkbenchHost& host, const MixTabState& st, const std::string& video,
               const std::string& videoDir, const FileListState& sound, const std::string& outputText,
               ListFileSteps* steps);

// ---- player tab

// The switches after the file name: /L ... /E.
std::string PlaySwitches(const FlivoPlaySettings& o);
// The Defaults button's values (the file controls stay).
void PlayDefaults(FlivoPlaySettings& o);
// Runs the player on the highlighted file (full name) in the list's
// directory and adds it to the recent files; nothing when no file is
// highlighted. True when the tool was started.
bool RunPlayTab(Workbench& wb, const FlivoPlaySettings& o, const std::string& file, const std::string& listDir);

// ---- shared by both tabs

// "FvoTune" with the highlighted file, run in the list's directory (the
// analyser window); the file goes to the recent files. Nothing without a
// file.
void RunAnalyserTab(Workbench& wb, const std::string& file, const std::string& listDir);
// The permanent frame-rate change: checks the rate (a non-zero integer) and
// the file, asks, and runs "FlivoFR <file> /f<rate>" in the file's
// directory. True when the command was handed to the runner.
bool ChangeFrameRate(Workbench& wb, WorkbenchHost& host, const std::string& file, const std::string& rateText);
