// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logs/conversion_summary.h"
#include "logs/converted_row.h"
#include "logs/log_settings.h"
#include "logs/row_writers.h"

namespace kalvory {

// The log is read in pieces of this size and the output written in blocks of
// about this size: large enough that system calls cost nothing, small enough
// to stay in the cache and to answer a cancel at once.
inline constexpr size_t kLogPieceBytes = 256 * 1024;

// What reading the log gave: so many bytes at the front of the buffer (0 at
// the end of the log), or the reason it cannot be read.
struct LogRead {
  size_t bytes = 0;
  std::optional<std::string> error;
};
// Fills the front of the buffer with the log's next bytes, waiting only until
// some are there.
using LogSource = std::function<LogRead(std::span<char> buffer)>;
// Writes a block of the converted text; the reason when it cannot.
using ConvertedText = std::function<std::optional<std::string>(std::string_view text)>;

struct ConvertLogOptions {
  RowWriter::Format format = RowWriter::Format::Csv;
  // After each piece of the log: the bytes read and the rows read so far.
  std::function<void(std::uint64_t bytes, std::uint64_t rows)> progress;
  // Asked after each piece; true ends the conversion there, writing nothing
  // more.
  std::function<bool()> cancelled;
  // Sees every row as the writer does, in the order of the log (to chart
  // them); it must outlive the call.
  RowSink* rows = nullptr;
};

// How a conversion ended.
struct LogConversion {
  enum class End {
    Converted,    // every row written, the text ended: the output may be kept
    Refused,      // the log or the settings cannot be used (LogConverter::Refusal)
    ReadFailed,   // the log stopped being readable
    WriteFailed,  // a block could not be written
    Cancelled,
  };
  End end = End::Converted;
  // The refusal, or the system's description of the error.
  std::string reason;
  ConversionSummary summary;
};

// Streams the log through a LogConverter reading each row with `reader` and a
// RowWriter, in pieces of kLogPieceBytes, and hands the text to `out` in
// blocks of about that size as it grows. After a refusal or a read error the
// rows converted before it are handed over too (what `out` makes of them is
// its own affair: a stream shows them, a file that is kept only whole drops
// them), and the write's result is not asked. After a failed write or a
// cancel nothing more is written. Nothing is kept of the log but the piece
// being read, so memory stays flat whatever its length.
LogConversion ConvertLog(const LogSource& source, const LogSettings& settings, RowReader reader,
                         const ConvertedText& out, const ConvertLogOptions& options = {});

}  // namespace kalvory
