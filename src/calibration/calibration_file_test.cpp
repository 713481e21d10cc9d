// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/fitted_calibration.h"
#include "analysis/testing/tables.h"
#include "base/atomic_file.h"
#include "base/testing/case_name.h"
#include "base/testing/temp_folder.h"
#include "calibration/ph_reader.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Json = nlohmann::ordered_json;

struct Written {
  Analysis analysis;
  std::string text;
};

Written WriteExample(const std::string& table) {
  return {testing::FittedExampleCalibration(table).analysis, testing::FittedExampleFileText(table)};
}

// Read back from its file, a calibration reads every raw value exactly as the
// analysis's own does.
TEST(CalibrationFile, ReadsBackTheCalibrationExactly) {
  for (const char* table : {"p02", "p08", "p10"}) {
    SCOPED_TRACE(table);
    const Written written = WriteExample(table);
    const Calibration& original = written.analysis.calibration;
    const Calibration read = ParseCalibrationFile(written.text);
    EXPECT_EQ(read.terms, original.terms);
    EXPECT_EQ(read.params, original.params);
    EXPECT_EQ(read.phMin, original.phMin);
    EXPECT_EQ(read.phMax, original.phMax);
    EXPECT_EQ(read.residualSd, original.residualSd);
    EXPECT_EQ(read.t975, original.t975);
    EXPECT_EQ(read.covariance, original.covariance);
    ASSERT_EQ(read.usableRange.has_value(), original.usableRange.has_value());
    if (read.usableRange) {
      EXPECT_EQ(read.usableRange->from, original.usableRange->from);
      EXPECT_EQ(read.usableRange->to, original.usableRange->to);
      EXPECT_EQ(read.usableRange->threshold, original.usableRange->threshold);
      EXPECT_EQ(read.usableRange->bestU95, original.usableRange->bestU95);
    }
    const PhReader before(original);
    const PhReader after(read);
    for (double raw : {0.2, 0.35, 0.8123, 1.5, 2.04, 3.1, 3.9}) {
      const PhReading a = before.Read(raw);
      const PhReading b = after.Read(raw);
      EXPECT_EQ(a.ph, b.ph);
      EXPECT_EQ(a.u95, b.u95);
      EXPECT_EQ(a.usable, b.usable);
      EXPECT_EQ(a.extrapolated, b.extrapolated);
    }
  }
}

// Each bad file names what is wrong with it.
struct BadFileCase {
  std::string name;
  std::string pointer;      // a JSON pointer into a good file, "" for the whole text
  std::string replacement;  // JSON text put there; "remove" removes the member
  std::string message;
};

class BadCalibrationFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadCalibrationFileTest, SaysWhatIsWrong) {
  const BadFileCase& c = GetParam();
  std::string text;
  if (c.pointer.empty()) {
    text = c.replacement;
  } else {
    static const Json good = Json::parse(WriteExample("p03").text);
    Json file = good;
    const Json::json_pointer pointer(c.pointer);
    // The replacement goes in as text, so that it may be JSON that reads as
    // no double (1e999).
    constexpr std::string_view kMarker = "\"replaced here\"";
    if (c.replacement == "remove") {
      file[pointer.parent_pointer()].erase(pointer.back());
    } else {
      file[pointer] = "replaced here";
    }
    text = file.dump();
    if (const size_t at = text.find(kMarker); at != std::string::npos) {
      text.replace(at, kMarker.size(), c.replacement);
    }
  }
  try {
    ParseCalibrationFile(text);
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    EXPECT_EQ(error.what(), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadCalibrationFileTest,
    ::testing::Values(
        BadFileCase{"empty", "", "",
                    "The calibration file is not valid JSON (parse error at line 1, column 1: "
                    "syntax error while parsing value - unexpected end of input; expected '[', "
                    "'{', or a literal)."},
        BadFileCase{"cut_short", "", R"({"format": "kalvory-calibration", "vers)",
                    "The calibration file is not valid JSON (parse error at line 1, column 40: "
                    "syntax error while parsing object key - invalid string: missing closing "
                    "quote; last read: '\"vers'; expected string literal)."},
        BadFileCase{"a_data_table", "", "3.12\t0.4515\r\n4.93\t0.6907\r\n",
                    "The calibration file is not valid JSON (parse error at line 1, column 11: "
                    "syntax error while parsing value - unexpected number literal; expected end "
                    "of input)."},
        BadFileCase{"a_list", "", "[1, 2]",
                    "The file is not a calibration file: it holds no JSON object."},
        BadFileCase{"no_format", "/format", "remove",
                    "The file is not a calibration file: it has no \"format\"."},
        BadFileCase{"other_format", "/format", R"("kalvory-report")",
                    "The file is not a calibration file: its format is \"kalvory-report\", not "
                    "\"kalvory-calibration\"."},
        BadFileCase{"no_version", "/version", "remove",
                    "The calibration file has no version number."},
        BadFileCase{"version_as_text", "/version", R"("1")",
                    "The calibration file has no version number."},
        BadFileCase{"newer_version", "/version", "2",
                    "The calibration file has version 2; this program reads version 1 only."},
        BadFileCase{"no_model", "/model", "remove",
                    "The calibration file is damaged: \"model\" is missing."},
        BadFileCase{"unknown_term", "/model/terms", R"j(["a*Tan(bx)"])j",
                    "The calibration file is damaged: \"model.terms\": \"a*Tan(bx)\" is not a "
                    "model of the catalogue."},
        BadFileCase{"no_terms", "/model/terms", "[]",
                    "The calibration file is damaged: \"model.terms\" must be a list of the "
                    "model's terms."},
        BadFileCase{"no_params", "/params", "remove",
                    "The calibration file is damaged: \"params\" is missing."},
        BadFileCase{"three_params", "/params", "[0.45, 3.42, 7.45]",
                    "The calibration file is damaged: \"params\" must be a list of 4 numbers."},
        BadFileCase{"param_as_text", "/params/1", R"("3.42")",
                    "The calibration file is damaged: \"params\" must be a list of 4 numbers."},
        BadFileCase{"no_points", "/table/points", "[]",
                    "The calibration file is damaged: \"table.points\" must be a list of [pH, "
                    "raw] pairs."},
        BadFileCase{"point_without_raw", "/table/points/3", "[5.02]",
                    "The calibration file is damaged: \"table.points\" must be a list of [pH, "
                    "raw] pairs."},
        BadFileCase{"ph_beyond_the_double_range", "/table/points/0/0", "1e999",
                    "The calibration file is not valid JSON (number overflow parsing "
                    "'1e999')."},
        BadFileCase{"no_analysis", "/analysis", "remove",
                    "The calibration file is damaged: \"analysis\" is missing."},
        BadFileCase{"no_covariance", "/analysis/covariance", "remove",
                    "The calibration file is damaged: \"analysis.covariance\" is missing."},
        BadFileCase{"short_covariance_row", "/analysis/covariance/2", "[1e-5, 2e-6, 3e-6]",
                    "The calibration file is damaged: \"analysis.covariance\" must be a 4 x 4 "
                    "table of numbers, or null."},
        BadFileCase{"residual_sd_as_text", "/analysis/residual_sd", R"("0.02")",
                    "The calibration file is damaged: \"analysis.residual_sd\" must be a number "
                    "or null."},
        BadFileCase{"usable_range_without_end", "/analysis/usable_range/to", "remove",
                    "The calibration file is damaged: \"analysis.usable_range.to\" is missing."}),
    testing::CaseName());

TEST(CalibrationFile, NullStatisticsAreAllowed) {
  Json file = Json::parse(WriteExample("p03").text);
  for (const char* key : {"residual_sd", "t_975", "covariance", "usable_range"}) {
    file["analysis"][key] = nullptr;
  }
  const Calibration calibration = ParseCalibrationFile(file.dump());
  EXPECT_FALSE(calibration.covariance || calibration.usableRange || calibration.residualSd);
  EXPECT_TRUE(PhReader(calibration).Read(1.5).ph);
}

class LoadCalibrationFileTest : public ::testing::Test {
 protected:
  testing::TempFolder folder_;
};

TEST_F(LoadCalibrationFileTest, ReadsAWrittenFileAndNamesAFileItCannotUse) {
  const std::string path = folder_.Path("p03.json");
  ASSERT_EQ(WriteFileAtomically(path, WriteExample("p03").text), std::nullopt);
  EXPECT_EQ(LoadCalibrationFile(path).params[2], 7.4471938097234398);

  const std::string missing = folder_.Path("missing.json");
  EXPECT_THROW(
      {
        try {
          LoadCalibrationFile(missing);
        } catch (const CalibrationFileError& error) {
          EXPECT_EQ(error.what(), "Cannot read the calibration file \"" + missing +
                                      "\": No such file or directory.");
          throw;
        }
      },
      CalibrationFileError);

  const std::string table = testing::SourcePath("examples/p03.txt");
  try {
    LoadCalibrationFile(table);
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    EXPECT_TRUE(std::string(error.what())
                    .starts_with("\"" + table + "\": The calibration file is not valid JSON"))
        << error.what();
  }
}

}  // namespace
}  // namespace kalvory
