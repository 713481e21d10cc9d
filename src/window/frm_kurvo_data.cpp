// SPDX-License-Identifier: GPL-3.0-or-later
// The data table of the calibration window: loading it from a file, the
// clipboard or the box, and the validation when the focus leaves the box.
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWindow>
#include <algorithm>

#include "base/text.h"
#include "data/data_file.h"
#include "data/table_loader.h"
#include "data/validation.h"
#include "window/counting_dialogs.h"
#include "window/frm_kurvo.h"
#include "window/info_box.h"

namespace kalvory {
namespace {

constexpr std::string_view kNothingToPasteMessage = "There are no data to paste";
constexpr std::string_view kOverwriteQuestion = "OK to overwrite current data?";
// A clipboard text shorter than this is not worth pasting.
constexpr size_t kMinPasteCharacters = 10;

// Clears a flag when the scope ends, however it ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void FrmKurvo::LoadDataTable() {
  InfoBox box(*this);
  if (FromClipboard || FromTextBox) {
    const std::string text = FromClipboard ? dialogs_->ClipboardText() : InfoText();
    FromClipboard = false;
    FromTextBox = false;
    LoadTable(text, state_, box, *dialogs_);
    return;
  }
  const std::optional<std::string> path =
      dialogs_->ChooseOpenFile(kDataFileDialogTitle, kDataFileFilter);
  if (path) LoadTableFile(*path, state_, box, *dialogs_);
}

void FrmKurvo::OpenDataFile(const std::string& path) {
  InfoBox box(*this);
  LoadTableFile(path, state_, box, *dialogs_);
}

void FrmKurvo::mnuFileOpen_Click() {
  LoadDataTable();
}

void FrmKurvo::mnuPaste_Click() {
  if (CharacterCount(dialogs_->ClipboardText()) < kMinPasteCharacters) {
    dialogs_->ShowMessage(kNothingToPasteMessage);
    return;
  }
  if (const auto tooLong = ClipboardTableTooLong(dialogs_->ClipboardText().size())) {
    dialogs_->ShowMessage(*tooLong);
    return;
  }
  if (!InfoText().empty() && !dialogs_->AskOkCancel(kOverwriteQuestion)) return;
  FromClipboard = true;
  LoadDataTable();
}

void FrmKurvo::txtInfo_Validate() {
  if (validating_) return;
  FlagScope running(validating_);
  InfoBox box(*this);
  ValidateDataBox(box, LastValidData, state_, *dialogs_);
}

bool FrmKurvo::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusOut:
      if (watched == txtInfo_ && !closing_) {
        // A message box or a menu taking the focus for a moment, or another
        // application becoming active, does not leave the box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
          txtInfo_Validate();
        }
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::Shortcut:
      if (ValidateBeforeFocusMove(watched, event)) return true;
      break;
    case QEvent::KeyPress:
      if (std::find(txtGuess_.begin(), txtGuess_.end(), qobject_cast<QLineEdit*>(watched)) !=
              txtGuess_.end() &&
          txtGuess_KeyPress(static_cast<QKeyEvent*>(event)->key())) {
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// A press reaches the window's QWindow before Qt moves the focus to the
// control under the pointer, and an access key reaches its button before the
// button takes the focus. Validating there lets the validation finish before
// the control's own handling starts. The FocusOut that follows runs the
// validation again, which then changes nothing.
bool FrmKurvo::ValidateBeforeFocusMove(QObject* watched, QEvent* event) {
  if (closing_ || validating_ || focusWidget() != txtInfo_) return false;

  QWidget* target = nullptr;
  if (event->type() == QEvent::MouseButtonPress) {
    if (watched != windowHandle()) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton) return false;
    // The control that the press gives the focus to, as Qt chooses it.
    for (QWidget* w = childAt(press->position().toPoint()); w != nullptr && w != this;
         w = w->parentWidget()) {
      if (w == txtInfo_ || txtInfo_->isAncestorOf(w) || qobject_cast<QMenuBar*>(w)) return false;
      if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
        target = w;
        break;
      }
    }
  } else {
    // Access keys of buttons; menu shortcuts leave the focus in the box.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || button->window() != this) return false;
    target = button;
  }
  if (target == nullptr) return false;

  const uint64_t before = dialogs_->ModalCount();
  txtInfo_Validate();
  if (event->type() != QEvent::MouseButtonPress || dialogs_->ModalCount() == before) return false;

  // A message box came up between the press and its release, and the release
  // went to the box: the button would stay down and never click. Give the
  // click to the button here instead, and drop the press.
  auto* button = qobject_cast<QAbstractButton*>(target);
  if (button == nullptr) return false;
  if (button->isEnabled() && button->isVisible()) {
    button->setFocus(Qt::MouseFocusReason);
    button->click();
  }
  return true;
}

}  // namespace kalvory
