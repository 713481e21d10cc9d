// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

using testing::CrLfLines;
using testing::PrintTo;
using testing::ReadBytes;
using testing::TempFolder;

namespace fs = std::filesystem;
using testing::ScriptedDialogs;
using Lines = std::vector<std::string>;

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

const ReportDate kPinnedDate{2004, 9, 14, 8, 5};
const std::array<std::string, 4> kP01Results = {"0.421", "3.13", "6.805", "0.846"};

// Header lines

TEST(ReportHeaderLines, LaysOutTitleDateTimeAndResults) {
  const Lines expected = {
      Blanks(50) + "Kalvory - pH Calibration",
      Blanks(50) + std::string(36, '-'),
      "",
      Blanks(150) + "Date : 14.09.2004",
      Blanks(150) + "Time : 08:05",
      "Result",
      "---------",
      "I(R,min):" + Blanks(6) + "0.421",
      "I(R,max):" + Blanks(5) + "3.13",
      "pH0:" + Blanks(12) + "6.805",
      "dpH:" + Blanks(12) + "0.846",
  };
  EXPECT_EQ(ReportHeaderLines(kP01Results, kPinnedDate, {}), expected);
}

struct DateCase {
  const char* name;
  ReportDate when;
  std::string timeSeparator;
  std::string date;
  std::string time;
};

class ReportDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ReportDateTest, PadsEveryPartWithZeros) {
  const DateCase& c = GetParam();
  const Lines lines = ReportHeaderLines({}, c.when, {.timeSeparator = c.timeSeparator});
  EXPECT_EQ(lines.at(3), Blanks(150) + "Date : " + c.date);
  EXPECT_EQ(lines.at(4), Blanks(150) + "Time : " + c.time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDateTest,
    ::testing::Values(
        DateCase{"single_digits", {2024, 3, 5, 4, 7}, ":", "05.03.2024", "04:07"},
        DateCase{"midnight", {2031, 12, 31, 0, 0}, ":", "31.12.2031", "00:00"},
        DateCase{"late_evening", {1999, 10, 11, 23, 59}, ":", "11.10.1999", "23:59"},
        DateCase{"regional_time_separator", {2024, 3, 5, 14, 7}, ".", "05.03.2024", "14.07"}),
    testing::CaseName());

struct ResultCase {
  const char* name;
  std::string text;
  std::string decimalSeparator;
  std::string written;
};

class ReportResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ReportResultTest, FormatsNumbersAndKeepsOtherText) {
  const ResultCase& c = GetParam();
  const Lines lines = ReportHeaderLines({c.text, "", "", c.text}, kPinnedDate,
                                        {.decimalSeparator = c.decimalSeparator});
  EXPECT_EQ(lines.at(7), "I(R,min):" + Blanks(6) + c.written);
  EXPECT_EQ(lines.at(8), "I(R,max):" + Blanks(5)) << "an empty field ends after its blanks";
  EXPECT_EQ(lines.at(9), "pH0:" + Blanks(12));
  EXPECT_EQ(lines.at(10), "dpH:" + Blanks(12) + c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportResultTest,
    ::testing::Values(ResultCase{"one_decimal", "0.3", ".", "0.3"},
                      ResultCase{"integer_gets_a_decimal", "3", ".", "3.0"},
                      ResultCase{"rounded_to_three_decimals", "0.58123", ".", "0.581"},
                      ResultCase{"negative", "-0.0004", ".", "0.0"},
                      ResultCase{"large", "12345.6789", ".", "12345.679"},
                      ResultCase{"exponent", "2.5E-2", ".", "0.025"},
                      ResultCase{"blanks_around_number", " 6.805 ", ".", "6.805"},
                      ResultCase{"regional_comma", "0,58123", ",", "0,581"},
                      ResultCase{"point_is_not_a_number_with_comma", "0.58123", ",", "0.58123"},
                      ResultCase{"text_kept", "n/a", ".", "n/a"},
                      ResultCase{"grouping_kept_as_text", "1,234.5", ".", "1,234.5"},
                      ResultCase{"empty", "", ".", ""}),
    testing::CaseName());

// Data lines

const Lines kDataHeads = {
    "",
    "",
    Blanks(30) + "Raw Value",
    Blanks(30) + std::string(13, '-'),
    "",
    "pH" + Blanks(50) + "Phase",
    "----" + Blanks(50) + std::string(9, '-'),
};

struct DataCase {
  const char* name;
  std::string table;
  std::string decimalSeparator;
  Lines rows;  // the lines after the column heads
};

class ReportDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(ReportDataTest, WritesTwoColumnsFromEveryLineButTheLast) {
  const DataCase& c = GetParam();
  Lines expected = kDataHeads;
  expected.insert(expected.end(), c.rows.begin(), c.rows.end());
  EXPECT_EQ(ReportDataLines(c.table, {.decimalSeparator = c.decimalSeparator}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDataTest,
    ::testing::Values(DataCase{"pads_and_rounds",
                               "7 35.1234\r\n10.456 123.4\r\n-1.2 0\r\n",
                               ".",
                               {"07.00" + Blanks(48) + "35.12", "10.46" + Blanks(48) + "123.40",
                                "-01.20" + Blanks(48) + "00.00"}},
                      DataCase{"separators_normalised",
                               "\t7.00\t0.512\r\n4.01,  0.318  \r\n",
                               ".",
                               {Blanks(48) + "07.00", "04.01" + Blanks(48) + "00.32"}},
                      DataCase{"no_column_swap",
                               "NIST\r\n0.512 7\r\n",
                               ".",
                               {"NIST" + Blanks(48), "00.51" + Blanks(48) + "07.00"}},
                      DataCase{
                          "regional_comma", "7 35.1234\r\n", ",", {"07,00" + Blanks(48) + "35,12"}},
                      DataCase{"last_line_without_line_end_left_out",
                               "7 35.1234\r\n4.01 0.318",
                               ".",
                               {"07.00" + Blanks(48) + "35.12"}},
                      DataCase{"lf_only",
                               "7 35.1234\n4.01 0.318\n",
                               ".",
                               {"07.00" + Blanks(48) + "35.12", "04.01" + Blanks(48) + "00.32"}},
                      DataCase{"missing_fields_written_as_nothing",
                               "\r\n4.01\r\n\r\n",
                               ".",
                               {Blanks(48), "04.01" + Blanks(48), Blanks(48)}}),
    testing::CaseName());

// Writing the file

class WriteReportTest : public ::testing::Test {
 protected:
  std::optional<std::string> Write(const std::string& path, std::string_view table,
                                   const std::array<std::string, 4>& results = kP01Results,
                                   const ReportDate& when = kPinnedDate) {
    return WriteCalibrationReport(path, results, table, when, {}, dialogs_);
  }

  TempFolder folder_;
  fs::path root_ = folder_.Root();
  std::string path_ = folder_.Path("report.txt");
  ScriptedDialogs dialogs_;
};

// The report of examples/p01.txt fitted with the start-up settings, written
// for the first minute of 2026: the one golden report of the window, the
// command line and the end-to-end test.
TEST_F(WriteReportTest, MatchesTheReferenceReportLineByLine) {
  const std::string table = ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt");
  EXPECT_EQ(Write(path_, table, kP01Results, {2026, 1, 1, 0, 0}), std::nullopt);
  EXPECT_TRUE(dialogs_.messages.empty());

  const std::string written = ReadBytes(path_);
  const std::string reference =
      ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/src/report/testdata/report_p01.txt");
  const Lines writtenLines = CrLfLines(written);
  const Lines referenceLines = CrLfLines(reference);
  ASSERT_EQ(writtenLines.size(), 18u + 6u);
  for (size_t i = 0; i < referenceLines.size(); ++i) {
    EXPECT_EQ(writtenLines[i], referenceLines[i]) << "line " << i + 1;
  }
  EXPECT_EQ(written, reference);
}

TEST_F(WriteReportTest, RefusedTableLeavesTitleAndResultOnly) {
  const struct {
    const char* name;
    std::string table;
    Lines messages;
  } cases[] = {
      {"header_line", "pH Raw\r\n3.12 0.4515\r\n4.93 0.6907\r\n", {"No significant data"}},
      {"duplicate_ph",
       "4.0 0.45\r\n6.45 1.49\r\n4.00 0.69\r\n",
       {"pH value for row  1 and  3 are equal, please change.", "No significant data"}},
      {"empty_table", "", {"No significant data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    EXPECT_EQ(Write(path_, c.table), std::nullopt);
    EXPECT_EQ(dialogs_.messages, c.messages);
    EXPECT_EQ(CrLfLines(ReadBytes(path_)), ReportHeaderLines(kP01Results, kPinnedDate, {}));
  }
}

TEST_F(WriteReportTest, ReplacesALongerExistingFile) {
  std::ofstream(path_, std::ios::binary) << std::string(20000, 'x');
  EXPECT_EQ(Write(path_, "7 35.1234\r\n4.01 0.318\r\n"), std::nullopt);
  const Lines lines = CrLfLines(ReadBytes(path_));
  ASSERT_EQ(lines.size(), 18u + 2u);
  EXPECT_EQ(lines.back(), "04.01" + Blanks(48) + "00.32");
}

TEST_F(WriteReportTest, EncodesTextAsWindows1252) {
  EXPECT_EQ(Write(path_, "", {"5 \u00B5S", "\u20AC", "\u2713", ""}), std::nullopt);
  const Lines lines = CrLfLines(ReadBytes(path_));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[7], "I(R,min):" + Blanks(6) + "5 \xB5S");
  EXPECT_EQ(lines[8], "I(R,max):" + Blanks(5) + "\x80");
  EXPECT_EQ(lines[9], "pH0:" + Blanks(12) + "?");
}

TEST_F(WriteReportTest, ReportsTheSystemsDescriptionOfAnError) {
  fs::create_directory(root_ / "folder.txt");
  // Opening a named pipe for writing would wait for a reader for ever.
  ASSERT_EQ(::mkfifo((root_ / "pipe.txt").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    std::string error;
  } cases[] = {
      {"missing_folder", (root_ / "nowhere" / "report.txt").string(),
       "No such file or directory"},
      {"path_is_a_folder", (root_ / "folder.txt").string(), "Is a directory"},
      {"named_pipe", (root_ / "pipe.txt").string(), "Is a named pipe, not a regular file"},
      {"device", "/dev/full", "Is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.path, "7 35.1234\r\n"), std::optional<std::string>(c.error));
  }
  EXPECT_TRUE(dialogs_.messages.empty()) << "the table is not checked after a failed write";
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));
  EXPECT_TRUE(fs::is_fifo(root_ / "pipe.txt"));
}

// The older report is worth more than none: a write that fails part-way (a
// full disk, here a limit on the file size) must leave it whole.
TEST_F(WriteReportTest, AFailedWriteKeepsTheOlderReport) {
  const std::string table = ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt");
  std::ofstream(path_, std::ios::binary) << "older report";
  {
    const testing::FileSizeLimit limit(1024);  // past the header, short of the data lines
    EXPECT_EQ(Write(path_, table), "File too large");
  }
  EXPECT_EQ(ReadBytes(path_), "older report");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), {}), 1) << "no temporary file is left";
}

// A dialogs double that looks at the report's path whenever a message is
// shown, that is while the report is being written.
class PeekingDialogs : public ScriptedDialogs {
 public:
  explicit PeekingDialogs(std::string path) : path_(std::move(path)) {}
  void ShowMessage(std::string_view text) override {
    seen.push_back(ReadBytes(path_));
    ScriptedDialogs::ShowMessage(text);
  }
  Lines seen;

 private:
  std::string path_;
};

TEST_F(WriteReportTest, TheOlderReportStaysWholeUntilTheNewOneIsComplete) {
  std::ofstream(path_, std::ios::binary) << "older report";
  PeekingDialogs dialogs(path_);
  EXPECT_EQ(WriteCalibrationReport(path_, kP01Results, "4.0 0.45\r\n4.00 0.69\r\n", kPinnedDate, {},
                                   dialogs),
            std::nullopt);
  EXPECT_EQ(dialogs.seen, Lines(2, "older report"));
  EXPECT_EQ(CrLfLines(ReadBytes(path_)), ReportHeaderLines(kP01Results, kPinnedDate, {}));
}

}  // namespace
}  // namespace kalvory
