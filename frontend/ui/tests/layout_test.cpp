// Every caption of every tab shows whole at the platform's default font:
// each label, check box, radio button, group box, push button and list box
// of every page of every tab form is wide enough for its text and lies
// inside the main window, whose size does not change from tab to tab.
// Catches a later change that cuts a caption without a screenshot.
// FLIVO_LAYOUT_SHOTS=<dir> saves a picture of every page of every tab.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolTip>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "batch.h"
#include "forms.h"
#include "listfile.h"
#include "tabcommands.h"
#include "tabform.h"
#include "ui_support.h"

namespace {

// The text as shown: "&&" is one "&", a single "&" marks the mnemonic.
QString Shown(QString text) {
  text.replace("&&", QString(QChar(1)));
  text.remove('&');
  text.replace(QChar(1), "&");
  return text;
}

// Where the widget's text is cut (empty when it fits), with its name.
QString Cut(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  int need = 0, room = 0;
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
    // A shortened label shows its start and end; its tooltip the whole text.
    auto* elided = qobject_cast<ElidedLabel*>(label);
    text = elided ? elided->ShownText() : label->text();
    const QRect r = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->wordWrap()) {
      need = label->heightForWidth(label->width());
      room = label->height();
    } else {
      need = fm.horizontalAdvance(Shown(text));
      room = r.width();
      if (elided && !(text.startsWith(label->text().left(4)) && text.endsWith(label->text().right(4))))
        return label->objectName() + " \"" + text + "\" loses the ends of \"" + label->text() + "\"";
    }
  } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    text = static_cast<QAbstractButton*>(w)->text();
    need = w->sizeHint().width();  // indicator, spacing and the text
    room = w->width();
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    text = button->text();
    need = fm.horizontalAdvance(Shown(text)) + 4;
    room = button->width();
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    text = group->title();
    need = fm.horizontalAdvance(Shown(text)) + 8;  // the title sits a little in from the frame
    // A shortened title keeps both ends; its tooltip holds the whole.
    if (text.contains(QChar(0x2026)) &&
        !(group->toolTip().startsWith(text.left(4)) && group->toolTip().endsWith(text.right(4))))
      return group->objectName() + " \"" + text + "\" has the tooltip \"" + group->toolTip() + "\"";
    room = group->width();
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    // A filter box shows the start of its long masks (its list shows them whole).
    if (combo->objectName().endsWith("filter") || combo->objectName().endsWith("drive")) return {};
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    for (int i = 0; i < combo->count(); ++i)
      if (fm.horizontalAdvance(combo->itemText(i)) > need) {
        need = fm.horizontalAdvance(combo->itemText(i));
        text = combo->itemText(i);
      }
  } else {
    return {};
  }
  if (need <= room) return {};
  return QString("%1 \"%2\": needs %3, has %4").arg(w->objectName(), text).arg(need).arg(room);
}

// The lines of a list that show neither whole nor whole on hover (hover:
// false, every line must show whole), with the list's name.
QStringList CutLines(QListWidget* list, bool hover) {
  QStringList cut;
  const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    const QRect line = list->visualItemRect(item);
    if (!line.intersects(list->viewport()->rect())) continue;
    if (line.left() >= 0 && line.left() + list->fontMetrics().horizontalAdvance(item->text()) + margin <=
                                list->viewport()->width())
      continue;
    bool whole = false;
    if (hover) {
      const QPoint at = line.intersected(list->viewport()->rect()).center();
      QHelpEvent tip(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &tip);
      whole = QToolTip::text() == item->text().trimmed();
      QToolTip::hideText();
    }
    if (!whole) cut << QString("%1 line \"%2\" is cut").arg(list->objectName(), item->text());
  }
  return cut;
}

