// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"

namespace kalvory::testing {

// A Dialogs for tests: records every message and question, answers questions
// and file dialogs from queues (OK and "cancelled" when a queue is empty), and
// holds the clipboard text. After recording a message it calls onMessage, so
// that a test can see what else held at that moment.
class ScriptedDialogs : public Dialogs {
 public:
  struct FileRequest {
    std::string title;
    std::string filter;
  };

  void ShowMessage(std::string_view text) override;
  bool AskOkCancel(std::string_view text) override;
  // Recorded in `questions` too, and answered from the same queue.
  bool AskOkCancelDefaultCancel(std::string_view text) override;
  std::optional<std::string> ChooseOpenFile(std::string_view title,
                                            std::string_view filter) override;
  std::optional<std::string> ChooseSaveFile(std::string_view title,
                                            std::string_view filter) override;
  std::string ClipboardText() override { return clipboard; }
  void SetBusyPointer(bool isBusy) override { busy = isBusy; }

  // Script.
  std::deque<bool> answers;                          // for AskOkCancel
  std::deque<std::optional<std::string>> openFiles;  // nullopt: cancelled
  std::deque<std::optional<std::string>> saveFiles;
  std::string clipboard;
  std::function<void()> onMessage;

  // Record.
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::vector<std::string> cancelPreselected;  // the questions asked with Cancel preselected
  std::vector<FileRequest> openRequests;
  std::vector<FileRequest> saveRequests;
  bool busy = false;
};

}  // namespace kalvory::testing
