// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/entry_facts.h"

#include "history/entry_fields.h"

namespace kalvory {

// Only these exact spellings match. For any other option, TakeEntryFact changes nothing and
// returns none.
bool IsEntryFactOption(std::string_view option) {
  return option == "--operator" || option == "--note" || option == "--at";
}

std::optional<std::string> TakeEntryFact(EntryFacts& facts, std::string_view option,
                                         std::string_view value, const LocalToUtc& localToUtc,
                                         std::optional<UtcTime> now) {
  std::optional<std::string> error;
  if (option == "--operator") {
    error = CheckOperatorName(value);
    // The value is stored whether or not the check passed. Only the returned text tells the caller
    // that it was refused.
    facts.operatorName = value;
  } else if (option == "--note") {
    error = CheckFreeText("the note", value);
    facts.note = value;
  } else if (option == "--at") {
    // A caller without a local time zone takes only times that name their offset.
    const LocalToUtc noLocalTime = [](std::chrono::local_seconds) -> std::optional<UtcTime> {
      return std::nullopt;
    };
    const LocalToUtc& toUtc = localToUtc ? localToUtc : noLocalTime;
    // With a clock, ParseEntryTime also refuses a time more than a day after `now`. Without one,
    // ParseIsoTime reads the text alone and compares it with nothing.
    const TimeParse parse = now ? ParseEntryTime(value, toUtc, *now) : ParseIsoTime(value, toUtc);
    if (!parse.time) error = parse.error;
    // A refused time leaves `at` empty, which the struct reads as the moment of the command.
    facts.at = parse.time;
  }
  // For example, option "--note" and error "x" give "--note: x".
  if (error) return std::string(option) + ": " + *error;
  return std::nullopt;
}

}  // namespace kalvory
