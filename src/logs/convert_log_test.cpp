// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/convert_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "logs/log_converter.h"
#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;
using testing::SampleCalibration;

RowReader SampleReader() {
  return ReadIgnoringTemperature(PhReader(SampleCalibration()));
}

// A log of `rows` rows a minute apart: about 33 bytes a row, so 20,000 rows
// are between two and three pieces.
std::string IsoLog(int rows, const std::string& badRow = "", int badAt = -1) {
  std::string text = "time,raw,temp\n";
  for (int k = 0; k < rows; ++k) {
    if (k == badAt) {
      text += badRow + "\n";
      continue;
    }
    const int minutes = k % (24 * 60);
    char line[64];
    std::snprintf(line, sizeof line, "2026-03-%02dT%02d:%02d:00Z,%.4f,%.2f\n", 1 + k / (24 * 60),
                  minutes / 60, minutes % 60, 0.9 + (k % 977) * 0.002, 19.0 + (k % 53) * 0.1);
    text += line;
  }
  return text;
}

// What LogConverter and RowWriter make of the whole text at once: the oracle
// the streamed conversion must equal.
struct AtOnce {
  std::string text;
  std::optional<std::string> refusal;
};

AtOnce ConvertAtOnce(const std::string& log, const LogSettings& settings) {
  RowWriter writer(RowWriter::Format::Csv);
  LogConverter converter(settings, SampleReader(), writer);
  converter.Feed(log);
  converter.Finish();
  if (!converter.Refusal()) writer.Finish();
  return {writer.Text(), converter.Refusal()};
}

// The log in pieces no larger than `most` bytes, however large the buffer,
// and an error instead of the piece that would start at `failAt`.
LogSource PiecesOf(const std::string& log, size_t most, size_t failAt = std::string::npos) {
  return [&log, most, failAt, at = size_t{0}](std::span<char> buffer) mutable -> LogRead {
    if (at >= failAt) return {.error = "Input/output error"};
    const size_t count = std::min({most, buffer.size(), log.size() - at});
    std::memcpy(buffer.data(), log.data() + at, count);
    at += count;
    return {.bytes = count};
  };
}

struct Written {
  std::vector<std::string> blocks;
  std::string Text() const {
    std::string text;
    for (const std::string& block : blocks) text += block;
    return text;
  }
};

ConvertedText Into(Written& written, size_t failOnBlock = std::string::npos) {
  return [&written, failOnBlock](std::string_view text) -> std::optional<std::string> {
    if (written.blocks.size() == failOnBlock) return "No space left on device";
    written.blocks.emplace_back(text);
    return std::nullopt;
  };
}

