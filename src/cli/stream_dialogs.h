#pragma once

#include <ostream>

#include "base/dialogs.h"

namespace kalvory {

// Dialogs without a desktop: every message becomes one line of a stream, and
// nothing can be asked or chosen.
class StreamDialogs : public Dialogs {
 public:
  explicit StreamDialogs(std::ostream& stream) : stream_(stream) {}

  void ShowMessage(std::string_view text) override { stream_ << text << '\n'; }
  bool AskOkCancel(std::string_view text) override {
    ShowMessage(text);
    return false;
  }
  std::optional<std::string> ChooseOpenFile(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::optional<std::string> ChooseSaveFile(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::string ClipboardText() override { return {}; }
  void SetBusyPointer(bool) override {}

 private:
  std::ostream& stream_;
};

}  // namespace kalvory
