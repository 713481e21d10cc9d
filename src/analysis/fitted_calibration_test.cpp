// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/fitted_calibration.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/analysis_json.h"
#include "analysis/testing/tables.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/temp_folder.h"
#include "calibration/calibration_file.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using Json = nlohmann::ordered_json;

// Json is ordered_json, so the keys come back in insertion order, and the tests check field order
// as well as names.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

struct Written {
  Analysis analysis;
  std::string text;
};

// The analysis and the written file text both come from the same example table, so the file's
// analysis can be compared with AnalysisJson of it.
Written WriteExample(const std::string& table) {
  return {testing::FittedExampleCalibration(table).analysis, testing::FittedExampleFileText(table)};
}

TEST(AnalysisJson, NamesTheFieldsAsTheCommandLinePrintsThem) {
  const Analysis analysis = WriteExample("p03").analysis;
  const Json json = AnalysisJson(analysis);
  EXPECT_EQ(Keys(json), (std::vector<std::string>{"dof", "residual_sd", "r_squared",
                                                  "adjusted_r_squared", "t_975", "standard_errors",
                                                  "ci95", "covariance", "correlation", "condition",
                                                  "usable_range", "refined", "warnings", "data"}));
  EXPECT_EQ(Keys(json["usable_range"]),
            (std::vector<std::string>{"from", "to", "threshold", "best_u95"}));
  EXPECT_EQ(Keys(json["refined"]), (std::vector<std::string>{"params", "sum_of_squares", "start"}));
  EXPECT_EQ(Keys(json["data"][0]), (std::vector<std::string>{"ph", "raw", "fitted", "residual",
                                                             "ph_read", "ph_error", "u95"}));
  // Each ci95 entry is a pair whose first element is the interval's low end.
  EXPECT_EQ(json["ci95"][2][0].get<double>(), (*analysis.ci95)[2].low);
  EXPECT_EQ(json["covariance"][1][3].get<double>(), (*analysis.calibration.covariance)[1][3]);
  EXPECT_EQ(json["correlation"].size(), 4u);

  // Printed and parsed back, every number is the same double.
  const Json again = Json::parse(json.dump());
  // Equality after dump and parse shows that every double is printed with enough digits to read
  // back exactly.
  EXPECT_EQ(again, json);
  EXPECT_EQ(again["data"][7]["u95"].get<double>(), *analysis.points[7].u95);
}

// p08 is ill-conditioned, so the fields that need the covariance are null instead of numbers.
TEST(AnalysisJson, WritesNullWhereAValueIsUndefined) {
  const Analysis analysis = WriteExample("p08").analysis;  // ill-conditioned
  const Json json = AnalysisJson(analysis);
  for (const char* key : {"standard_errors", "ci95", "covariance", "correlation", "usable_range"}) {
    EXPECT_TRUE(json[key].is_null()) << key;
  }
  EXPECT_GT(json["condition"].get<double>(), 1e10);
  Analysis singular = analysis;
  // JSON has no infinity, so an infinite condition number becomes null.
  singular.condition = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(AnalysisJson(singular)["condition"].is_null());
  // Per point, ph_read and ph_error may be null on their own. u95 may be null even where ph_read
  // is a number.
  EXPECT_TRUE(json["data"][0]["ph_read"].is_null());
  EXPECT_TRUE(json["data"][0]["ph_error"].is_null());
  EXPECT_TRUE(json["data"][1]["u95"].is_null());
  EXPECT_TRUE(json["data"][1]["ph_read"].is_number());
  // Four warnings, with the ill-conditioned one first.
  ASSERT_EQ(json["warnings"].size(), 4u);
  EXPECT_EQ(json["warnings"][0]["code"], "ill-conditioned");
  EXPECT_EQ(json["refined"]["start"], "initial");
}

TEST(CalibrationFile, HoldsTheModelTheFitAndTheTable) {
  const Written written = WriteExample("p02");
  ASSERT_TRUE(written.text.ends_with("}\n"));
  const Json file = Json::parse(written.text);
  EXPECT_EQ(Keys(file), (std::vector<std::string>{"format", "version", "created", "program_version",
                                                  "model", "params", "analysis", "fit", "table"}));
  EXPECT_EQ(file["format"], "kalvory-calibration");
  EXPECT_EQ(file["version"], 1);
  EXPECT_EQ(file["created"], "2024-03-05T14:07:00+01:00");
  EXPECT_EQ(file["program_version"], "0.2.0");
  EXPECT_EQ(file["model"]["terms"], Json::array({"((a-b)/(1+Exp((x-c)/d)))+b"}));
  EXPECT_EQ(file["model"]["parameter_names"], Json::array({"I(R,min)", "I(R,max)", "pH0", "dpH"}));
  EXPECT_EQ(file["params"][2].get<double>(), 6.32122650351711);
  EXPECT_EQ(file["analysis"], AnalysisJson(written.analysis));
  // p02's run is not least squares, and it hit its iteration cap: 10000 iterations, 50001
  // evaluations and the cap's message.
  EXPECT_EQ(file["fit"], Json::parse(R"({"initial_values": [0.3, 3.0, 7.0, 0.58], "tolerance": 0.0,
                            "max_iterations": 10000.0, "evaluations": 50001,
                            "iterations": 10000, "message": "No conversion after Max Iters"})"));
  EXPECT_EQ(file["table"]["name"], "p02.txt");
  ASSERT_EQ(file["table"]["points"].size(), 40u);
  // Points keep the table's order, each as [pH, raw].
  EXPECT_EQ(file["table"]["points"][0], Json::array({11.03, 2.0667}));  // the table's first line
}

}  // namespace
}  // namespace kalvory
