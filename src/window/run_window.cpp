// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/run_window.h"

#include <QApplication>
#include <utility>

#include "window/frm_kurvo.h"
#include "window/qt_dialogs.h"

namespace kalvory {

// QApplication must exist before any widget; the dialogs get the window only once it is built, and
// the file opens after show, so it loads into a visible window. exec's result is the exit code.
int RunWindow(int argc, char* argv[], const std::string& file, std::function<ReportDate()> clock) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  QtDialogs dialogs;
  FrmKurvo window(dialogs, std::move(clock));
  dialogs.SetWindow(&window);
  window.show();
  if (!file.empty()) window.OpenDataFile(file);
  return QApplication::exec();
}

}  // namespace kalvory
