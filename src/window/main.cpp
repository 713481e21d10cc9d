/*
 * Starts the Qt application and names it, then joins the dialogs and the main window to each other
 * before showing the window.
 */
#include <QApplication>

#include "window/frm_kurvo.h"
#include "window/qt_dialogs.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(kalvory::kApplicationTitle));
  kalvory::QtDialogs dialogs;
  kalvory::FrmKurvo window(dialogs);
  dialogs.SetWindow(&window);
  window.show();
  return QApplication::exec();
}
