// A WorkbenchHost for the core's tests: answers come from a script, every
// call is recorded.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "listfile.h"

// Tests load the queues and fixed answers before they act, then compare the recording vectors and
// counters. Nothing is reset between calls, so a test that reuses the host has to clear old
// records itself.
class ScriptedHost : public WorkbenchHost {
 public:
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowInfo(const std::string& text) override { infos.push_back(text); }
  // Only 1 counts as yes, so a No, a Cancel or an exhausted queue all give false.
  bool AskYesNo(const std::string& text, int) override { return Answer(text) == 1; }
  int AskYesNoCancel(const std::string& text, int) override { return Answer(text); }
  bool ShiftDown() override { return shift; }
  // A balance rather than a count: it returns to 0 once each switch to busy has been matched by a
  // switch back.
  void SetBusyCursor(bool busy) override { busyCalls += busy ? 1 : -1; }
  void HistoryChanged() override {}
  void WatchChild(int pidfd) override { watched.push_back(pidfd); }
  void SelectTab(int index) override { selected.push_back(index); }
  void CloseMainWindow() override { ++closes; }
  void RefreshFileLists() override { ++refreshes; }
  void RestoreFromMinimised() override { ++restores; }
  void OpenHelp(const std::string& page) override { help.push_back(page); }

  // ---- dialogs and progress windows: scripted answers, recorded requests
  std::string AskOutputName(const OutputNameRequest& r) override {
    outputRequests.push_back(r);
    if (outputNames.empty()) return outputName;
    // Copied before the pop, which destroys the queued element. Once the queue is empty,
    // outputName answers each further request, and its initial empty string acts as a cancelled
    // dialog.
    const std::string name = outputNames.front();  // a queue of answers first
    outputNames.pop_front();
    return name;
  }
  std::string ChooseFromList(const ListRequest& r) override {
    listRequests.push_back(r);
    return listChoice;
  }
  void FindWindow(bool open) override { findWindows += open ? 1 : -1; }
  bool FindStep(const FindStatus& s) override {
    lastFind = s;
    // With findCancelAt = 3, two steps return true and the third returns false. While findCancelAt
    // is negative the short circuit leaves findSteps untouched, and opening a new find window does
    // not restart the count.
    return findCancelAt < 0 || ++findSteps < findCancelAt;
  }
  void CopyWindow(bool open, const std::string& caption) override {
    if (open) copyCaptions.push_back(caption);
  }
  bool CopyStep(uint64_t done, uint64_t blocks) override {
    copySteps.emplace_back(done, blocks);
    // Judged by the done value passed in, not by the number of calls: with copyCancelAt = 3, done
    // 0 and 1 continue and done 2 cancels.
    return copyCancelAt < 0 || static_cast<int>(done) + 1 < copyCancelAt;
  }
  void ProcessEvents() override { ++eventsProcessed; }

  std::string outputName, listChoice;
  std::vector<OutputNameRequest> outputRequests;
  std::vector<ListRequest> listRequests;
  int findWindows = 0, findSteps = 0, findCancelAt = -1;  // cancel at that step (1-based)
  FindStatus lastFind;
  std::vector<std::string> copyCaptions;
  std::vector<std::pair<uint64_t, uint64_t>> copySteps;
  int copyCancelAt = -1;  // cancel after that block (1-based)
  int eventsProcessed = 0;

  // ---- batch player, editors and viewer
  void RunBatchWindow(BatchPlayer& player) override {
    if (onBatch) onBatch(player);
  }
  void ShowTextEditor(const std::vector<std::string>& lines) override { editorShown.push_back(lines); }
  void ShowListEditor(ListEditState& state) override {
    // Copied before the callback runs, so the record shows the state as the editor received it,
    // while the callback's edits reach the caller through the reference.
    listEditorShown.push_back(state);
    if (onListEditor) onListEditor(state);
  }
  // Prompts: the queued texts answer OK; none left answers Cancel.
  bool AskString(const StringRequest& r, std::string& text) override {
    stringRequests.push_back(r);
    // On Cancel the caller's text stays as it was, though the request is already recorded.
    if (strings.empty()) return false;
    text = strings.front();
    strings.pop_front();
    return true;
  }
  bool AskAttributes(int& attributes) override {
    // Negative means Cancel, so 0 remains usable as a real attribute answer.
    if (newAttributes < 0) return false;
    attributes = newAttributes;
    return true;
  }
  bool ViewGraphicsFile(const std::string& name) override {
    viewed.push_back(name);
    return viewResult;
  }

  // Shared by both question methods, so answers are used up in the order the questions come,
  // whichever kind they are. The script tab tests queue 1 for Yes, 2 for No and 3 for Cancel; an
  // empty queue gives 0, which is none of these.
  int Answer(const std::string& question) {
    questions.push_back(question);
    if (answers.empty()) return 0;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }

  std::deque<int> answers;
  bool shift = false;
  int busyCalls = 0, closes = 0, refreshes = 0, restores = 0;
  std::vector<std::string> errors, infos, questions, help;
  std::vector<int> watched, selected;
  std::function<void(BatchPlayer&)> onBatch;
  std::function<void(ListEditState&)> onListEditor;
  std::vector<std::vector<std::string>> editorShown;
  std::vector<ListEditState> listEditorShown;
  std::deque<std::string> outputNames, strings;
  std::vector<StringRequest> stringRequests;
  int newAttributes = -1;
  std::vector<std::string> viewed;
  bool viewResult = true;
};
