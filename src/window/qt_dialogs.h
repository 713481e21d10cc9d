// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/dialogs.h"

namespace kalvory {

// The caption of the window and of every message box.
inline constexpr char kApplicationTitle[] = "Kalvory - pH Calibration Tool";

// The desktop's dialogs: modal message boxes with the application's title and
// no icon, Qt's file dialogs, the system clipboard, and the busy pointer over
// the window that SetWindow names (the dialogs are its children).
class QtDialogs : public Dialogs {
 public:
  QtDialogs() = default;

  // The window that owns the dialogs and shows the pointer. A pointer state
  // set before the window is known is applied when it is.
  void SetWindow(QWidget* window);

  void ShowMessage(std::string_view text) override;
  bool AskOkCancel(std::string_view text) override;
  bool AskOkCancelDefaultCancel(std::string_view text) override;
  std::optional<std::string> ChooseOpenFile(std::string_view title,
                                            std::string_view filter) override;
  std::optional<std::string> ChooseSaveFile(std::string_view title,
                                            std::string_view filter) override;
  std::string ClipboardText() override;
  void SetBusyPointer(bool busy) override;

 private:
  QWidget* Parent() const;
  std::optional<std::string> Chosen(const QString& path);
  void ApplyPointer();

  // Where the next file dialog opens: the folder of the last file chosen.
  QString folder_;
  QPointer<QWidget> window_;
  bool busy_ = false;
};

}  // namespace kalvory
