// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "base/dialogs.h"

namespace kalvory {

// Passes everything on to the dialogs it wraps and counts the modal boxes it
// has shown, so that the window can tell whether a handler interrupted the
// user with a message.
class CountingDialogs : public Dialogs {
 public:
  explicit CountingDialogs(Dialogs& inner) : inner_(inner) {}

  uint64_t ModalCount() const { return modalCount_; }

  void ShowMessage(std::string_view text) override {
    ++modalCount_;
    inner_.ShowMessage(text);
  }
  bool AskOkCancel(std::string_view text) override {
    ++modalCount_;
    return inner_.AskOkCancel(text);
  }
  bool AskOkCancelDefaultCancel(std::string_view text) override {
    ++modalCount_;
    return inner_.AskOkCancelDefaultCancel(text);
  }
  std::optional<std::string> ChooseOpenFile(std::string_view title,
                                            std::string_view filter) override {
    ++modalCount_;
    return inner_.ChooseOpenFile(title, filter);
  }
  std::optional<std::string> ChooseSaveFile(std::string_view title,
                                            std::string_view filter) override {
    ++modalCount_;
    return inner_.ChooseSaveFile(title, filter);
  }
  std::string ClipboardText() override { return inner_.ClipboardText(); }
  void SetBusyPointer(bool busy) override { inner_.SetBusyPointer(busy); }

 private:
  Dialogs& inner_;
  uint64_t modalCount_ = 0;
};

}  // namespace kalvory
