// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// The longest line read, line end included. A longer line is reported and
// passed over without being held, so that a file without line ends (or a
// block of garbage) cannot exhaust memory.
inline constexpr size_t kMaxLogLineBytes = 1024 * 1024;

// What the splitter finds, line by line. Line numbers count from 1 and count
// every line of the input, those reported as bad included.
class CsvLineSink {
 public:
  virtual ~CsvLineSink() = default;
  // A line split into fields: `text` without its line end, `fields` the
  // fields with quotes removed; an empty line has one empty field. The views
  // are valid during the call only. Returns false to stop the splitter.
  virtual bool Line(std::uint64_t number, std::string_view text,
                    std::span<const std::string_view> fields) = 0;
  // A line that cannot be split (a NUL byte, longer than kMaxLogLineBytes,
  // text after a closing quote); the lines after it can. `reason` is a
  // clause to follow "line N: ". Returns false to stop the splitter.
  virtual bool BadLine(std::uint64_t number, std::string reason) = 0;
  // Input after which no line can be trusted: a quoted field that goes on
  // past its line, UTF-16 text, or binary data (a line longer than
  // kMaxLogLineBytes with NUL bytes in it). The splitter reads nothing more.
  virtual void Broken(std::uint64_t number, std::string reason) = 0;
};

// Splits delimited text into lines and fields as it arrives, in pieces of
// any size: the fields of the whole text are the same however it is cut.
// RFC 4180 quoting ("a ""b"", c" is one field); a line ends with LF or
// CR LF; a UTF-8 byte order mark at the start is dropped. Only a line cut by
// a piece's end is copied; every other line is split where it lies.
//
// Written by hand rather than with a CSV library: the ones packaged for
// Debian either hold the whole file or a whole row as strings, or read from a
// file of their own rather than from pieces as they arrive, and none reports
// a NUL byte, an endless line or a line break inside quotes as such. This
// one splits a line with two memchr passes and no allocation.
class CsvLineSplitter {
 public:
  explicit CsvLineSplitter(char delimiter) : delimiter_(delimiter) {}

  void Feed(std::string_view piece, CsvLineSink& sink);
  // The last line when the input does not end with a line end.
  void Finish(CsvLineSink& sink);

  // Lines seen so far.
  std::uint64_t LineCount() const { return line_; }

 private:
  void Split(std::string_view piece, CsvLineSink& sink);
  bool SplitLine(std::string_view text, CsvLineSink& sink);
  // Stops with Broken when an overlong line (its held part and the rest
  // seen) holds a NUL byte; returns whether it did.
  bool RefuseBinary(std::string_view held, std::string_view rest, CsvLineSink& sink);
  void Stop() { stopped_ = true; }

  char delimiter_;
  bool started_ = false;   // the byte order mark is dealt with
  std::string head_;       // the first bytes while they may be a byte order mark
  std::string carry_;      // a line cut by the end of a piece
  bool overlong_ = false;  // the current line passed kMaxLogLineBytes and is being passed over
  bool stopped_ = false;
  std::uint64_t line_ = 0;
  std::vector<std::string_view> fields_;
  std::string unquoted_;  // the fields of one line that held doubled quotes
};

}  // namespace kalvory
