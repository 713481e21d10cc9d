// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests run on Qt's offscreen platform unless a platform is
// chosen, so that they need no display, also when CTest lists the cases.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt wants a private runtime folder; make one for the run when none is set.
  std::unique_ptr<QTemporaryDir> runtimeDir;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    runtimeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kalvory-runtime-XXXXXX");
    if (runtimeDir->isValid()) {
      QFile::setPermissions(runtimeDir->path(),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
  }
  // The windows' settings go to a folder of the run, never the user's.
  const QTemporaryDir settingsDir(QDir::tempPath() + "/kalvory-settings-XXXXXX");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  // Regional formats are pinned; a test that needs another sets its own.
  QLocale::setDefault(QLocale::c());
  return RUN_ALL_TESTS();
}
