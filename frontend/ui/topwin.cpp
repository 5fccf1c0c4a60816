#include "topwin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "batchform.h"
#include "commandform.h"
#include "editform.h"
#include "filemenus.h"
#include "fileops.h"
#include "forms.h"
#include "listedit.h"
#include "mainform.h"
#include "messform.h"
#include "paths.h"
#include "qtext.h"
#include "tabform.h"
#include "toolforms.h"
#include "viewform.h"

namespace {

// The designed size (the original's client and outer sizes disagree); the
// window grows beyond it when the forms need more in the platform's font.
constexpr int kWidth = 744, kHeight = 417;

// Push buttons show the keyboard focus however they got it: the platform's
// style shows it only after Tab was pressed, so a clicked button or one
// focused when its window opened would take Space unseen.
class FocusShownStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element == CE_PushButton && button && (button->state & State_HasFocus)) {
      QStyleOptionButton shown(*button);
      shown.state |= State_KeyboardFocusChange;
      QProxyStyle::drawControl(element, &shown, painter, widget);
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

void ShowFocusOnButtons() {
  if (dynamic_cast<FocusShownStyle*>(QApplication::style())) return;
  QApplication::setStyle(new FocusShownStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace

Ttopwin::Ttopwin(const StartInfo& startInfo) : wb_(std::make_unique<Workbench>(*this)) {
  ShowFocusOnButtons();
  setObjectName("topwin");
  setWindowTitle(kMainCaption);
  setFixedSize(kWidth, kHeight);
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  maintab_ = new QTabWidget(this);
  maintab_->setObjectName("maintab");
  for (const auto& page : kTabPages) {
    auto* w = new QWidget;
    w->setObjectName(page.name);
    maintab_->addTab(w, page.caption);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(maintab_);

  StartInfo info = startInfo;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    info.screenWidth = screen->geometry().width();
    info.screenHeight = screen->geometry().height();
  }
  info.windowWidth = kWidth;
  info.windowHeight = kHeight;
  const QString group = QLocale::system().groupSeparator();
  info.thousandsSeparator = group.isEmpty() ? "," : group.toStdString();

  // "fvotune": a name relative to the command directory, "\" read as "/".
  wb_->hooks.analyse = [this](const std::string& argument) {
    std::string name = argument;
    Unquote(name);
    std::replace(name.begin(), name.end(), '\\', '/');
    RunAnalyser(FullName(wb_->commandDir, name));
  };
  const int tab = wb_->StartUp(info);
  // A fixed size from the font: every caption of every tab shows whole.
  const QSize forms = TabFormsSize();
  for (int i = 0; i < maintab_->count(); ++i) maintab_->widget(i)->setMinimumSize(forms);
  layout->activate();
  setFixedSize(QSize(kWidth, kHeight).expandedTo(minimumSizeHint()));
  MoveOnScreen(this, QPoint(wb_->settings.FlivoMain.X, wb_->settings.FlivoMain.Y));
  connect(maintab_, &QTabWidget::currentChanged, this, [this] { maintabChange(); });
  maintab_->setCurrentIndex(tab);  // no form yet: the start-up depth holds it back
  QApplication::instance()->installEventFilter(this);
  // The file menus open on every browser, of the tabs and the dialogs alike.
  menus_ = new FileMenus(this, *wb_);
  QApplication::instance()->installEventFilter(menus_);
  ViewFileHook() = [this](const std::string& name) { wb_->ViewFile(name); };

  tabtimer_ = new QTimer(this);
  tabtimer_->setObjectName("tabtimer");
  tabtimer_->setInterval(20);
  connect(tabtimer_, &QTimer::timeout, this, [this] { tabtimerTimer(); });
  tabtimer_->start();
  // Tools' reports are served as their bytes arrive.
  if (wb_->ReportDescriptor() >= 0) {
    auto* reports = new QSocketNotifier(wb_->ReportDescriptor(), QSocketNotifier::Read, this);
    reports->setObjectName("reports");
    connect(reports, &QSocketNotifier::activated, this, [this] { wb_->ServeReports(); });
  }
}

Ttopwin::~Ttopwin() {
  QApplication::instance()->removeEventFilter(this);
  QApplication::instance()->removeEventFilter(menus_);
  ViewFileHook() = nullptr;
}

void Ttopwin::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!wb_->firstShow) return;
  ShowTab(maintab_->currentIndex());
  wb_->LeaveTabChange();
  wb_->FirstShow();
}

TabForm* Ttopwin::MakeTabForm(int index, QWidget* page) {
  if (index == kTabMain) return new Tmainform(page, *wb_);
  if (index == kTabCommand) {
    auto* command = new Tcommandform(page, *wb_, *this);
    connect(this, &Ttopwin::historyChanged, command, &Tcommandform::HistoryChanged);
    return command;
  }
  if (index == kTabFlivo) return new Tflivoform(page, *wb_, *this);
  if (index == kTabMixer) return new Tmixform(page, *wb_, *this);
  if (index == kTabPlayer) return new Tplayform(page, *wb_, *this);
  if (index == kTabGraphics) return new Tpicoutform(page, *wb_, *this);
  if (index == kTabSound) return new Tsndoutform(page, *wb_, *this);
  if (index == kTabScriptor) return new Tscriptform(page, *wb_, *this);
  return new TabForm(page);
}

QSize Ttopwin::TabFormsSize() {
  // The forms are made from the settings and dropped without FormClose, so
  // nothing is written back; the menu targets they attach are put back. Their
  // lists stay empty (a list's contents do not change its form's size), so a
  // folder of many files costs nothing here.
  const FileMenuTargets targets = MenuTargets();
  ListingsHeld held;
  QSize size;
  QWidget scratch;
  for (int i = 0; i < kTabCount; ++i) {
    TabForm* form = MakeTabForm(i, &scratch);
    // Every page of its notebooks counts (a stacked page that is not shown
    // is not asked by default).
    for (QTabWidget* notebook : form->findChildren<QTabWidget*>())
      for (int p = 0; p < notebook->count(); ++p)
        notebook->widget(p)->setMinimumSize(notebook->widget(p)->minimumSizeHint());
    size = size.expandedTo(form->minimumSizeHint());
    delete form;
  }
  MenuTargets() = targets;
  return size;
}

void Ttopwin::ShowTab(int index) {
  wb_->TabShown(index);
  if (index < 0 || index >= kTabCount) return;
  QWidget* page = maintab_->widget(index);
  // The form's lists read each folder once, however many of them show it.
  const SharedListings listings;
  TabForm* form = MakeTabForm(index, page);
  EmbedTabForm(page, form);
  form_ = form;
  form->show();
  if (QWidget* focus = form->FocusControl()) focus->setFocus();
  wb_->TabFormCreated();
}

void Ttopwin::CloseTabForm() {
  if (!form_) return;
  form_->FormClose();
  delete form_;
  form_ = nullptr;
}

void Ttopwin::maintabChange() {
  if (wb_->EnterTabChange()) {
    SetBusyCursor(true);
    CloseTabForm();
    ShowTab(maintab_->currentIndex());
    SetBusyCursor(false);
  }
  wb_->LeaveTabChange();
}

void Ttopwin::SelectTab(int index) {
  if (index == maintab_->currentIndex()) maintabChange();
  else maintab_->setCurrentIndex(index);
}

void Ttopwin::tabtimerTimer() {
  wb_->TimerActions();
  // The start-up batch runs outside this timer's handler: a timer does not
  // fire again while its own handler runs, and the batch's requests need it.
  if (!wb_->startupBatch.empty()) QTimer::singleShot(0, this, [this] { wb_->RunStartupBatch(); });
}

// Key preview: the function keys work whatever control of this window has
// the focus; Esc on the Main tab is its Exit button.
bool Ttopwin::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Hide && watched == helpOwner_) {
    // The modal window closes: its help window stays open, as the window of
    // the modal window below it, or as one of its own.
    QWidget* next = helpOwner_->parentWidget() ? helpOwner_->parentWidget()->window() : nullptr;
    while (next && (next->windowModality() == Qt::NonModal || !next->isVisible()))
      next = next->parentWidget() ? next->parentWidget()->window() : nullptr;
    GiveHelpWindowTo(next);
    return false;
  }
  if (e->type() == QEvent::Show && help_ && watched != help_) {
    // A modal window opens while help is shown: the help window becomes its
    // own before it blocks the others, so help stays usable.
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->isWindow() && w->windowModality() != Qt::NonModal) GiveHelpWindowTo(w);
    return false;
  }
  // [FlivoMain] ShowHints off: no control shows its hint.
  if (e->type() == QEvent::ToolTip && !wb_->settings.FlivoMain.ShowHints) return true;
  if (e->type() != QEvent::KeyPress || closed_) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(e);
  if (key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F9 && key->modifiers() == Qt::NoModifier)
    return wb_->FunctionKey(key->key() - Qt::Key_F1 + 1);
  if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
    if (auto* main = qobject_cast<Tmainform*>(form_)) {
      main->exitButton()->click();
      return true;
    }
  }
  return false;
}