// However the log arrives, the text is the one converter's, and it leaves in
// blocks as it grows rather than all at the end.
TEST(ConvertLog, StreamsTheTextOfTheConverter) {
  const std::string log = IsoLog(20000);
  const AtOnce expected = ConvertAtOnce(log, {});
  ASSERT_FALSE(expected.refusal);
  for (const size_t most : {kLogPieceBytes, size_t{7}, size_t{100'003}}) {
    SCOPED_TRACE(most);
    Written written;
    const LogConversion c = ConvertLog(PiecesOf(log, most), {}, SampleReader(), Into(written));
    ASSERT_EQ(c.end, LogConversion::End::Converted) << c.reason;
    EXPECT_EQ(written.Text(), expected.text);
    EXPECT_EQ(c.summary.converted + c.summary.unreadable, 20000u);
    EXPECT_GE(written.blocks.size(), 3u);
    // A block leaves once it passes kLogPieceBytes: it holds at most the text
    // of one piece more (under three bytes a byte of this log) and a row.
    for (const std::string& block : written.blocks) {
      EXPECT_LE(block.size(), kLogPieceBytes + 3 * std::min(most, kLogPieceBytes) + 100);
    }
  }
}

// Progress follows each piece: the bytes grow to the log's size, the rows to
// those read.
// A large file of NUL bytes is refused after its first megabyte or two, not
// read to its end.
TEST(ConvertLog, StopsReadingABinaryFileEarly) {
  const std::string binary(64 * kLogPieceBytes, '\0');
  size_t offered = 0;
  const LogSource source = [&](std::span<char> buffer) -> LogRead {
    const size_t count = std::min(buffer.size(), binary.size() - offered);
    std::memcpy(buffer.data(), binary.data() + offered, count);
    offered += count;
    return {.bytes = count};
  };
  Written written;
  const LogConversion c = ConvertLog(source, {}, SampleReader(), Into(written));
  EXPECT_EQ(c.end, LogConversion::End::Refused);
  EXPECT_NE(c.reason.find("the file is binary"), std::string::npos) << c.reason;
  EXPECT_LE(offered, kMaxLogLineBytes + 2 * kLogPieceBytes);
}

TEST(ConvertLog, ReportsProgressAfterEachPiece) {
  const std::string log = IsoLog(20000);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  Written written;
  const LogConversion c =
      ConvertLog(PiecesOf(log, kLogPieceBytes), {}, SampleReader(), Into(written),
                 {.progress = [&](std::uint64_t bytes, std::uint64_t rows) {
                   seen.emplace_back(bytes, rows);
                 }});
  ASSERT_EQ(c.end, LogConversion::End::Converted);
  ASSERT_EQ(seen.size(), (log.size() + kLogPieceBytes - 1) / kLogPieceBytes);
  for (size_t k = 1; k < seen.size(); ++k) {
    EXPECT_GT(seen[k].first, seen[k - 1].first);
    EXPECT_GT(seen[k].second, seen[k - 1].second);
  }
  EXPECT_EQ(seen.back().first, log.size());
  EXPECT_EQ(seen.back().second, c.summary.rowsRead);
}

// The rows another sink sees are those written, in the same order.
TEST(ConvertLog, ShowsTheRowsToAnotherSink) {
  const std::string log = IsoLog(3000);
  struct Lines : RowSink {
    void Row(const ConvertedRow& row) override { lines.push_back(row.line); }
    std::vector<std::uint64_t> lines;
  } lines;
  Written written;
  const LogConversion c =
      ConvertLog(PiecesOf(log, 4096), {}, SampleReader(), Into(written), {.rows = &lines});
  ASSERT_EQ(c.end, LogConversion::End::Converted);
  ASSERT_EQ(lines.lines.size(), 3000u);
  for (size_t k = 0; k < lines.lines.size(); ++k) EXPECT_EQ(lines.lines[k], k + 2);
  EXPECT_EQ(written.Text(), ConvertAtOnce(log, {}).text);
}

struct EndCase {
  std::string name;
  std::string log;
  size_t failReadAt = std::string::npos;   // the first byte that cannot be read
  size_t failWriteOn = std::string::npos;  // the block that cannot be written
  int cancelAfter = -1;                    // pieces; -1: never
  LogConversion::End end;
  std::string reason;
  // The log's line of the last row written: 1 for the header alone, 0 for
  // nothing at all.
  std::optional<std::uint64_t> lastLine;
  // The pieces of the log read.
  std::optional<int> pieces;
};

class ConvertLogEndTest : public ::testing::TestWithParam<EndCase> {};

// The number of the last line of `log` that lies whole in its first `bytes`.
std::uint64_t LastWholeLine(const std::string& log, size_t bytes) {
  return static_cast<std::uint64_t>(std::count(log.begin(), log.begin() + bytes, '\n'));
}

// The log's line number of the last row of a CSV text, 1 for the header.
std::uint64_t LastLineWritten(const std::string& text) {
  if (text.empty()) return 0;
  const size_t start = text.rfind('\n', text.size() - 2);
  const std::string last = text.substr(start == std::string::npos ? 0 : start + 1);
  return last.starts_with("line,") ? 1 : std::stoull(last.substr(0, last.find(',')));
}

TEST_P(ConvertLogEndTest, EndsAndSaysWhy) {
  const EndCase& c = GetParam();
  Written written;
  int pieces = 0;
  const LogSource pieceOf = PiecesOf(c.log, kLogPieceBytes, c.failReadAt);
  const LogConversion conversion = ConvertLog(
      [&](std::span<char> buffer) {
        ++pieces;
        return pieceOf(buffer);
      },
      {}, SampleReader(), Into(written, c.failWriteOn),
      {.cancelled = [&] { return c.cancelAfter >= 0 && pieces >= c.cancelAfter; }});
  EXPECT_EQ(conversion.end, c.end);
  EXPECT_EQ(conversion.reason, c.reason);
  // Whatever was written is the converter's text up to the end of a row.
  const std::string text = written.Text();
  static const std::string whole = ConvertAtOnce(IsoLog(20000), {}).text;
  EXPECT_EQ(whole.substr(0, text.size()), text);
  EXPECT_TRUE(text.empty() || text.ends_with("\r\n"));
  if (c.lastLine) {
    EXPECT_EQ(LastLineWritten(text), *c.lastLine);
  }
  if (c.pieces) {
    EXPECT_EQ(pieces, *c.pieces);
  }
}

const std::string kLog = IsoLog(20000);

INSTANTIATE_TEST_SUITE_P(Ends, ConvertLogEndTest,
                         ::testing::Values(
                             // The rows before the bad one are handed over, for a stream to show.
                             EndCase{.name = "bad_row_in_the_second_piece",
                                     .log = IsoLog(20000, "2026-03-09T08:00:00Z,1.5x,20", 12000),
                                     .end = LogConversion::End::Refused,
                                     .reason = "line 12002, column 2: '1.5x' is not a number",
                                     .lastLine = 12001,
                                     .pieces = 2},
                             EndCase{.name = "read_error_after_the_first_piece",
                                     .log = kLog,
                                     .failReadAt = kLogPieceBytes,
                                     .end = LogConversion::End::ReadFailed,
                                     .reason = "Input/output error",
                                     .lastLine = LastWholeLine(kLog, kLogPieceBytes),
                                     .pieces = 2},
                             // A failed write ends the conversion: nothing more is read or written.
                             EndCase{.name = "write_error_on_the_first_block",
                                     .log = kLog,
                                     .failWriteOn = 0,
                                     .end = LogConversion::End::WriteFailed,
                                     .reason = "No space left on device",
                                     .lastLine = 0,
                                     .pieces = 1},
                             // A cancel stops at once: no further piece is read.
                             EndCase{.name = "cancel_after_the_first_piece",
                                     .log = kLog,
                                     .cancelAfter = 1,
                                     .end = LogConversion::End::Cancelled,
                                     .reason = "",
                                     .pieces = 1},
                             EndCase{.name = "cancel_after_the_second_piece",
                                     .log = kLog,
                                     .cancelAfter = 2,
                                     .end = LogConversion::End::Cancelled,
                                     .reason = "",
                                     .pieces = 2},
                             EndCase{.name = "a_header_alone",
                                     .log = "time,raw\n",
                                     .end = LogConversion::End::Converted,
                                     .reason = "",
                                     .lastLine = 1,
                                     .pieces = 2}),
                         CaseName{});

}  // namespace
}  // namespace kalvory
