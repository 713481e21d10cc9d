// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "logs/converted_row.h"

namespace kalvory {

// Writes rows as text: RFC 4180 CSV with the header
// line,time,raw,temperature,ph,u95,flags,reason and CR LF line ends, or JSON
// lines (one object a line, the same names in the same order). Times are
// ISO 8601 in UTC; numbers the shortest text that reads back as the same
// double (what --read --json prints for the same reading); an absent value is
// an empty cell or null. The text gathers in Text() until the caller takes
// it, so that it can be written in large blocks.
class RowWriter : public RowSink {
 public:
  enum class Format { Csv, JsonLines };
  explicit RowWriter(Format format) : format_(format) {}

  void Row(const ConvertedRow& row) override;
  // Ends the output: the CSV header when no row came.
  void Finish();

  // The text written and not yet taken; the caller may clear it.
  std::string& Text() { return text_; }

 private:
  void StartOnce();

  Format format_;
  bool started_ = false;
  std::string text_;
};

// The CSV header line, with its line end.
inline constexpr std::string_view kConvertedCsvHeader =
    "line,time,raw,temperature,ph,u95,flags,reason\r\n";

}  // namespace kalvory
