// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// The filter of the data-file dialogs: one entry, description and patterns.
inline constexpr std::string_view kDataFileFilter = "Data file txt,dat|*.txt;*.dat;";
inline constexpr std::string_view kDataFileDialogTitle = "Select a data file";

// What the core may ask of the user's desktop: messages, questions, file
// choices, the clipboard and the mouse pointer. The window supplies the real
// one; tests supply a scripted one.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal message with an OK button.
  virtual void ShowMessage(std::string_view text) = 0;
  // A modal question with OK and Cancel; true for OK.
  virtual bool AskOkCancel(std::string_view text) = 0;
  // The same question where going on is the risky answer: Cancel is
  // preselected, so that Enter does not agree by accident. Dialogs without
  // a preselection ask it as AskOkCancel.
  virtual bool AskOkCancelDefaultCancel(std::string_view text) { return AskOkCancel(text); }
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> ChooseOpenFile(std::string_view title,
                                                    std::string_view filter) = 0;
  virtual std::optional<std::string> ChooseSaveFile(std::string_view title,
                                                    std::string_view filter) = 0;
  // The clipboard's text; empty when it holds none.
  virtual std::string ClipboardText() = 0;
  virtual void SetBusyPointer(bool busy) = 0;
};

// Dialogs where there is nobody to ask: messages are dropped, questions are
// answered Cancel, nothing is chosen, the clipboard is empty. Code without a
// user derives from it and overrides what it does keep (such as messages).
class SilentDialogs : public Dialogs {
 public:
  void ShowMessage(std::string_view) override {}
  bool AskOkCancel(std::string_view) override { return false; }
  std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::string ClipboardText() override { return {}; }
  void SetBusyPointer(bool) override {}
};

}  // namespace kalvory
