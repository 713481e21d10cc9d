// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_preview.h"

#include <array>
#include <utility>

#include "base/numbers.h"
#include "calibration/reading_text.h"
#include "logs/csv_lines.h"
#include "logs/log_cells.h"
#include "logs/log_converter.h"
#include "logs/time_stamp.h"

namespace kalvory {
namespace {

// The lines of a log's start, split.
class LineCollector : public CsvLineSink {
 public:
  // maxLines_ caps how many lines are kept, bad lines included.
  explicit LineCollector(size_t maxLines) : maxLines_(maxLines) {}

  // Fields are copied into owned strings so the lines outlive the splitter's text. Returns whether
  // there is room for another line: with maxLines 3, the third line returns false.
  bool Line(std::uint64_t number, std::string_view,
            std::span<const std::string_view> fields) override {
    LogPreview::Line line{number, {}};
    for (const std::string_view field : fields) line.fields.emplace_back(field);
    lines.push_back(std::move(line));
    return lines.size() < maxLines_;
  }
  // A bad line counts toward the cap like a good one, as a single field holding the reason in
  // parentheses.
  bool BadLine(std::uint64_t number, std::string reason) override {
    // Shown as the reason in place of the fields.
    lines.push_back({number, {"(" + reason + ")"}});
    return lines.size() < maxLines_;
  }
  // Broken is ignored: the preview shows what could be split.
  void Broken(std::uint64_t, std::string) override {}

  std::vector<LogPreview::Line> lines;

 private:
  size_t maxLines_;
};

// The zero case returns before feeding because Line pushes before it checks the cap, so one line
// would be kept even with maxLines 0.
std::vector<LogPreview::Line> SplitLines(std::string_view text, char delimiter, size_t maxLines) {
  LineCollector collector(maxLines);
  if (maxLines == 0) return {};
  CsvLineSplitter splitter(delimiter);
  splitter.Feed(text, collector);
  splitter.Finish(collector);
  return std::move(collector.lines);
}

// The head without a line cut by its end.
std::string_view WholeLines(std::string_view head, bool whole) {
  // A cut head ends after its last newline: "a\nb" gives "a\n", and a head with no newline gives
  // an empty view.
  if (whole) return head;
  const size_t end = head.rfind('\n');
  return end == std::string_view::npos ? std::string_view() : head.substr(0, end + 1);
}

class FirstRows : public RowSink {
 public:
  explicit FirstRows(size_t most) : most_(most) {}
  // Rows past most_ are dropped here, while the converter still goes on reading the text.
  void Row(const ConvertedRow& row) override {
    if (rows.size() < most_) rows.push_back(row);
  }
  std::vector<ConvertedRow> rows;

