// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/testing/scripted_dialogs.h"

namespace kalvory::testing {
namespace {

// Takes the front of the queue, or the fallback when the queue is empty, so each scripted value is
// used once, in the order the test pushed it.
template <typename T, typename Fallback>
T Next(std::deque<T>& queue, Fallback fallback) {
  if (queue.empty()) return fallback;
  T value = queue.front();
  queue.pop_front();
  return value;
}

}  // namespace

void ScriptedDialogs::ShowMessage(std::string_view text) {
  messages.emplace_back(text);
  // The callback runs after the text is appended, so inside it the message is already the last
  // entry of messages.
  if (onMessage) onMessage();
}

bool ScriptedDialogs::AskOkCancel(std::string_view text) {
  questions.emplace_back(text);
  return Next(answers, true);
}

bool ScriptedDialogs::AskOkCancelDefaultCancel(std::string_view text) {
  cancelPreselected.emplace_back(text);
  // The text goes to cancelPreselected first and then to questions through AskOkCancel, so both
  // lists grow and the answer comes from the shared answers queue.
  return AskOkCancel(text);
}

std::optional<std::string> ScriptedDialogs::ChooseOpenFile(std::string_view title,
                                                           std::string_view filter) {
  openRequests.push_back({std::string(title), std::string(filter)});
  return Next(openFiles, std::optional<std::string>());
}

std::optional<std::string> ScriptedDialogs::ChooseSaveFile(std::string_view title,
                                                           std::string_view filter) {
  saveRequests.push_back({std::string(title), std::string(filter)});
  return Next(saveFiles, std::optional<std::string>());
}

}  // namespace kalvory::testing
