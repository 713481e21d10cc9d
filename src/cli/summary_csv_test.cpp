// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/summary_csv.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "base/csv.h"

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// Two of these names contain a comma, which makes their header cells and the SE(...) cells built
// from them quoted.
const std::vector<std::string> kSigmoidNames = {"I(R,min)", "I(R,max)", "pH0", "dpH"};

TEST(SummaryCsv, WritesAHeaderAndOneRecordPerTable) {
  const std::vector<SummaryRow> rows = {
      {.file = "runs/p01.txt",
       .points = 12,
       .params = {0.421, 3.13, 6.805, 0.846},
       .standardErrors = {0.0125, 0.031, std::nullopt, 0.0093},
       .sumOfSquares = 0.0074925,
       .rms = 0.024987,
       .rSquared = 0.99871,
       .usableFrom = 5.62,
       .usableTo = 8.01,
       .warnings = {"few-points", "one-sided"},
       .method = "lm"},
      {.file = "runs/p02.txt", .refusal = "No significant data"},
      {.file = "runs/p03.txt",
       .points = 40,
       .params = {0.08, 2.1, -1.0, 0.14},
       .sumOfSquares = 12.7,
       .warnings = {"ill-conditioned", "better-fit-exists"},
       .heldBack = {"ill-conditioned", "better-fit-exists"},
       .method = "simplex"},
  };
  // Row p02 has 15 empty fields (points, 4 params, 4 SEs, 5 numbers, warnings) before its status
  // and ends with an empty method; p03's missing standard errors give four empty cells and -1.0 is
  // written "-1".
  EXPECT_EQ(SummaryCsv(kSigmoidNames, rows),
            "file,points,\"I(R,min)\",\"I(R,max)\",pH0,dpH,\"SE(I(R,min))\",\"SE(I(R,max))\","
            "SE(pH0),SE(dpH),sum_of_squares,rms,r_squared,usable_from,usable_to,warnings,status,"
            "method\r\n"
            "runs/p01.txt,12,0.421,3.13,6.805,0.846,0.0125,0.031,,0.0093,0.0074925,0.024987,"
            "0.99871,5.62,8.01,few-points;one-sided,fitted,lm\r\n"
            "runs/p02.txt,,,,,,,,,,,,,,,,refused: No significant data,\r\n"
            "runs/p03.txt,40,0.08,2.1,-1,0.14,,,,,12.7,,,,,ill-conditioned;better-fit-exists,"
            "held back: ill-conditioned;better-fit-exists,simplex\r\n");
}

TEST(SummaryCsv, QuotesOnlyTheFieldsThatNeedIt) {
  struct Case {
    std::string name;
    std::string text;
    std::string field;
  };
  // Only a comma, a double quote, a CR or an LF triggers quoting; spaces, semicolons and UTF-8
  // bytes pass through unchanged, and a lone quote becomes four quote characters.
  const std::vector<Case> cases = {
      {"plain", "runs/p01.txt", "runs/p01.txt"},
      {"empty", "", ""},
      {"spaces_kept", " p 01 .txt ", " p 01 .txt "},
      {"semicolon", "few-points;one-sided", "few-points;one-sided"},
      {"utf8", "Lauf \xC2\xB5-3/p01.txt", "Lauf \xC2\xB5-3/p01.txt"},
      {"comma", "run 3, foil 7.txt", "\"run 3, foil 7.txt\""},
      {"quotes_doubled", "the \"good\" foil", "\"the \"\"good\"\" foil\""},
      {"only_a_quote", "\"", "\"\"\"\""},
      {"line_feed", "line 1\nline 2", "\"line 1\nline 2\""},
      {"carriage_return", "a\rb", "\"a\rb\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.name;
}

// A table's path that a spreadsheet would take as a formula is written as
// text: with a leading apostrophe. Numbers keep their sign.
TEST(SummaryCsv, APathIsNeverAFormula) {
  // Each path starts with a character a spreadsheet would read as a formula start; "\rp.txt" is
  // also quoted by CsvField because it holds a CR.
  for (const std::string path :
       {"=HYPERLINK(\"x\")", "+1", "-2.txt", "@SUM(A1)", "\tp.txt", "\rp.txt"}) {
    SCOPED_TRACE(path);
    const SummaryRow row{.file = path, .params = {-0.5}};
    const std::string csv = SummaryCsv(std::vector<std::string>{"a"}, std::vector{row});
    // The record is everything after the header's CR LF; the header itself has no CR, so the first
    // CR LF found always ends it.
    const std::string record = csv.substr(csv.find("\r\n") + 2);
    // Expected prefix: the apostrophe-led path, an empty points cell, then the parameter with its
    // minus sign intact, showing that only the path cell is treated as text.
    EXPECT_EQ(record.rfind(CsvField("'" + path) + ",,-0.5,", 0), 0u) << record;
  }
  EXPECT_EQ(TextCell("runs/p01.txt"), "runs/p01.txt");
}

TEST(SummaryCsv, RefusesARowWithMoreParametersThanColumns) {
  const std::vector<SummaryRow> rows = {{.file = "p01.txt", .params = {1.0, 2.0, 3.0}}};
  // Parameters and standard errors are each checked against the column count, so either one alone
  // being too long throws.
  EXPECT_THROW(SummaryCsv(std::vector<std::string>{"a", "b"}, rows), std::invalid_argument);
  const std::vector<SummaryRow> errors = {{.file = "p01.txt", .standardErrors = {1.0, 2.0, 3.0}}};
  EXPECT_THROW(SummaryCsv(std::vector<std::string>{"a", "b"}, errors), std::invalid_argument);
}

// The fields of each record as Python's csv module reads the file.
std::vector<std::vector<std::string>> ReadWithPythonsCsv(const std::string& csv) {
  std::string path = (fs::temp_directory_path() / "kalvory-summary-XXXXXX").string();
  // mkstemp creates the file and fills in the XXXXXX; the descriptor is closed at once and the
  // file is reopened in binary mode so that CR LF reaches the reader untranslated.
  const int fd = ::mkstemp(path.data());
  EXPECT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path, std::ios::binary) << csv;
  const std::string command = "/usr/bin/python3 '" + std::string(KALVORY_SOURCE_DIR) +
                              "/src/cli/testdata/csv_fields.py' '" + path + "'";
  std::string output;
  // If popen fails, output stays empty and the caller's record-count assertion reports the
  // failure.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
      output.append(buffer.data(), n);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  fs::remove(path);

  std::vector<std::vector<std::string>> records;
  std::istringstream lines(output);
  // The reader's output is parsed as one line per record with space-separated fields, each field
  // given as hex byte pairs and "-" for an empty field; this lets CR, LF and UTF-8 bytes inside
  // fields pass through a line-based parse.
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string>& fields = records.emplace_back();
    std::istringstream hexFields(line);
    for (std::string hex; hexFields >> hex;) {
      std::string& field = fields.emplace_back();
      for (std::size_t k = 0; hex != "-" && k + 1 < hex.size(); k += 2) {
        field += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      }
    }
  }
  return records;
}