// A filter box shows the start of a long filter: its tooltip the whole.
QString CutFilter(QComboBox* box) {
  if (!box->objectName().endsWith("filter") || box->toolTip() == box->currentText()) return {};
  return box->objectName() + " \"" + box->currentText() + "\" has the tooltip \"" + box->toolTip() + "\"";
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    SetUpUiTestEnvironment(dir_.path());
    // Names longer than the file and directory lists are wide.
    QVERIFY(QDir(dir_.path()).mkdir("a_very_long_folder_name_for_the_lists"));
    for (const char* ext : {"gif", "fvo", "fs", "wav"})
      QVERIFY(QFile(dir_.path() + "/a_very_long_file_name_of_a_clip." + ext).open(QIODevice::WriteOnly));
  }

  void everyCaptionOfEveryTabFits() {
    auto w = OpenTopwin(dir_.path());
    QVERIFY(w);
    const QSize size = w->size();
    QStringList cut;
    for (int tab = 0; tab < w->maintab()->count(); ++tab) {
      w->maintab()->setCurrentIndex(tab);
      QTRY_VERIFY(w->currentTabForm() && w->currentTabForm()->parentWidget() == w->maintab()->widget(tab));
      TabForm* form = w->currentTabForm();
      QCOMPARE(w->size(), size);
      const QList<QTabWidget*> notebooks = form->findChildren<QTabWidget*>();
      int pages = 1;
      for (QTabWidget* n : notebooks) pages = std::max(pages, n->count());
      for (int page = 0; page < pages; ++page) {
        for (QTabWidget* n : notebooks)
          if (page < n->count()) n->setCurrentIndex(page);
        QApplication::processEvents();
        // FLIVO_LAYOUT_SHOTS=<dir>: a picture of every page to look at.
        if (const QString shots = qEnvironmentVariable("FLIVO_LAYOUT_SHOTS"); !shots.isEmpty())
          w->grab().save(QString("%1/tab%2-page%3.png").arg(shots).arg(tab).arg(page));
        for (QWidget* c : form->findChildren<QWidget*>()) {
          if (!c->isVisibleTo(w.get())) continue;
          const QString where = w->maintab()->tabText(tab) + ": ";
          QStringList texts{Cut(c)};
          if (auto* list = qobject_cast<QListWidget*>(c)) texts << CutLines(list, true);
          if (auto* box = qobject_cast<QComboBox*>(c)) texts << CutFilter(box);
          for (const QString& text : texts)
            if (!text.isEmpty() && !cut.contains(where + text)) cut << where + text;
          const QRect inWindow(c->mapTo(w.get(), QPoint(0, 0)), c->size());
          if (!w->rect().contains(inWindow))
            cut << where + c->objectName() + " " + c->metaObject()->className() + " reaches out of the window";
        }
      }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
  }

  // The file dialogs (with the longest filter), the message form and the
  // editors show their captions whole and lie on the screen and inside the
  // main window, in a short folder and in a 190-character one: a prompt
  // keeps its size there and shows the folder shortened in its middle, its
  // name box keeping its room.
  void dialogsStayInsideTheMainWindow() {
    auto w = OpenTopwin(dir_.path());
    QVERIFY(w);
    QString deep = dir_.path();
    while (deep.size() < 190) deep += "/a_rather_long_folder_name_" + QString::number(deep.size());
    deep.truncate(190);
    QVERIFY(QDir().mkpath(deep));
    QMap<QString, QSize> shortSizes;
    for (const QString& folder : {dir_.path(), deep}) {
      const bool isLong = folder == deep;
      QStringList faults;
      int checked = 0;
      QMap<QString, QSize> sizes;
      auto check = [&] {
        QTimer::singleShot(0, [&] {
          QWidget* dialog = QApplication::activeModalWidget();
          if (!dialog) return;
          ++checked;
          const QString name = dialog->metaObject()->className();
          if (const QString shots = qEnvironmentVariable("FLIVO_LAYOUT_SHOTS"); !shots.isEmpty())
            dialog->grab().save(QString("%1/dialog-%2%3.png").arg(shots, name, isLong ? "-long" : ""));
          for (QWidget* c : dialog->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(dialog)) continue;
            QStringList texts{Cut(c)};
            // The list editor's lines show whole with their switches.
            if (auto* list = qobject_cast<QListWidget*>(c)) texts << CutLines(list, c->objectName() != "lst");
            if (auto* box = qobject_cast<QComboBox*>(c)) texts << CutFilter(box);
            for (const QString& text : texts)
              if (!text.isEmpty()) faults << name + ": " + text;
          }
          const QRect frame = dialog->frameGeometry();
          if (!w->frameGeometry().contains(frame))
            faults << name + QString(" at %1,%2 %3x%4 leaves the main window").arg(frame.x()).arg(frame.y())
                                  .arg(frame.width()).arg(frame.height());
          if (!dialog->screen()->availableGeometry().contains(frame)) faults << name + " leaves the screen";
          if (auto* edit = dialog->findChild<QLineEdit*>("strtext"); edit && edit->width() < 200)
            faults << name + QString(": the name box is %1 pixels wide").arg(edit->width());
          sizes[name] = dialog->size();
          // The batch player closes itself after its last line.
          if (auto* d = qobject_cast<QDialog*>(dialog); d && name != "Tbatchform") d->reject();
        });
      };
      const std::string dir = folder.toStdString();
      const std::string start = dir + "/untitled.fvo";
      // A long file name in the long folder.
      const std::string file = isLong ? std::string(150, 'n') + ".fvo" : "untitled.fvo";
      OutputNameRequest out;
      out.caption = "Rename or Move a File";
      out.prompt = " Rename " + file + " to: ";
      out.filter = kFlivoFilter;
      out.initialName = start;
      check();
      w->AskOutputName(out);
      OpenRequest open;
      open.caption = "Use the palette from:";
      open.filter = kFlivoFilter;
      open.initialName = start;
      check();
      w->AskOpenNames(open);
      StringRequest prompt{"Make New Directory:", "Make in " + dir + ":", "&Make Dir.", 1096};
      std::string text;
      check();
      w->AskString(prompt, text);
      ListRequest list{" Select a recently used directory: ", "List of Recent Directories:", {start}, -1, 1100};
      check();
      w->ChooseFromList(list);
      int attributes = 0;
      check();
      w->AskAttributes(attributes);
      check();
      // In the long folder, a folder name of 120 characters without a break.
      const std::string summarised = isLong ? dir + "/" + std::string(120, 'x') : dir;
      w->ShowInfo("Directory summary on " + summarised + ":\n  Total files: 1,234\n  Total bytes: 1,234,567");
      check();
      w->ShowTextEditor({"flivoc clip.avi clip.fvo /N240000"});
      ListEditState listState;
      listState.fileName = dir + "/untitled.lst";
      listState.lines = {"anim03.gif /e1 /s1", "clip_of_the_show.avi /s12345 /e20"};
      check();
      w->ShowListEditor(listState);
      // The output dialog's question over an existing name: asked over the
      // dialog, which sits at the main window's corner.
      const std::string existing = dir + "/" + file;
      QVERIFY(QFile(QString::fromStdString(existing)).open(QIODevice::WriteOnly));
      out.initialName = existing;
      QTimer::singleShot(0, [&] {
        auto* outwin = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!outwin) return;
        check();
        if (auto* ok = outwin->findChild<QPushButton*>("outok")) ok->click();
        outwin->reject();
      });
      w->AskOutputName(out);
      QFile::remove(QString::fromStdString(existing));
      // The batch player, three quarters of the way down the main window.
      BatchPlayer player(w->workbench(), dir + "/batch.fbt", {"rem one", "rem two"});
      check();
      w->RunBatchWindow(player);
      QCOMPARE(checked, 10);
      if (isLong) {
        for (const char* same : {"Toutwin", "Topenform", "Tstrwin", "Tlistwin"})
          if (sizes[same] != shortSizes[same])
            faults << QString("%1 is %2x%3 in the long folder, %4x%5 in the short one").arg(same)
                          .arg(sizes[same].width()).arg(sizes[same].height())
                          .arg(shortSizes[same].width()).arg(shortSizes[same].height());
      }
      shortSizes = sizes;
      QVERIFY2(faults.isEmpty(), qPrintable(folder + ":\n" + faults.join("\n")));
    }
  }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
