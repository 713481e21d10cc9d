// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logs/conversion_summary.h"
#include "logs/converted_row.h"
#include "logs/csv_lines.h"
#include "logs/log_columns.h"
#include "logs/log_settings.h"
#include "logs/time_stamp.h"

namespace kalvory {

// Converts a logger file to pH as it arrives, in pieces of any size; rows go
// to the sink in the order of the log, the same however the text is cut.
// Nothing of the log is held but a line cut by a piece's end.
//
// For each line:
//  1. the first settings.skipLines lines are passed over unread;
//  2. the header (unless settings.header is false) names the columns
//     (FindColumns); without one the first row's fields are numbered;
//  3. an empty line, and a row whose raw cell is empty (a logger's event),
//     is skipped and counted;
//  4. a row with another number of fields than the header, a time or raw
//     cell that cannot be read, or a temperature cell that cannot be read
//     when the reader needs the temperature, is a bad row: it stops the
//     conversion, or under BadRows::Skip is counted and passed over (with a
//     reader that does not need it, the row is kept, its temperature empty);
//  5. a row outside --from/--to is skipped and counted;
//  6. the reader reads the raw value at the row's temperature, and the row
//     goes to the sink, with or without a pH.
// A refusal (settings that cannot be used, a column not found, a stamp
// without an offset and no placement, a quoted field with a line break,
// UTF-16 text, an empty log, a bad row under BadRows::Stop) ends the
// conversion: Refusal() then names the culprit and further pieces are
// ignored.
class LogConverter : private CsvLineSink {
 public:
  LogConverter(const LogSettings& settings, RowReader reader, RowSink& sink);
  LogConverter(const LogConverter&) = delete;
  LogConverter& operator=(const LogConverter&) = delete;

  void Feed(std::string_view piece);
  void Finish();

  // Why the conversion stopped, as a sentence that names the line and the
  // column where there is one; none while it goes on or when it succeeded.
  const std::optional<std::string>& Refusal() const { return refusal_; }
  const ConversionSummary& Summary() const { return summary_; }

 private:
  bool Line(std::uint64_t number, std::string_view text,
            std::span<const std::string_view> fields) override;
  bool BadLine(std::uint64_t number, std::string reason) override;
  void Broken(std::uint64_t number, std::string reason) override;

  bool TakeColumns(const ColumnsFound& found);
  void PrepareWindow();
  std::optional<StampTime> WindowEnd(const std::string& option, const std::string& text, bool to);
  bool ReadRow(std::uint64_t number, std::span<const std::string_view> fields);
  // A row that cannot be read: stops or is counted. Returns whether to go on.
  bool BadRow(std::string message);
  bool Refuse(std::string message);
  std::string CellAt(std::uint64_t number, size_t column) const;

  LogSettings settings_;
  RowReader reader_;
  RowSink& sink_;
  CsvLineSplitter splitter_;
  StampFormat stampFormat_;
  StampPlacer placer_;
  std::optional<LogColumns> columns_;
  size_t fieldCount_ = 0;
  bool headerSeen_ = false;
  std::optional<StampTime> from_;      // the first moment kept
  std::optional<StampTime> toBefore_;  // the first moment after the window
  std::optional<std::string> refusal_;
  ConversionSummary summary_;
  ConvertedRow row_;
};

}  // namespace kalvory