TEST(SummaryCsv, ReadsBackWithAStandardReaderAndItsNumbersExactly) {
  // Cases for exact round-tripping: values with no short decimal form, a negative zero, extreme
  // magnitudes, the smallest subnormal and the largest finite double.
  const double kNumbers[] = {0.1,
                             1.0 / 3.0,
                             2.4987e-02,
                             6.805000000000001,
                             -0.0,
                             1e30,
                             1e-300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -7.083123456789012e-17};
  std::vector<SummaryRow> rows;
  // With 10 numbers, k runs from 0 to 5, giving six rows that each take a sliding window of five
  // numbers.
  for (std::size_t k = 0; k + 4 < std::size(kNumbers); ++k) {
    rows.push_back({.file = "run " + std::to_string(k) + ".txt",
                    .points = static_cast<int>(k) + 4,
                    .params = {kNumbers[k], kNumbers[k + 1], kNumbers[k + 2], kNumbers[k + 3]},
                    .standardErrors = {kNumbers[k + 4], kNumbers[k + 3], kNumbers[k + 2]},
                    .sumOfSquares = kNumbers[k + 1],
                    .rms = kNumbers[k],
                    .rSquared = kNumbers[k + 4]});
  }
  // The path mixes a comma, quotes, UTF-8 and CR LF; NaN and infinity must come back as empty
  // cells, and no refusal means the status is "fitted".
  rows.push_back({.file = "Lauf 3, \"gut\"/p\xC3\xBC\r\n01.txt",
                  .points = 9,
                  .params = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 7.0, 0.58},
                  .usableFrom = 3.5,
                  .warnings = {"ill-conditioned"},
                  .refusal = std::nullopt});
  // The refusal text holds an LF, so its status field has to be quoted and still read back as one
  // field.
  rows.push_back({.file = "p\"02.dat",
                  .refusal = "pH value for row  1 and  3 are equal, please change.\n"
                             "No significant data"});

  const auto records = ReadWithPythonsCsv(SummaryCsv(kSigmoidNames, rows));
  // One record for the header plus one per row; a row split by an unquoted CR or LF would change
  // this count.
  ASSERT_EQ(records.size(), rows.size() + 1);
  EXPECT_EQ(records[0][2], "I(R,min)");
  EXPECT_EQ(records[0][7], "SE(I(R,max))");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SummaryRow& row = rows[r];
    const std::vector<std::string>& fields = records[r + 1];
    ASSERT_EQ(fields.size(), 18U) << "record " << r + 1;
    EXPECT_EQ(fields[0], row.file);
    EXPECT_EQ(fields[1], row.points ? std::to_string(*row.points) : "");
    // Expected numbers follow the column layout: params padded to 4, the standard errors appended
    // and the total padded to 8 (the rows give only three errors), then the five fit numbers.
    std::vector<std::optional<double>> expected = row.params;
    expected.resize(4);
    expected.insert(expected.end(), row.standardErrors.begin(), row.standardErrors.end());
    expected.resize(8);
    expected.insert(expected.end(),
                    {row.sumOfSquares, row.rms, row.rSquared, row.usableFrom, row.usableTo});
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const std::string& field = fields[k + 2];
      if (!expected[k] || !std::isfinite(*expected[k])) {
        EXPECT_EQ(field, "") << "record " << r + 1 << ", field " << k + 3;
        continue;
      }
      double read = 0.0;
      // The whole field must be consumed, and the bits are compared rather than the values, so
      // -0.0 cannot pass as 0.0 and a near-miss in the last digit fails.
      const auto result = std::from_chars(field.data(), field.data() + field.size(), read);
      EXPECT_EQ(result.ptr, field.data() + field.size()) << field;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(*expected[k]))
          << "record " << r + 1 << ": " << field;
    }
    // Each row here has at most one warning, so the joined cell equals the first code.
    EXPECT_EQ(fields[15], row.warnings.empty() ? "" : row.warnings.front());
    // No row sets heldBack, so the status is either the refusal text or "fitted".
    EXPECT_EQ(fields[16], row.refusal ? "refused: " + *row.refusal : "fitted");
  }
}

}  // namespace
}  // namespace kalvory
