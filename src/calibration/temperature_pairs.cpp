// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/temperature_pairs.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"
#include "base/text.h"

namespace kalvory {
namespace {

// Commas count as separators alongside blanks, so "1.2,25" and "1.2 25" both give two fields; line
// ends are left to Feed.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\v' || c == '\f';
}

// The line's fields, at most `kept` of them; `count` all of them.
struct Fields {
  // Only the first two fields are kept, since a valid line has no more; count still counts all so
  // the message can report how many were found.
  std::array<std::string_view, 2> kept;
  size_t count = 0;
};

Fields Split(std::string_view line) {
  Fields fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSeparator(line[at])) ++at;
    if (at == line.size()) break;
    size_t end = at;
    while (end < line.size() && !IsSeparator(line[end])) ++end;
    // Fields beyond the first two are counted but not stored.
    if (fields.count < fields.kept.size()) fields.kept[fields.count] = line.substr(at, end - at);
    ++fields.count;
    at = end;
  }
  return fields;
}

// A field as the message shows it: cut when long, so that one line of
// garbage does not flood the terminal.
std::string Shown(std::string_view field) {
  constexpr size_t kShown = 40;
  if (field.size() <= kShown) return Quoted(field, '\'');
  return Quoted(std::string(field.substr(0, kShown)) + "...", '\'');
}

}  // namespace

void TemperaturePairReader::Complete(std::string_view line, std::vector<TemperaturePair>& pairs) {
  ++lines_;
  // overlong_ is set by Feed when a line had to be cut while it was being collected; checking it
  // here reports that cut line instead of parsing its prefix, and resetting it readies the next
  // line.
  if (overlong_ || line.size() > kMaxPairLineLength) {
    overlong_ = false;
    pairs.push_back(
        {.line = lines_,
         .error = "the line is longer than " + std::to_string(kMaxPairLineLength) + " characters"});
    return;
  }
  const Fields fields = Split(line);
  // Blank or separator-only lines give no pair, though lines_ still counts them so later line
  // numbers match the input.
  if (fields.count == 0) return;  // an empty line
  TemperaturePair pair{.line = lines_};
  if (fields.count != 2) {
    pair.error = "expected a raw value and a temperature, found " + std::to_string(fields.count) +
                 (fields.count == 1 ? " value" : " values");
    pairs.push_back(std::move(pair));
    return;
  }
  const std::optional<double> raw = ParseDecimal(fields.kept[0]);
  const std::optional<double> temperature = ParseDecimal(fields.kept[1]);
  if (!raw) {
    pair.error = Shown(fields.kept[0]) + " is not a number";
  } else if (!temperature) {
    pair.error = Shown(fields.kept[1]) + " is not a number";
  } else {
    pair.raw = *raw;
    pair.temperature = *temperature;
    // rawText keeps the raw value as written, alongside its parsed number.
    pair.rawText = fields.kept[0];
  }
  pairs.push_back(std::move(pair));
}

void TemperaturePairReader::Feed(std::string_view chunk, std::vector<TemperaturePair>& pairs) {
  size_t at = 0;
  while (at < chunk.size()) {
    const char c = chunk[at];
    if (c == '\n' || c == '\r') {
      // An LF right after a CR ends the line the CR ended already.
      if (!(c == '\n' && afterCr_)) {
        Complete(partial_, pairs);
        partial_.clear();
      }
      afterCr_ = c == '\r';
      ++at;
      continue;
    }
    afterCr_ = false;
    size_t end = at;
    while (end < chunk.size() && chunk[end] != '\n' && chunk[end] != '\r') ++end;
    const std::string_view piece = chunk.substr(at, end - at);
    // A line that starts and ends inside this chunk, with nothing carried over, is passed on
    // directly.
    if (end < chunk.size() && partial_.empty() && !overlong_) {
      Complete(piece, pairs);  // a whole line within the chunk: no copy
      afterCr_ = chunk[end] == '\r';
      at = end + 1;
      continue;
    }
    // partial_ grows to at most kMaxPairLineLength + 1 characters, one more than allowed, enough
    // for Complete to see the line is too long without holding all of it; once full, room is 0.
    const size_t room = kMaxPairLineLength + 1 - std::min(partial_.size(), kMaxPairLineLength + 1);
    if (piece.size() > room) overlong_ = true;
    partial_.append(piece.substr(0, room));
    // at stops on the line end, if any, so the next pass of the loop completes the line.
    at = end;
  }
}

void TemperaturePairReader::Finish(std::vector<TemperaturePair>& pairs) {
  // A last line without a terminating newline is completed here; an overlong one is reported even
  // when nothing was kept.
  if (!partial_.empty() || overlong_) Complete(partial_, pairs);
  partial_.clear();
  overlong_ = false;
}

// One chunk holding the whole text, then Finish for a last line without a newline.
std::vector<TemperaturePair> ReadTemperaturePairs(std::string_view text) {
  TemperaturePairReader reader;
  std::vector<TemperaturePair> pairs;
  reader.Feed(text, pairs);
  reader.Finish(pairs);
  return pairs;
}

}  // namespace kalvory
