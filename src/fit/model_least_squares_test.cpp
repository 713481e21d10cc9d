// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/model_least_squares.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/sigmoid_derivatives.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Points of one table, with x[i] and y[i] belonging together, from index 0 as the fit functions
// take them.
struct Points {
  std::vector<double> x;
  std::vector<double> y;
};

Points LoadPoints(const std::string& path) {
  Points points;
  // Each read point is split into the two vectors in the order the file gives them.
  for (const testing::Point& point : testing::ReadPoints(path)) {
    points.x.push_back(point.x);
    points.y.push_back(point.y);
  }
  return points;
}

// The window's start-up model with the table's points appended and NData counting them, so
// FitStateLeastSquares sees a sigmoid-alone model and can self-start.
FitState SigmoidState(const Points& points) {
  FitState state;
  SetUpSigmoidModel(state);
  for (size_t i = 0; i < points.x.size(); ++i) {
    state.XData.push_back(points.x[i]);
    state.YData.push_back(points.y[i]);
    ++state.NData;
  }
  return state;
}

const nlohmann::json& ExpectedAnalysis() {
  // Parsed once, on the first call, then shared by every example case; it holds per-table figures
  // keyed by table name.
  static const nlohmann::json expected = nlohmann::json::parse(testing::ReadBytes(
      std::string(KALVORY_SOURCE_DIR) + "/src/analysis/testdata/analysis-expected.json"));
  return expected;
}

// The largest |J'r| over the columns, relative to |J column| |r|: zero at a
// least-squares optimum, whatever the units of the raw values.
double OptimalityOfSigmoid(const Points& points, const std::vector<double>& params) {
  // The worst over the four columns is kept, so one badly met parameter is enough to raise the
  // result.
  double worst = 0.0;
  // For each parameter k, the dot product of its Jacobian column with the residuals is divided by
  // both norms. The result is a cosine, so scaling y or a column by any factor leaves it
  // unchanged.
  for (int k = 0; k < 4; ++k) {
    double dot = 0.0, column = 0.0, residual = 0.0;
    for (size_t i = 0; i < points.x.size(); ++i) {
      std::array<double, 4> g{};
      // g receives the four partial derivatives at this point, in parameter order.
      SigmoidGradient(params.data(), points.x[i], g.data());
      // The residual is recomputed for each column from the sigmoid's closed form; its sum of
      // squares is the same for every k.
      const double r =
          (params[0] - params[1]) / (std::exp((points.x[i] - params[2]) / params[3]) + 1.0) +
          params[1] - points.y[i];
      dot += g[k] * r;
      column += g[k] * g[k];
      residual += r * r;
    }
    // A worst value below 1e-6 means every column is almost orthogonal to the residual vector.
    worst = std::max(worst, std::fabs(dot) / std::sqrt(column * residual));
  }
  return worst;
}

// The table's name is both the file stem under examples and the key in the expected analysis.
struct ExampleCase {
  std::string name;
};

class LeastSquaresExample : public ::testing::TestWithParam<ExampleCase> {};

