// What the workbench's modal dialogs are asked and the decisions they make
// that need no window: the output-name dialog's check of a chosen name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Output-name dialog modes.
constexpr int kOutAskOverwrite = 0, kOutMustNotExist = 1, kOutAcceptExisting = 2;

struct OutputNameRequest {
  std::string caption, prompt, okCaption = "&OK";
  std::string filter;       // "Text files (*.Txt)|*.TXT|All files (*.*)|*.*"
  std::string initialName;  // full name: its directory is shown, its file name proposed
  int mode = kOutAskOverwrite;
  int helpContext = 0;
};

struct OpenRequest {
  std::string caption = "Open a File:";
  std::string prompt = " Highlight a file to open: ";  // the group's caption
  std::string okCaption = "&Open";
  std::string filter;       // as above; the first entry is selected
  int filterIndex = 0;
  std::string initialName;  // its directory is shown and its file selected
  int helpContext = 0;
  bool multiSelect = false;  // several files may be chosen
};

struct StringRequest {
  std::string caption, label, okCaption;
  int helpContext = 0;
};

struct ListRequest {
  std::string prompt, caption;
  std::vector<std::string> items;
  int selected = -1;  // the preselected line, -1 for none
  int helpContext = 0;
};

struct FindStatus {
  std::string directory;  // the directory being searched
  int directories = 0, found = 0;
};

// The output-name dialog's OK: what happens with the typed text.
struct OutputNameDecision {
  enum Kind { Accept, Ask, Refuse } kind = Accept;
  std::string name;  // the full name chosen
  std::string text;  // the question (Ask) or the error (Refuse)
};
// text: the name edit's text; listDir: the directory list's directory;
// initialName: the dialog's initial full name.
OutputNameDecision CheckOutputName(const std::string& text, const std::string& listDir,
                                   const std::string& initialName, int mode);
