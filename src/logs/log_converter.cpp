// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_converter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "logs/log_cells.h"

namespace kalvory {
namespace {

// Fields in ColumnChoices order: time, raw, temperature.
ColumnChoices ChoicesOf(const LogSettings& settings) {
  return {settings.timeColumn, settings.rawColumn, settings.temperatureColumn};
}

// Why the settings cannot be used; none when they can.
std::optional<std::string> SettingsProblem(const LogSettings& settings) {
  const char delimiter = DelimiterOf(settings);
  // The splitter treats these characters as quotes or line ends, so they cannot also separate
  // fields.
  if (delimiter == '"' || delimiter == '\n' || delimiter == '\r' || delimiter == '\0') {
    return "the delimiter cannot be a quote or a line break";
  }
  // With both set, a value such as "7,2" would be cut into two fields.
  if (settings.decimalComma && delimiter == ',') {
    return "decimal commas need a delimiter other than ',' (such as ';')";
  }
  // A format holding %s and anything else is refused; %s must be the whole format.
  if (settings.timeFormat != "%s" && settings.timeFormat.find("%s") != std::string::npos) {
    return "the time format %s (Unix seconds) stands alone, without other fields";
  }
  return std::nullopt;
}

}  // namespace

LogConverter::LogConverter(const LogSettings& settings, RowReader reader, RowSink& sink)
    : settings_(settings),
      reader_(std::move(reader)),
      sink_(sink),
      splitter_(DelimiterOf(settings)),
      stampFormat_(settings.timeFormat),
      placer_(settings.placement) {
  // Refused settings skip PrepareWindow, so a bad delimiter or format is the message reported.
  if (auto problem = SettingsProblem(settings_)) {
    Refuse(std::move(*problem));
    return;
  }
  PrepareWindow();
}

void LogConverter::Feed(std::string_view piece) {
  // Once refused, later input is dropped without being split.
  if (!refusal_) splitter_.Feed(piece, *this);
}

// Flushes the splitter, then refuses a log with no lines, or one whose lines were all skipped
// before a header expected by the settings.
void LogConverter::Finish() {
  if (refusal_) return;
  splitter_.Finish(*this);
  if (refusal_) return;
  const std::uint64_t lines = splitter_.LineCount();
  if (lines == 0) {
    Refuse("the log is empty");
  } else if (settings_.header && !headerSeen_) {
    Refuse("the log has " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
           ", all passed over by --skip-lines " + std::to_string(settings_.skipLines) +
           ": no header follows");
  }
}

void LogConverter::PrepareWindow() {
  // The `--to` end is parsed only when `--from` did not refuse, so a message always concerns the
  // first bad end.
  if (settings_.from) from_ = WindowEnd("--from", *settings_.from, false);
  if (!refusal_ && settings_.to) toBefore_ = WindowEnd("--to", *settings_.to, true);
  // `toBefore_` is exclusive, so the ends must differ, with `--from` earlier.
  if (from_ && toBefore_ && !(*from_ < *toBefore_)) Refuse("--from is not before --to");
}

std::optional<StampTime> LogConverter::WindowEnd(const std::string& option, const std::string& text,
                                               bool to) {
  // ISO 8601 is tried first; the log's own time format is the fallback.
  std::optional<WrittenStamp> written = ParseIso8601(text);
  if (!written && !settings_.timeFormat.empty()) written = stampFormat_.Parse(text);
  const std::string named = option + " " + QuoteCell(text);
  if (!written) {
    Refuse(named + " is not a time in ISO 8601 (2026-03-14T15:20)" +
           (settings_.timeFormat.empty() ? "" : " nor in the form " + settings_.timeFormat));
    return std::nullopt;
  }
  // Window ends use their own StampPlacer built from the same placement, separate from `placer_`,
  // which places the rows.
  StampPlacer placer(settings_.placement);
  const PlacedStamp placed = placer.Place(*written);
  switch (placed.problem) {
    case PlacementProblem::NoOffset:
      Refuse(named +
             " has no UTC offset; add one (2026-03-14T00:00Z, +01:00) or give --utc-offset or "
             "--time-zone");
      return std::nullopt;
    case PlacementProblem::Nonexistent:
      Refuse(named + " does not exist in " + settings_.placement.zone->name() +
             " (the clocks skip it)");
      return std::nullopt;
    case PlacementProblem::None:
      break;
  }
  // A date alone as the end keeps the whole day; a moment is kept itself.
  if (to) return placed.time + (written->dateOnly ? Microseconds{date::days{1}} : Microseconds{1});
  return placed.time;
}

// Keeps only the first refusal. Returns false so callers can return its result directly to signal
// a stop.
bool LogConverter::Refuse(std::string message) {
  if (!refusal_) refusal_ = std::move(message);
  return false;
}

bool LogConverter::BadRow(std::string message) {
  // In Stop mode any bad row refuses the whole log; otherwise it is counted, and only the first
  // kListedBadRows messages are kept.
  if (settings_.onBadRow == LogSettings::BadRows::Stop) return Refuse(std::move(message));
  ++summary_.badRows;
  if (summary_.firstBadRows.size() < kListedBadRows) {
    summary_.firstBadRows.push_back(std::move(message));
  }
  return true;
}

// Message prefix naming a cell, the column shown 1-based.
std::string LogConverter::CellAt(std::uint64_t number, size_t column) const {
  return "line " + std::to_string(number) + ", column " + std::to_string(column + 1) + ": ";
}

bool LogConverter::TakeColumns(const ColumnsFound& found) {
  if (!found.columns) return Refuse(found.error);
  columns_ = found.columns;
  return true;
}

bool LogConverter::Line(std::uint64_t number, std::string_view text,
                        std::span<const std::string_view> fields) {
  // Lines numbered up to `skipLines` are passed over, whatever they hold.
  if (number <= settings_.skipLines) return true;
  // The first line after the skipped ones is the header when one is expected; its field count
  // binds every row.
  if (settings_.header && !headerSeen_) {
    headerSeen_ = true;
    fieldCount_ = fields.size();
    return TakeColumns(FindColumns(ChoicesOf(settings_), fields));
  }
  ++summary_.rowsRead;
  // A blank line counts as read and as empty, but never as a bad row.
  if (TrimCell(text).empty()) {
    ++summary_.emptyLines;
    return true;
  }
  // Without a header, the first non-blank row fixes the field count and the columns by number.
  if (!columns_) {
    fieldCount_ = fields.size();
    if (!TakeColumns(NumberedColumns(ChoicesOf(settings_), fieldCount_))) return false;
  }
  return ReadRow(number, fields);
}

bool LogConverter::BadLine(std::uint64_t number, std::string reason) {
  // A broken line in the skipped part is ignored too.
  if (number <= settings_.skipLines) return true;
  if (settings_.header && !headerSeen_) {
    // A broken header refuses the log, as no columns can be found without it.
    return Refuse("line " + std::to_string(number) + " (the header): " + reason);
  }
  ++summary_.rowsRead;
  return BadRow("line " + std::to_string(number) + ": " + reason);
}

// Unlike BadLine, a broken line refuses whatever the bad-row setting.
void LogConverter::Broken(std::uint64_t number, std::string reason) {
  Refuse("line " + std::to_string(number) + ": " + reason);
}

bool LogConverter::ReadRow(std::uint64_t number, std::span<const std::string_view> fields) {
  // Every row must have as many fields as the header or the first row; a mismatch is a bad row.
  if (fields.size() != fieldCount_) {
    return BadRow("line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                  " fields; " + (settings_.header ? "the header has " : "the first row has ") +
                  std::to_string(fieldCount_));
  }
  const LogColumns& columns = *columns_;
  const std::string_view rawCell = TrimCell(fields[columns.raw]);
  // A row with an empty raw cell is counted as an event and never reaches the sink.
  if (rawCell.empty()) {
    ++summary_.events;
    return true;
  }

  const std::string_view timeCell = fields[columns.time];
  const std::optional<WrittenStamp> written = stampFormat_.Parse(timeCell);
  if (!written) {
    if (TrimCell(timeCell).empty()) return BadRow(CellAt(number, columns.time) + "no time stamp");
    return BadRow(CellAt(number, columns.time) + QuoteCell(timeCell) + " is not a time stamp " +
                  (settings_.timeFormat.empty()
                       ? "in ISO 8601 (2026-03-14T15:20:00+01:00); give the log's pattern with "
                         "--time-format"
                       : "in the form " + settings_.timeFormat));
  }
  const PlacedStamp placed = placer_.Place(*written);
  switch (placed.problem) {
    // A stamp without an offset refuses the whole log, while a nonexistent local time below only
    // makes a bad row.
    case PlacementProblem::NoOffset:
      return Refuse(CellAt(number, columns.time) + QuoteCell(timeCell) +
                    " has no UTC offset; say where the logger's clock was with --utc-offset or "
                    "--time-zone");
    case PlacementProblem::Nonexistent:
      return BadRow(CellAt(number, columns.time) + QuoteCell(timeCell) + " does not exist in " +
                    settings_.placement.zone->name() + " (the clocks skip it)");
    case PlacementProblem::None:
      break;
  }
  // `from_` is inclusive and `toBefore_` exclusive; rows outside are counted and dropped before
  // the raw value is read.
  if ((from_ && placed.time < *from_) || (toBefore_ && !(placed.time < *toBefore_))) {
    ++summary_.outsideWindow;
    return true;
  }

  const std::optional<double> raw = ReadLogNumber(rawCell, settings_.decimalComma);
  if (!raw) return BadRow(CellAt(number, columns.raw) + QuoteCell(rawCell) + " is not a number");
  std::optional<double> temperature;
  bool temperatureUnread = false;
  if (columns.temperature) {
    const std::string_view cell = TrimCell(fields[*columns.temperature]);
    if (!cell.empty()) {
      temperature = ReadLogNumber(cell, settings_.decimalComma);
      // A blank temperature cell stays empty; only a cell that fails to parse is marked unread.
      temperatureUnread = !temperature;
    }
  }

  // A temperature that cannot be read is a bad row only for a reader that
  // needs it; another keeps the row's good raw value, its temperature empty.
  RowReading reading = reader_(*raw, temperatureUnread ? std::optional(std::nan("")) : temperature);
  // An unread temperature reaches the reader as NaN. Only a reader that answers
  // kReasonTemperatureNotANumber makes the row bad; otherwise the row goes on with `temperature`
  // empty.
  if (temperatureUnread && reading.reading.reason == kReasonTemperatureNotANumber) {
    const std::string_view cell = TrimCell(fields[*columns.temperature]);
    return BadRow(CellAt(number, *columns.temperature) + QuoteCell(cell) + " is not a number");
  }
  // `row_` is one member reused for every row, filled afresh before each call to the sink.
  row_.line = number;
  row_.time = placed.time;
  row_.raw = *raw;
  row_.temperature = temperature;
  row_.reading = reading;
  sink_.Row(row_);

  // The summary counts only rows handed to the sink, after the sink has taken them.
  ConversionSummary& s = summary_;
  if (row_.reading.reading.temperatureDiffers) ++s.temperatureDiffers;
  if (row_.reading.reading.temperatureUnknown) ++s.temperatureUnknown;
  if (const std::optional<double> ph = row_.reading.reading.ph) {
    ++s.converted;
    // Running extremes over converted rows only; rows without a pH add to `unreadable` instead.
    s.phLowest = s.phLowest ? std::min(*s.phLowest, *ph) : *ph;
    s.phHighest = s.phHighest ? std::max(*s.phHighest, *ph) : *ph;
    s.phMedian.Add(*ph);
  } else {
    ++s.unreadable;
  }
  // The earliest and latest moments cover every row sent to the sink, with or without a pH.
  s.earliest = s.earliest ? std::min(*s.earliest, placed.time) : placed.time;
  s.latest = s.latest ? std::max(*s.latest, placed.time) : placed.time;
  return true;
}

}  // namespace kalvory
