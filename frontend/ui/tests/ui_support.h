// Shared set-up of the workbench's QTest programs: a private config and
// notify directory under a scratch folder, and a shown main window.
#pragma once
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "topwin.h"

// Points the settings and the tools' notify sockets into dir.
inline void SetUpUiTestEnvironment(const QString& dir) {
  qputenv("XDG_CONFIG_HOME", (dir + "/config").toUtf8());
  QDir().mkpath(dir + "/notify");
  QFile::setPermissions(dir + "/notify", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("FLIVO_NOTIFY_DIR", (dir + "/notify").toUtf8());
}

// A main window started in startDir, shown and exposed (null when it is not).
inline std::unique_ptr<Ttopwin> OpenTopwin(const QString& startDir) {
  StartInfo info;
  info.programDir = TOOL_DIR;
  info.startDir = startDir.toStdString();
  auto w = std::make_unique<Ttopwin>(info);
  w->show();
  if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
  return w;
}
