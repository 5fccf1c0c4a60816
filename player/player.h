// The player flivoplw: plays Flivoer files in the video window (or full
// screen) under its switches and keys, shows the statistics box with /S and
// reports to the workbench when started from it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "flivo.h"

constexpr const char* kPlayerTitle = "FlivoPlay";
constexpr const char* kPlayerVersion = "1.0";

// Settings of the switches, with their defaults.
struct PlayerSettings {
  int32_t x = -1, y = -1;
  uint32_t style = 0;          // VideoWindowOpen style flags
  bool soundOnly = false;      // /O
  int32_t simulate = 0;        // /M
  int32_t extra = -1;          // /E
  int32_t loops = 1;           // /L (-1: never runs out)
  uint32_t openFlags = 0;
  int32_t frameRate = -1;      // /F as handed to FlivoFrameRate; -1 none
  uint32_t disabled = 0;       // /U: 1 pause, 2 skip, 4 quit
  bool summary = false;        // /S
  bool clearEach = false;      // /K
  bool frameCaption = false;   // /Q
  bool directSound = false;    // /Z
  bool noRemap = false;        // /R
  bool keepWithoutFocus = false;  // /J
  int32_t stretchWidth = 0, stretchHeight = 0;  // /W, /H
  int32_t resolution = 0;      // /D
};

// Reads the switches from line (removing them) in the player's order; on a
// switch left over, or when neither the line nor the command line's own
// names (namesGiven of them) hold a name, shows the help box naming the
// problem and gives false.
bool ReadPlayerSwitches(std::string& line, PlayerSettings* s, size_t namesGiven = 0);
// The help box; a problem (the syntax error's first line) goes first.
void ShowPlayerHelp(const std::string& problem);
// The help box text.
std::string PlayerHelpText();
// The help box's caption: the title and version.
std::string PlayerCaption();

// Takes the next name from the list (quotes, blanks and one comma between
// names as separators).
void NextFileName(std::string& list, std::string& name);
// Appends ".fvo" to a name without extension.
void AddDefaultExtension(std::string& name);
// Pixels of the sound-only progress bar at this frame (kept to 8 bits).
uint32_t SoundBarPixels(uint32_t frame, uint32_t width, uint32_t frameCount);
// The statistics text of ShowSummary (before the message box drops its
// first blank).
std::string SummaryText(const FlivoSummaryData& d, uint32_t displayColours, uint32_t bufferType);

enum class PlayResult { Played, Syntax, OpenFailed, BufferFailed, Help, ReadFailed };
// Plays the files of a command line given as one string (names and
// switches, names separated as NextFileName separates them).
PlayResult PlayFiles(const std::string& commandLine);
// Plays the names with the settings: each in turn, the whole list again
// while /L has plays left when there are several; an empty name ends the
// list.
PlayResult PlayNames(const PlayerSettings& s, const std::vector<std::string>& names);
// The summary of the last file played (FramesPlayed 0 when none).
const FlivoSummaryData& PlayerLastSummary();

// Test hook: told of every file opened and every frame decoded (null: none).
enum class PlayerEvent { Opened, Frame };
using PlayerObserver = void (*)(PlayerEvent event, const std::string& name, FlivoMovie* movie);
void PlayerSetObserver(PlayerObserver observer);

// The whole program: argv split by the command-line rule (switches, names),
// front-end hello, PlayNames, report. Exit code 0 when everything played or
// the help was asked for (-h, --help, /?), 1 when a file or the window
// failed, 2 on a syntax error.
int PlayerMain(int argc, char** argv);
