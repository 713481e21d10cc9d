// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "data/parser.h"
#include "plot/plot.h"

namespace kalvory {

// Dialogs without a desktop: every message becomes one line of a stream, and
// nothing can be asked or chosen. The window shows some messages more than
// once for one table (each step that reads it says so); a line is printed
// once. Messages are held until PrintMessages, so that refusals of a table
// that was fitted after all can be left out.
class StreamDialogs : public SilentDialogs {
 public:
  explicit StreamDialogs(std::ostream& stream) : stream_(stream) {}

  void ShowMessage(std::string_view text) override {
    if (std::find(messages_.begin(), messages_.end(), text) == messages_.end()) {
      messages_.emplace_back(text);
    }
  }
  bool AskOkCancel(std::string_view text) override {
    ShowMessage(text);
    return false;
  }

  // Prints the messages held, each once and in order, and flushes the stream.
  // With `fitted`, the messages that refuse the data are left out: they came
  // from a step that skipped lines the fit did not need. Each line names the
  // table it is about, unless the message names it already, so that a line in
  // the log of a batch of runs says which table was refused. Returns the
  // messages printed, as they were shown.
  std::vector<std::string> PrintMessages(bool fitted, std::string_view table) {
    std::vector<std::string> printed;
    for (std::string& message : messages_) {
      if (fitted && (message == kNoSignificantDataMessage || message == kNoValidDataMessage)) {
        continue;
      }
      if (message.find(table) == std::string::npos) stream_ << table << ": ";
      stream_ << message << '\n';
      printed.push_back(std::move(message));
    }
    messages_.clear();
    stream_.flush();
    return printed;
  }

 private:
  std::ostream& stream_;
  std::vector<std::string> messages_;
};

}  // namespace kalvory
