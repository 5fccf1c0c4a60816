// The workbench's main window: the tab control maintab with its eight pages,
// the 20 ms timer tabtimer that carries out deferred actions, the function
// keys, closing, and the host the core reaches the user through.
#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QTextBrowser>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "host.h"
#include "tune.h"
#include "workbench.h"


class FileMenus;
class TabForm;
class Tfindform;
class Tcopyform;

class Ttopwin : public QWidget, public WorkbenchHost {
  Q_OBJECT
 public:
  explicit Ttopwin(const StartInfo& info);
  ~Ttopwin() override;

  Workbench& workbench() { return *wb_; }
  QTabWidget* maintab() const { return maintab_; }
  TabForm* currentTabForm() const { return form_; }
  QTextBrowser* helpBrowser() const { return help_; }
  FileMenus* fileMenus() const { return menus_; }

  // Creates and shows the form of tab index (0..7).
  void ShowTab(int index);
  // The smallest size that shows every tab form whole in this font (each
  // form made once in a scratch page and measured).
  QSize TabFormsSize();
  // Selects page n and runs the page-change handling.
  void SelectTab(int index) override;

  // WorkbenchHost
  void ShowError(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  bool AskYesNo(const std::string& text, int defaultButton) override;
  int AskYesNoCancel(const std::string& text, int defaultButton) override;
  bool ShiftDown() override;
  void SetBusyCursor(bool busy) override;
  void HistoryChanged() override { emit historyChanged(); }
  void WatchChild(int pidfd) override;
  void CloseMainWindow() override { close(); }
  void RefreshFileLists() override;
  void RestoreFromMinimised() override;
  void OpenHelp(const std::string& page) override;
  // The file dialogs and progress windows (forms.h).
  std::string AskOutputName(const OutputNameRequest& request) override;
  std::vector<std::string> AskOpenNames(const OpenRequest& request) override;
  bool AskString(const StringRequest& request, std::string& text) override;
  std::string ChooseFromList(const ListRequest& request) override;
  bool AskAttributes(int& attributes) override;
  void FindWindow(bool open) override;
  bool FindStep(const FindStatus& status) override;
  void CopyWindow(bool open, const std::string& caption) override;
  bool CopyStep(uint64_t done, uint64_t blocks) override;
  void ProcessEvents() override;
  // Batch player, editors and viewer.
  void RunBatchWindow(BatchPlayer& player) override;
  void ShowTextEditor(const std::vector<std::string>& lines) override;
  void ShowListEditor(ListEditState& state) override;
  bool ViewGraphicsFile(const std::string& name) override;

  // The analyser command: loads the file into the one analyser window
  // (created when there is none) and shows it; on failure the window is
  // closed and forgotten. False when the file did not load.
  bool RunAnalyser(const std::string& argument);
  Ttunef* analyser() const { return tune_; }

 signals:
  void historyChanged();

 protected:
  void showEvent(QShowEvent* e) override;
  // The form of tab index, made inside page.
  TabForm* MakeTabForm(int index, QWidget* page);
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void maintabChange();
  void tabtimerTimer();
  void CloseTabForm();

  std::unique_ptr<Workbench> wb_;
  QTabWidget* maintab_ = nullptr;
  QTimer* tabtimer_ = nullptr;
  TabForm* form_ = nullptr;
  QPointer<QTextBrowser> help_;
  // The modal window the help window belongs to while that one is open (a
  // modal window blocks every window but its own).
  QPointer<QWidget> helpOwner_;
  // Makes the help window a window of owner (null: of its own), kept shown.
  void GiveHelpWindowTo(QWidget* owner);
  QPointer<Ttunef> tune_;  // the analyser window; closing it forgets it
  FileMenus* menus_ = nullptr;
  bool closed_ = false;
  // The progress windows while a search or a copy runs.
  Tfindform* find_ = nullptr;
  Tcopyform* copy_ = nullptr;
  int progressHelp_ = 0;  // the help context before the find window
  QElapsedTimer eventsTimer_;
};