void Ttopwin::closeEvent(QCloseEvent* e) {
  if (closed_) return;
  // A modal window (the batch player among them) keeps the workbench open.
  if (!wb_->CloseQuery(isEnabled() && !QApplication::activeModalWidget()) || (form_ && !form_->CloseQuery())) {
    e->ignore();
    return;
  }
  closed_ = true;
  tabtimer_->stop();
  CloseTabForm();
  hide();
  wb_->SaveSettings(maintab_->currentIndex(), x(), y());
  if (help_) help_->close();
  if (tune_) tune_->close();
  e->accept();
}

// ---- host

void Ttopwin::ShowError(const std::string& text) { ::ShowError(this, Q(text)); }
void Ttopwin::ShowInfo(const std::string& text) { ::ShowInfo(this, Q(text)); }
bool Ttopwin::AskYesNo(const std::string& text, int defaultButton) { return ::AskYesNo(this, Q(text), defaultButton); }
int Ttopwin::AskYesNoCancel(const std::string& text, int defaultButton) {
  return ::AskYesNoCancel(this, Q(text), defaultButton);
}

bool Ttopwin::ShiftDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

void Ttopwin::SetBusyCursor(bool busy) {
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void Ttopwin::WatchChild(int pidfd) {
  auto* watch = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
  connect(watch, &QSocketNotifier::activated, this, [this, watch, pidfd] {
    watch->setEnabled(false);
    wb_->ChildEnded(pidfd);
    watch->deleteLater();
  });
}

void Ttopwin::RefreshFileLists() {
  if (form_) form_->RefreshFileLists();
}

void Ttopwin::RestoreFromMinimised() {
  if (!isVisible() || isMinimized()) {
    showNormal();
    raise();
    activateWindow();
  }
}

void Ttopwin::GiveHelpWindowTo(QWidget* owner) {
  helpOwner_ = owner;
  if (!help_ || help_->parentWidget() == owner) return;
  const QRect where = help_->geometry();
  const bool shown = help_->isVisible();
  help_->setParent(owner, Qt::Window);  // setParent hides it
  help_->setGeometry(where);
  if (shown) help_->show();
}

void Ttopwin::OpenHelp(const std::string& page) {
  if (!help_) {
    help_ = new QTextBrowser;
    help_->setObjectName("helpbrowser");
    help_->setAttribute(Qt::WA_DeleteOnClose);
    help_->setWindowTitle("Flivoer Help");
    help_->resize(560, 420);
  }
  // Asked from a modal window (an editor, the batch player, a dialog): the
  // help window becomes that window's own, so it can be scrolled, clicked
  // and closed while the modal window stays open; it is handed back when
  // that one hides.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == help_) modal = nullptr;
  if (modal && help_->parentWidget() != modal) GiveHelpWindowTo(modal);
  const size_t hash = page.find('#');
  QUrl url = QUrl::fromLocalFile(Q(page.substr(0, hash)));
  if (hash != std::string::npos) url.setFragment(Q(page.substr(hash + 1)));
  help_->setSource(url);
  help_->show();
  help_->raise();
}

// ---- dialogs and progress windows

namespace {

// The window a dialog belongs to: the active modal one, else the main window.
QWidget* DialogOwner(QWidget* main) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal ? modal : main;
}

}  // namespace