// Every example table reaches the least-squares optimum from the self-start,
// also p08 (points on the acid side only), where the default search stops far
// from it, and the sum of squares is SumSq's at the parameters, bit for bit.
TEST_P(LeastSquaresExample, ReachesTheOptimumFromTheSelfStart) {
  const std::string& name = GetParam().name;
  const FitState state =
      SigmoidState(LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/" + name + ".txt"));
  // With no initial values, the sigmoid-alone model takes the self-start route.
  const LeastSquaresResult result = FitStateLeastSquares(state, std::nullopt);

  // Stops this case on a failed fit, since the figures below mean nothing then.
  ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
  EXPECT_EQ(result.message, LeastSquaresConvergedMessage(result.iterations));
  const double optimum = ExpectedAnalysis()[name]["least_squares_optimum_ss"];
  // A relative tolerance of 1e-9 against the recorded optimum, so tables of any magnitude are
  // judged alike.
  EXPECT_NEAR(result.sumOfSquares, optimum, 1e-9 * optimum);
  // The converged rows recorded further down show, for instance, seven evaluations for six
  // iterations.
  EXPECT_GT(result.evaluations, result.iterations);

  ParamVector p{};
  // Parameters come back from index 0, but ParamVector is read from index 1, so they are shifted
  // by one and slot 0 stays 0.
  std::copy(result.params.begin(), result.params.end(), p.begin() + 1);
  testing::ScriptedDialogs dialogs;
  EXPECT_EQ(result.sumOfSquares, SumSq(state, ResolveModel(state), p, dialogs));
}

INSTANTIATE_TEST_SUITE_P(Examples, LeastSquaresExample,
                         ::testing::Values(ExampleCase{"p01"}, ExampleCase{"p02"},
                                           ExampleCase{"p03"}, ExampleCase{"p04"},
                                           ExampleCase{"p05"}, ExampleCase{"p06"},
                                           ExampleCase{"p07"}, ExampleCase{"p08"},
                                           ExampleCase{"p09"}, ExampleCase{"p10"}),
                         testing::CaseName());

// Initial values given for the sigmoid are used as they are: a start at the
// window's start-up values reaches the same optimum as the self-start.
TEST(FitStateLeastSquares, TakesInitialValuesWhenGiven) {
  const FitState state =
      SigmoidState(LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/p02.txt"));
  // Slot 0 is a placeholder: FitStateLeastSquares reads initial values from index 1 and needs more
  // entries than NParams, so four parameters take five entries.
  const double initial[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  const LeastSquaresResult fromGuess = FitStateLeastSquares(state, initial);
  const LeastSquaresResult fromSelfStart = FitStateLeastSquares(state, std::nullopt);
  ASSERT_EQ(fromGuess.stop, LeastSquaresStop::Converged);
  for (size_t k = 0; k < 4; ++k) {
    // An absolute 1e-8 per parameter; p02's fitted parameters lie between about 0.3 and 7.
    EXPECT_NEAR(fromGuess.params[k], fromSelfStart.params[k], 1e-8) << k;
  }
}

// NIST's Ratkowsky 2 table, "higher difficulty", with the catalogue's
// logistic a/(1+Exp(b-cx)), from both of NIST's starts, with differenced
// derivatives: the certified values.
TEST(FitModelLeastSquares, CertifiedValuesOfNistRatkowsky2) {
  const Points points =
      LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/src/analysis/testdata/nist-rat42.txt");
  // Nine points, against three parameters.
  ASSERT_EQ(points.x.size(), 9u);
  FitState state;
  SetUpSigmoidModel(state);
  // The catalogue position of the logistic, found by its name.
  const TermChoice logistic{static_cast<int32_t>(FindTerm("a/(1+Exp(b-cx))")), "a/(1+Exp(b-cx))"};
  // RebuildModel alone leaves NTerms at the sigmoid's 1, which still fits this one-term model.
  RebuildModel(state, std::span(&logistic, 1));
  const Model model = ResolveModel(state);
  constexpr double kCertified[] = {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02};
  constexpr double kCertifiedSumOfSquares = 8.0565229338E+00;

  // Two starts, the second nearer the certified values than the first; both must reach the same
  // point.
  for (const std::vector<double>& start :
       {std::vector<double>{100.0, 1.0, 0.1}, std::vector<double>{75.0, 2.5, 0.07}}) {
    // This model is not the sigmoid alone, so the fit goes through forward differences.
    const LeastSquaresResult result = FitModelLeastSquares(model, 3, points.x, points.y, start);
    ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
    for (size_t k = 0; k < 3; ++k) {
      // Each parameter must match to 1e-8 relative to its certified value.
      EXPECT_NEAR(result.params[k], kCertified[k], 1e-8 * kCertified[k]) << "from " << start[0];
    }
    EXPECT_NEAR(result.sumOfSquares, kCertifiedSumOfSquares, 1e-9 * kCertifiedSumOfSquares);
  }
}

// The test's name and the file name inside the test data's real folder.
struct TitrationCase {
  std::string name;
  std::string file;
};

class LeastSquaresTitration : public ::testing::TestWithParam<TitrationCase> {};

// Plate-reader titrations with raw values near 1e4 (one of them not
// monotonic, one short of a plateau) fit from the self-start, and so do the
// same tables in units a million times larger: the optimum is the same curve.
TEST_P(LeastSquaresTitration, FitsFromTheSelfStartInAnyUnits) {
  const Points points =
      LoadPoints(std::string(KALVORY_TEST_DATA_DIR) + "/real/" + GetParam().file);
  // Seven points, against four parameters.
  ASSERT_EQ(points.x.size(), 7u);
  // The points are fitted directly, without a FitState, through the self-start path.
  const LeastSquaresResult result = FitSigmoidLeastSquares(points.x, points.y);
  ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
  // These tables have no recorded optimum, so the fit is judged by the optimality measure.
  EXPECT_LT(OptimalityOfSigmoid(points, result.params), 1e-6);

  Points scaled = points;
  // The same points with raw values a million times larger.
  for (double& y : scaled.y) y *= 1e6;
  const LeastSquaresResult large = FitSigmoidLeastSquares(scaled.x, scaled.y);
  ASSERT_EQ(large.stop, LeastSquaresStop::Converged) << large.message;
  // The levels a and b are in raw units and scale by 1e6. pH0 and dpH are in pH and must not move.
  // The sum of squares scales by 1e6 squared, 1e12.
  EXPECT_NEAR(large.params[0], 1e6 * result.params[0], 1e-6 * std::fabs(large.params[0]));
  EXPECT_NEAR(large.params[1], 1e6 * result.params[1], 1e-6 * std::fabs(large.params[1]));
  EXPECT_NEAR(large.params[2], result.params[2], 1e-6 * result.params[2]);
  EXPECT_NEAR(large.params[3], result.params[3], 1e-6 * result.params[3]);
  EXPECT_NEAR(large.sumOfSquares, 1e12 * result.sumOfSquares, 1e-6 * large.sumOfSquares);
}

INSTANTIATE_TEST_SUITE_P(Real, LeastSquaresTitration,
                         ::testing::Values(TitrationCase{"not_monotonic", "clophfit-A01-y1.txt"},
                                           TitrationCase{"no_alkaline_plateau",
                                                         "clophfit-A01-y2.txt"},
                                           TitrationCase{"no_acid_plateau", "clophfit-H04-y2.txt"}),
                         testing::CaseName());

// One recorded fit: which table and which start, the parameters in model order, and the sum,
// counts and stop reason the fit must repeat.
struct RecordedFit {
  std::string table;  // from the source folder
  bool fromWindowStart;
  std::array<double, 4> params;
  double sumOfSquares;
  int iterations;
  int evaluations;
  LeastSquaresStop stop;
};

// Named constants so each row reads as self-start or window start, converged or limit reached.
constexpr bool kSelfStart = false;
constexpr bool kWindowStart = true;
constexpr LeastSquaresStop kConverged = LeastSquaresStop::Converged;
constexpr LeastSquaresStop kLimitReached = LeastSquaresStop::LimitReached;

// The sigmoid's fit of every example and real table, from its self-start and
// from the window's start-up values, as the fit on Eigen's dynamically sized
// Levenberg-Marquardt gave them: the fit on fixed-size storage takes the same
// steps, so it stops after as many iterations, at the same parameters to
// 1e-12 relative (also where the start leads far away, and where the
// evaluations run out on a table with two steps).
TEST(FitStateLeastSquares, TakesTheStepsRecordedForEveryTable) {
  // Most converged rows show one evaluation more than iterations. The window start on the real and
  // plate tables can take many more. Both plate-two-steps rows stop at 2000 evaluations with
  // LimitReached.
  const std::vector<RecordedFit> recorded = {
    {"examples/p01.txt", kSelfStart, {0.42086653433251808, 3.1303537165003523, 6.8051299596008237, 0.8459430388450816}, 0.0012487375732491077, 6, 7, kConverged},
    {"examples/p01.txt", kWindowStart, {0.42086653486262654, 3.1303537157088615, 6.8051299591756278, 0.84594303733848053}, 0.0012487375732490925, 7, 8, kConverged},
    {"examples/p02.txt", kSelfStart, {0.31500571127835314, 2.0827978753103098, 6.3212265038194184, 0.514027452954671}, 0.0050226333498355523, 5, 6, kConverged},
    {"examples/p02.txt", kWindowStart, {0.31500571134643945, 2.0827978753144296, 6.321226503958596, 0.51402745287423035}, 0.005022633349835561, 7, 8, kConverged},
    {"examples/p03.txt", kSelfStart, {0.45402125720003883, 3.4196800445275732, 7.4471938094624237, 0.85664116570861781}, 0.015529143543266731, 6, 7, kConverged},
    {"examples/p03.txt", kWindowStart, {0.45402125705404339, 3.419680044912266, 7.4471938097042756, 0.85664116611440122}, 0.015529143543266649, 6, 7, kConverged},
    {"examples/p04.txt", kSelfStart, {0.30480593076055446, 2.2962238857789803, 6.8870413506791017, 0.66664468556936485}, 0.0068845109429046068, 5, 6, kConverged},
    {"examples/p04.txt", kWindowStart, {0.30480593022085506, 2.2962238861089177, 6.8870413503513186, 0.66664468669366828}, 0.0068845109429045929, 6, 7, kConverged},
    {"examples/p05.txt", kSelfStart, {0.20692436954972543, 2.4766098336712385, 6.6404078671813602, 0.66914327086721859}, 0.024955329079023536, 6, 7, kConverged},
    {"examples/p05.txt", kWindowStart, {0.20692437275154901, 2.4766098327147814, 6.6404078702927922, 0.66914326611339703}, 0.024955329079023619, 7, 8, kConverged},
    {"examples/p06.txt", kSelfStart, {0.26214117591173125, 3.1822578238745787, 7.9517052821754763, 0.73757188089708836}, 0.055498333462532967, 6, 7, kConverged},
    {"examples/p06.txt", kWindowStart, {0.26214117579923163, 3.1822578244972477, 7.9517052827164338, 0.73757188146985708}, 0.055498333462532884, 7, 8, kConverged},
    {"examples/p07.txt", kSelfStart, {0.31701196298669432, 3.8290761383198126, 6.4209911358512892, 0.80813119873970574}, 0.05627149755464303, 5, 6, kConverged},
    {"examples/p07.txt", kWindowStart, {0.31701196349361155, 3.829076138028209, 6.4209911359639733, 0.80813119818160273}, 0.056271497554643141, 6, 7, kConverged},
    {"examples/p08.txt", kSelfStart, {0.32316746457277884, 1.6489993855020524, 7.3064331613878677, 0.52325625481335347}, 0.0037365917946483767, 9, 10, kConverged},
    {"examples/p08.txt", kWindowStart, {0.32316746592958923, 1.6489993104793459, 7.3064331017655748, 0.52325623647514508}, 0.0037365917946483016, 10, 11, kConverged},
    {"examples/p09.txt", kSelfStart, {0.20683434047346055, 2.8804157345092762, 7.0447916422484891, 0.6230319658240373}, 0.0018032064226885293, 6, 7, kConverged},
    {"examples/p09.txt", kWindowStart, {0.20683434047345708, 2.880415734509278, 7.0447916422484838, 0.62303196582404463}, 0.0018032064226885271, 6, 7, kConverged},
    {"examples/p10.txt", kSelfStart, {0.30725665665818275, 2.1880881211559737, 7.0695487456460171, 1.9154155065434599}, 0.0047318983948974646, 6, 7, kConverged},
    {"examples/p10.txt", kWindowStart, {0.30725665625140913, 2.1880881216487085, 7.0695487458405628, 1.915415507873101}, 0.0047318983948974524, 8, 9, kConverged},
    {"testdata/real/clophfit-A01-y1.txt", kSelfStart, {53671.949577838292, 28928.590509964066, 7.9828450297936842, 0.32817165858249914}, 9536024.689327009, 10, 11, kConverged},
    {"testdata/real/clophfit-A01-y1.txt", kWindowStart, {530.84507600411723, 46154.142857142855, -459.31160724710065, 2.5587379309368856}, 607366128.85714281, 21, 29, kConverged},
    {"testdata/real/clophfit-A01-y2.txt", kSelfStart, {1331.6719802135124, 26019.286164187688, 8.1140901494728901, 0.47582843493954868}, 8411.1235809293667, 5, 6, kConverged},
    {"testdata/real/clophfit-A01-y2.txt", kWindowStart, {2722.0652411558021, 8255.9999999961965, 1119.1329007581749, -32.243131522420484}, 440947590, 17, 25, kConverged},
    {"testdata/real/clophfit-H04-y2.txt", kSelfStart, {5068.820489877362, 35916.695197150686, 6.6766831769180559, 0.48568385448642393}, 660806.61877527984, 8, 9, kConverged},
    {"testdata/real/clophfit-H04-y2.txt", kWindowStart, {5068.8205535068491, 35916.695175389126, 6.6766831787046268, 0.48568385141095244}, 660806.61877528287, 46, 56, kConverged},
    {"testdata/replicates/plate-falling.txt", kSelfStart, {40980.389175067598, 3562.8975566903428, 6.8261358034850481, 0.45497740995738223}, 2234533.6977824094, 5, 6, kConverged},
    {"testdata/replicates/plate-falling.txt", kWindowStart, {40980.389193812691, 3562.8975453505668, 6.8261358028887527, 0.45497741133360842}, 2234533.6977824033, 46, 56, kConverged},
    {"testdata/replicates/plate-two-steps.txt", kSelfStart, {400113.8037982125, -11991762.844935445, 273.33520355460888, 77.349012821933812}, 47528915.205462173, 1948, 2000, kLimitReached},
    {"testdata/replicates/plate-two-steps.txt", kWindowStart, {-9283348.1040616892, 396773.23884591903, 249.98198399345819, -76.016593351322769}, 47529017.483422451, 1870, 2000, kLimitReached},
    {"testdata/derived/dlr-ph-t-model-10C.txt", kSelfStart, {3.2145420600946397, 0.88952442976429091, 7.1310605492121191, 0.44895387428071198}, 2.1262295200340298e-15, 4, 5, kConverged},
    {"testdata/derived/dlr-ph-t-model-10C.txt", kWindowStart, {3.2145420600946477, 0.88952442976426127, 7.1310605492121315, 0.44895387428071121}, 2.1262295194668187e-15, 7, 8, kConverged},
    {"testdata/derived/dlr-ph-t-model-20C.txt", kSelfStart, {3.2138938358093863, 0.89493100036042572, 7.0362114019609088, 0.44895384552204071}, 1.4433013009785677e-15, 5, 6, kConverged},
    {"testdata/derived/dlr-ph-t-model-20C.txt", kWindowStart, {3.2138938358093867, 0.89493100036042572, 7.0362114019609079, 0.44895384552204093}, 1.4433013130749591e-15, 7, 8, kConverged},
    {"testdata/derived/dlr-ph-t-model-30C.txt", kSelfStart, {3.2161416035354828, 0.93636308511613398, 6.9410787551224011, 0.4489538443955095}, 3.9293186554857923e-15, 4, 5, kConverged},
    {"testdata/derived/dlr-ph-t-model-30C.txt", kWindowStart, {3.2161416035354824, 0.93636308511613398, 6.9410787551224011, 0.44895384439550939}, 3.9293186593787775e-15, 7, 8, kConverged},
    {"testdata/derived/dlr-ph-t-model-40C.txt", kSelfStart, {3.2191498125126397, 0.94069411570099015, 6.8477132332080881, 0.44895383611814516}, 7.2916013228905427e-15, 4, 5, kConverged},
    {"testdata/derived/dlr-ph-t-model-40C.txt", kWindowStart, {3.2191498125126392, 0.94069411570099004, 6.8477132332080881, 0.44895383611814516}, 7.2916013603641131e-15, 7, 8, kConverged},
  };
  // The window's start-up values with a placeholder in slot 0, since FitStateLeastSquares reads
  // from index 1.
  const double windowStart[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  for (const RecordedFit& expected : recorded) {
    // One test walks every row, so each failure is labelled with its table and start.
    SCOPED_TRACE(expected.table + (expected.fromWindowStart ? " from the window's start" : ""));
    // A fresh state for each row, so no points or model carry over from the previous table.
    FitState state;
    SetUpSigmoidModel(state);
    testing::AddPoints(state,
                       testing::ReadPoints(std::string(KALVORY_SOURCE_DIR) + "/" + expected.table));
    // The row's flag picks between the window's values and the self-start.
    const LeastSquaresResult result =
        expected.fromWindowStart ? FitStateLeastSquares(state, windowStart)
                                 : FitStateLeastSquares(state, std::nullopt);
    EXPECT_EQ(result.stop, expected.stop);
    // Iterations and evaluations must match exactly, so the fit must take the same steps.
    EXPECT_EQ(result.iterations, expected.iterations);
    EXPECT_EQ(result.evaluations, expected.evaluations);
    ASSERT_EQ(result.params.size(), 4u);
    // A relative 1e-12 per parameter, which scales with the very large values of far-away fits.
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(result.params[k], expected.params[k], 1e-12 * std::fabs(expected.params[k])) << k;
    }
    EXPECT_NEAR(result.sumOfSquares, expected.sumOfSquares, 1e-12 * expected.sumOfSquares);
  }
}

// Points to refuse and the message FitSigmoidLeastSquares must give for them.
struct RefusalCase {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
  std::string message;
};

class LeastSquaresRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Points that no sigmoid can be fitted to are refused before any evaluation,
// with a message that says why.
TEST_P(LeastSquaresRefusal, SaysWhy) {
  const RefusalCase& c = GetParam();
  // The sigmoid from its self-start, so the messages cover both the point checks and the
  // self-start's own refusals.
  const LeastSquaresResult result = FitSigmoidLeastSquares(c.x, c.y);
  EXPECT_EQ(result.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.evaluations, 0);
}

// Non-finite values for the point checks.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Empty tables pass the finite-point check and fall to the count check, 0 of 4. The NaN at index 2
// is reported as point 3, counting from 1. The overflowing table has only finite values, so its
// refusal comes from the self-start.
INSTANTIATE_TEST_SUITE_P(
    Points, LeastSquaresRefusal,
    ::testing::Values(
        RefusalCase{"three_points",
                    {4.1, 6.3, 8.9},
                    {0.52, 1.37, 2.81},
                    "Least squares needs at least as many points as parameters (3 points for 4 "
                    "parameters)"},
        RefusalCase{"no_points",
                    {},
                    {},
                    "Least squares needs at least as many points as parameters (0 points for 4 "
                    "parameters)"},
        RefusalCase{"flat_table",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {1.25, 1.25, 1.25, 1.25, 1.25},
                    "All raw values are equal: the table shows no transition"},
        RefusalCase{"equal_ends",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {1.25, 1.9, 2.4, 1.7, 1.25},
                    "The raw values at the lowest and the highest pH are equal: the table shows "
                    "no transition between two levels"},
        RefusalCase{"one_ph",
                    {6.3, 6.3, 6.3, 6.3, 6.3},
                    {1.1, 1.3, 1.2, 1.4, 1.5},
                    "All points have the same pH: there is no curve"},
        RefusalCase{"nan_raw_value",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {0.4, 0.7, kNaN, 2.1, 2.6},
                    "Point 3 has a pH or raw value that is not a finite number"},
        RefusalCase{"infinite_ph",
                    {4.2, 5.1, 6.3, 7.4, kInf},
                    {0.4, 0.7, 1.5, 2.1, 2.6},
                    "Point 5 has a pH or raw value that is not a finite number"},
        RefusalCase{"raw_values_overflow_the_start",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {-1.7e308, -1.6e308, 0.2e308, 1.6e308, 1.7e308},
                    "The raw values are too large to start a fit from"}),
    testing::CaseName());

TEST(FitStateLeastSquares, AModelWithoutSelfStartNeedsInitialValues) {
  // Five points under the sigmoid model, which the next lines replace by a line through the
  // origin.
  FitState state = SigmoidState({{4.2, 5.1, 6.3, 7.4, 8.8}, {0.4, 0.7, 1.5, 2.1, 2.6}});
  const TermChoice line{static_cast<int32_t>(FindTerm("a*x")), "a*x"};
  // The one-term line is not the sigmoid alone, so without initial values there is no self-start
  // to fall back on.
  RebuildModel(state, std::span(&line, 1));
  const LeastSquaresResult refused = FitStateLeastSquares(state, std::nullopt);
  EXPECT_EQ(refused.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(refused.message,
            "This model has no self-start: give initial values for its parameters");

  // Slot 0 is unused again. For these points sum(xy) = 1.68 + 3.57 + 9.45 + 15.54 + 22.88 = 53.12,
  // and sum(x^2) = 215.54.
  const double initial[] = {0.0, 1.0};
  const LeastSquaresResult fitted = FitStateLeastSquares(state, initial);
  ASSERT_EQ(fitted.stop, LeastSquaresStop::Converged) << fitted.message;
  // The slope of a line through the origin: sum(xy) / sum(x^2).
  EXPECT_NEAR(fitted.params[0], 53.12 / 215.54, 1e-9);
}

TEST(FitModelLeastSquares, ATermOutsideTheCatalogueIsRefused) {
  FitState state = SigmoidState({{4.2, 5.1, 6.3, 7.4, 8.8}, {0.4, 0.7, 1.5, 2.1, 2.6}});
  // The name no longer matches a catalogue entry, while the state keeps the sigmoid's four
  // parameters.
  state.TermName[1] = "a*x^3";
  // There are enough initial values and the points are finite, so the refusal comes from the term.
  const double initial[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  const LeastSquaresResult result = FitStateLeastSquares(state, initial);
  EXPECT_EQ(result.stop, LeastSquaresStop::Refused);
  // The message FitModelLeastSquares gives when a resolved term is Missing.
  EXPECT_EQ(result.message, kMissingFunctionMessage);
}

}  // namespace
}  // namespace kalvory
