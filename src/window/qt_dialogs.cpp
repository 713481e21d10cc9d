// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include "window/file_filter.h"

namespace kalvory {
namespace {

// The length is passed because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A modal message box with the application's title and no icon; true when the
// user chose OK.
bool RunMessageBox(QWidget* parent, std::string_view text, QMessageBox::StandardButtons buttons,
                   QMessageBox::StandardButton preselected = QMessageBox::Ok) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), ToQString(text),
                  buttons, parent);
  // Plain text, so markup characters in a message are shown as written.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(preselected);
  // Escape closes the box as Cancel only when it has one; any button other than OK makes the
  // result false.
  if (buttons.testFlag(QMessageBox::Cancel)) box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

void QtDialogs::SetWindow(QWidget* window) {
  window_ = window;
  ApplyPointer();
}

QWidget* QtDialogs::Parent() const {
  // window_ is a QPointer, so once the window is destroyed the dialogs fall back to whichever
  // window is active, which may be none.
  if (window_) return window_;
  return QApplication::activeWindow();
}

void QtDialogs::ShowMessage(std::string_view text) {
  RunMessageBox(Parent(), text, QMessageBox::Ok);
}

bool QtDialogs::AskOkCancel(std::string_view text) {
  return RunMessageBox(Parent(), text, QMessageBox::Ok | QMessageBox::Cancel);
}

bool QtDialogs::AskOkCancelDefaultCancel(std::string_view text) {
  return RunMessageBox(Parent(), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
}

std::optional<std::string> QtDialogs::ChooseOpenFile(std::string_view title,
                                                     std::string_view filter) {
  // The dialog opens in the folder of the last file chosen from either the open or the save
  // dialog.
  return Chosen(QFileDialog::getOpenFileName(Parent(), ToQString(title), folder_,
                                             QString::fromStdString(ToQtFileFilter(filter))));
}

std::optional<std::string> QtDialogs::ChooseSaveFile(std::string_view title,
                                                     std::string_view filter) {
  // The caller decides about an existing file; no default suffix is added.
  return Chosen(QFileDialog::getSaveFileName(Parent(), ToQString(title), folder_,
                                             QString::fromStdString(ToQtFileFilter(filter)),
                                             nullptr, QFileDialog::DontConfirmOverwrite));
}

std::optional<std::string> QtDialogs::Chosen(const QString& path) {
  // The dialogs return an empty path when the user cancels; the remembered folder then stays as it
  // was.
  if (path.isEmpty()) return std::nullopt;
  folder_ = QFileInfo(path).absolutePath();
  return path.toStdString();
}

std::string QtDialogs::ClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  // Without a clipboard the text is empty.
  return clipboard ? clipboard->text().toStdString() : std::string();
}

void QtDialogs::SetBusyPointer(bool busy) {
  // The state is kept so that SetWindow can apply it to a window named later.
  busy_ = busy;
  ApplyPointer();
}

void QtDialogs::ApplyPointer() {
  // With no window yet, the state waits in busy_.
  if (!window_) return;
  // The pointer of the window only: message boxes keep the normal pointer.
  if (busy_) {
    window_->setCursor(Qt::WaitCursor);
  } else {
    window_->unsetCursor();
  }
}

}  // namespace kalvory