std::string Ttopwin::AskOutputName(const OutputNameRequest& request) {
  Toutwin dialog(DialogOwner(this), *wb_, request);
  dialog.Run();
  return dialog.result();
}

std::vector<std::string> Ttopwin::AskOpenNames(const OpenRequest& request) {
  Topenform dialog(DialogOwner(this), *wb_, request);
  dialog.Run();
  return dialog.result();
}

bool Ttopwin::AskString(const StringRequest& request, std::string& text) {
  Tstrwin dialog(DialogOwner(this), *wb_, request, text);
  dialog.Run();
  text = dialog.text();
  return dialog.ok();
}

std::string Ttopwin::ChooseFromList(const ListRequest& request) {
  Tlistwin dialog(DialogOwner(this), *wb_, request);
  dialog.Run();
  return dialog.choice();
}

bool Ttopwin::AskAttributes(int& attributes) {
  Tattrform dialog(DialogOwner(this), *wb_, attributes);
  if (dialog.Run() != QDialog::Accepted) return false;
  attributes = dialog.attributes();
  return true;
}

void Ttopwin::FindWindow(bool open) {
  if (find_) {
    delete find_;
    find_ = nullptr;
    wb_->helpContext = progressHelp_;
    QApplication::restoreOverrideCursor();
  }
  if (!open) return;
  progressHelp_ = wb_->helpContext;
  wb_->helpContext = 1103;
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  find_ = new Tfindform(this, *wb_);
  find_->setWindowModality(Qt::ApplicationModal);
  find_->show();
}