 private:
  size_t most_;
};

// The views point into `fields`, so they are valid only while that vector lives unchanged.
std::vector<std::string_view> Views(const std::vector<std::string>& fields) {
  return {fields.begin(), fields.end()};
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `word` starts in `text`, letter case ignored.
size_t FindIgnoringCase(std::string_view text, std::string_view word) {
  // Plain scan with ASCII case folding only; an empty word matches at 0, and a word longer than
  // the text gives npos.
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    bool same = true;
    for (size_t k = 0; k < word.size() && same; ++k) {
      same = LowerAscii(text[at + k]) == LowerAscii(word[k]);
    }
    if (same) return at;
  }
  return std::string_view::npos;
}

// "GMT-05:00", "UTC+1", "UTC+0530", "(UTC)" in a column's name.
std::optional<std::chrono::minutes> OffsetInName(std::string_view name) {
  // GMT is tried before UTC; when an offset after one fails to parse, the other is still tried.
  // "Date (GMT+1)" gives "+1", padded to "+01", which the tests expect to read as 60 minutes.
  for (const std::string_view zone : {"GMT", "UTC"}) {
    size_t at = FindIgnoringCase(name, zone);
    if (at == std::string_view::npos) continue;
    at += zone.size();
    while (at < name.size() && name[at] == ' ') ++at;
    // A zone name with no sign after it, as in "(UTC)", means UTC itself: zero minutes.
    if (at == name.size() || (name[at] != '+' && name[at] != '-')) return std::chrono::minutes{0};
    size_t end = at + 1;
    while (end < name.size() && ((name[end] >= '0' && name[end] <= '9') || name[end] == ':')) ++end;
    std::string offset(name.substr(at, end - at));
    // A single digit of hours, as some loggers write it.
    if (offset.size() == 2 || (offset.size() > 2 && offset[2] == ':')) offset.insert(1, "0");
    if (auto minutes = ParseUtcOffset(offset)) return minutes;
  }
  return std::nullopt;
}

// Month-first slash formats come before day-first ones, so a stamp such as 03/12/2026 reads month
// first; the day-first form is chosen only when a stamp like 13/12/2026 rules month-first out.
constexpr std::array<std::string_view, 12> kTimeFormats = {
    "",  // ISO 8601
    "%m/%d/%y %H:%M",
    "%m/%d/%y %H:%M:%S",
    "%m/%d/%y %I:%M:%S %p",
    "%m/%d/%Y %H:%M",
    "%m/%d/%Y %H:%M:%S",
    "%m/%d/%Y %I:%M:%S %p",
    "%d.%m.%Y %H:%M",
    "%d.%m.%Y %H:%M:%S",
    "%d/%m/%Y %H:%M",
    "%d/%m/%Y %H:%M:%S",
    "%s",
};

// How many rows' time cells the suggestion reads.
constexpr size_t kSampledRows = 20;
// How many lines before the header it looks through.
constexpr size_t kMostInstrumentLines = 20;

}  // namespace

// The span views a namespace-level constant array, so it stays valid for the whole run.
std::span<const std::string_view> CommonTimeFormats() {
  return kTimeFormats;
}

LogPreview PreviewLog(std::string_view head, bool whole, const LogSettings& settings,
                      const RowReader& reader, size_t maxLines, size_t maxRows) {
  LogPreview preview;
  // Both the split lines and the conversion use only whole lines, so a line cut by the head's end
  // is neither shown nor converted.
  const std::string_view text = WholeLines(head, whole);
  preview.lines = SplitLines(text, DelimiterOf(settings), maxLines);

  // The header or first row is looked for beyond the lines shown.
  const std::vector<LogPreview::Line> leading =
      SplitLines(text, DelimiterOf(settings), settings.skipLines + kMostInstrumentLines + 1);
  for (const LogPreview::Line& line : leading) {
    if (line.number <= settings.skipLines) continue;
    // With a header, the first line after those skipped supplies the names and is matched against
    // the three column choices.
    if (settings.header) {
      for (const std::string& field : line.fields)
        preview.columnNames.emplace_back(TrimCell(field));
      const std::vector<std::string_view> names = Views(line.fields);
      preview.columns =
          FindColumns({settings.timeColumn, settings.rawColumn, settings.temperatureColumn}, names);
      break;
    }
    // Without a header, a blank line (one field, empty once trimmed) is passed over; the first
    // other line sets how many columns there are, each with an empty name.
    if (line.fields.size() == 1 && TrimCell(line.fields[0]).empty()) continue;
    preview.columnNames.assign(line.fields.size(), std::string());
    preview.columns = NumberedColumns(
        {settings.timeColumn, settings.rawColumn, settings.temperatureColumn}, line.fields.size());
    break;
  }

  FirstRows rows(maxRows);
  LogConverter converter(settings, reader, rows);
  converter.Feed(text);
  // Finish is called only for a whole log; that is how refusals which only the log's end can give
  // are kept out of a head's preview.
  if (whole) converter.Finish();
  preview.rows = std::move(rows.rows);
  preview.refusal = converter.Refusal();
  return preview;
}

ConvertedRowTexts RowTexts(const ConvertedRow& row) {
  ConvertedRowTexts texts;
  texts.line = std::to_string(row.line);
  AppendUtcIso8601(row.time, texts.time);
  texts.raw = ShortestText(row.raw);
  if (row.temperature) texts.temperature = ShortestText(*row.temperature);
  // The row's own temperature outside the calibration's is the reading's
  // flag, said once.
  PhReading read = row.reading.reading;
  read.temperatureExtrapolated =
      read.temperatureExtrapolated || row.reading.temperatureExtrapolated;
  // The raw value's shortest text goes to FormatReading, so the window shows the raw value as the
  // CSV writes it.
  ReadingTexts reading = FormatReading(texts.raw, read);
  texts.ph = std::move(reading.ph);
  texts.u95 = std::move(reading.u95);
  texts.flags = std::move(reading.flags);
  return texts;
}

std::string ColumnChoice(const std::vector<std::string>& header, size_t index) {
  // at() throws std::out_of_range for an index past the header.
  const std::string_view name = TrimCell(header.at(index));
  size_t named = 0;
  // The count includes the column itself, so a unique name gives 1.
  for (const std::string& other : header) named += TrimCell(other) == name ? 1 : 0;
  // FindColumns takes a name that names one column as that column before it
  // reads a choice as a number.
  if (named == 1 && !name.empty()) return std::string(name);
  // Numbers are 1-based: index 2 gives "3".
  return std::to_string(index + 1);
}

LogSettings SuggestLogSettings(std::string_view head) {
  LogSettings settings;
  // A head with no newline at all is used as it is rather than cut to nothing: "a,b" stays "a,b".
  const std::string_view text = WholeLines(head, false).empty() ? head : WholeLines(head, false);
  std::optional<std::pair<char, std::uint64_t>> best;
  // For each delimiter, the first of up to 21 lines with at least two fields whose columns
  // FindColumns finds by name is its candidate header.
  for (const char delimiter : {',', ';', '\t'}) {
    for (const LogPreview::Line& line : SplitLines(text, delimiter, kMostInstrumentLines + 1)) {
      if (line.fields.size() < 2) continue;
      if (!FindColumns({}, Views(line.fields)).columns) continue;
      if (!best || line.number - 1 < best->second) best = std::pair{delimiter, line.number - 1};
      break;
    }
  }
  if (!best) return settings;
  settings.delimiter = best->first;
  settings.skipLines = best->second;

  const std::vector<LogPreview::Line> lines =
      SplitLines(text, best->first, settings.skipLines + 1 + kSampledRows);
  const LogPreview::Line& header = lines[settings.skipLines];
  // These columns were found for this same line in the loop above, so the optional holds a value.
  const LogColumns columns = *FindColumns({}, Views(header.fields)).columns;
  std::vector<std::string> times;
  bool commas = false;
  bool points = false;
  for (size_t k = settings.skipLines + 1; k < lines.size(); ++k) {
    const std::vector<std::string>& fields = lines[k].fields;
    // Rows of another width are left out of the sample, since their cells may not line up with the
    // header's columns.
    if (fields.size() != header.fields.size()) continue;
    const std::string_view raw = TrimCell(fields[columns.raw]);
    // Rows with an empty raw cell, such as a logger's event rows, give neither a number's
    // separator nor a time.
    if (raw.empty()) continue;
    commas = commas || raw.find(',') != std::string_view::npos;
    points = points || raw.find('.') != std::string_view::npos;
    times.push_back(fields[columns.time]);
  }
  // "1,7" under semicolons with no point anywhere gives decimal commas; a comma delimiter never
  // does, since commas then separate cells.
  settings.decimalComma = best->first != ',' && commas && !points;

  // With no sampled times the time format is left as LogSettings has it.
  for (const std::string_view format : kTimeFormats) {
    if (times.empty()) break;
    StampFormat stamps{std::string(format)};
    bool all = true;
    // One failing stamp rules the format out; the && skips parsing the rest.
    for (const std::string& time : times) all = all && stamps.Parse(time).has_value();
    if (all) {
      settings.timeFormat = format;
      break;
    }
  }
  // The offset is read from the time column's name; none found leaves it unset.
  settings.placement.utcOffset = OffsetInName(header.fields[columns.time]);
  return settings;
}

std::string InWindowWords(std::string message) {
  // Longest first, so that "--time" does not take "--time-format" apart.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kWords = {{
      {"--utc-offset or --time-zone", "the UTC offset or time zone"},
      {"with --time-format", "as the time format"},
      {"passed over by --skip-lines", "passed over by skipping"},
      {"pass over them with --skip-lines", "skip them with Lines to skip"},
      {"--time NAME or NUMBER", "the Time drop-down"},
      {"--raw NAME or NUMBER", "the Raw value drop-down"},
      {"--temperature NAME or NUMBER", "the Temperature drop-down"},
      {"--temperature", "the Temperature drop-down"},
      {"--time-format", "the time format"},
      {"--time", "the Time drop-down"},
      {"--raw", "the Raw value drop-down"},
  }};
  for (const auto& [option, words] : kWords) {
    // The search resumes after the inserted words, so those words are not searched again.
    for (size_t at = message.find(option); at != std::string::npos;
         at = message.find(option, at + words.size())) {
      message.replace(at, option.size(), words);
    }
  }
  return message;
}

}  // namespace kalvory