bool Ttopwin::FindStep(const FindStatus& status) { return !find_ || find_->Step(status); }

void Ttopwin::CopyWindow(bool open, const std::string& caption) {
  if (copy_) {
    delete copy_;
    copy_ = nullptr;
    QApplication::restoreOverrideCursor();
  }
  if (!open) return;
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  copy_ = new Tcopyform(this, *wb_, Q(caption));
  copy_->setWindowModality(Qt::ApplicationModal);
  copy_->show();
}

bool Ttopwin::CopyStep(uint64_t done, uint64_t blocks) { return !copy_ || copy_->Step(done, blocks); }

void Ttopwin::ProcessEvents() {
  // A long listing lets the window update a few times a second.
  if (eventsTimer_.isValid() && eventsTimer_.elapsed() < 40) return;
  eventsTimer_.start();
  QApplication::processEvents();
}

bool Ttopwin::RunAnalyser(const std::string& argument) {
  if (!tune_) tune_ = new Ttunef(wb_.get());
  if (!tune_->LoadAnalysisFile(argument)) {
    delete tune_.data();
    return false;
  }
  tune_->show();
  tune_->raise();
  return true;
}
// ---- batch player, editors and viewer

void Ttopwin::RunBatchWindow(BatchPlayer& player) {
  Tbatchform form(this, *wb_, player);
  form.Run();
}

void Ttopwin::ShowTextEditor(const std::vector<std::string>& lines) {
  Teditform form(this, *wb_, *this, lines);
  form.Run();
}

void Ttopwin::ShowListEditor(ListEditState& state) {
  Tlistedit form(this, *wb_, *this, state);
  form.Run();
}

bool Ttopwin::ViewGraphicsFile(const std::string& name) { return ::ViewGraphicsFile(this, name); }
