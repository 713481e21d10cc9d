// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/refinement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/testing/sigmoid_table.h"
#include "fit/model_builder.h"
#include "fit/model_least_squares.h"

namespace kalvory {
namespace {

// One expected outcome: a table path relative to the source folder, the start the run began from,
// and the four sigmoid parameters and sum of squares it reached.
struct RecordedRefinement {
  std::string table;  // from the source folder
  bool fromFitEnd;    // else from the window's start-up values
  std::array<double, 4> params;
  double sumOfSquares;
};

// Names for the fromFitEnd flag, so that each recorded row states its start in words.
constexpr bool kWindowStart = false;
constexpr bool kFitEnd = true;

// The sigmoid's refinement of every example and real table, from the
// window's start-up values and from the end of the table's least-squares
// fit, as Eigen's dynamically sized Levenberg-Marquardt gave them: the
// solver of four parameters takes the same steps to the same point.
TEST(RefineLeastSquares, TakesTheStepsRecordedForEveryTable) {
  // Each table appears twice, once per start. The rows keep every digit the runs gave, so any
  // change in the sequence of steps shows up even where the end point is as good a fit.
  const std::vector<RecordedRefinement> recorded = {
      {"examples/p01.txt", kWindowStart, {0.42086653486260767, 3.1303537157089378, 6.805129959177143, 0.84594303734176601}, 0.0012487375732490899},
      {"examples/p01.txt", kFitEnd, {0.42086653433251808, 3.1303537165003523, 6.8051299596008237, 0.8459430388450816}, 0.0012487375732491077},
      {"examples/p02.txt", kWindowStart, {0.31500571134643945, 2.0827978753144296, 6.321226503958596, 0.51402745287423035}, 0.005022633349835561},
      {"examples/p02.txt", kFitEnd, {0.31500571127835314, 2.0827978753103098, 6.3212265038194184, 0.514027452954671}, 0.0050226333498355523},
      {"examples/p03.txt", kWindowStart, {0.45402125705404339, 3.419680044912266, 7.4471938097042756, 0.85664116611440122}, 0.015529143543266649},
      {"examples/p03.txt", kFitEnd, {0.45402125714462027, 3.4196800446736084, 7.4471938095542392, 0.85664116586265515}, 0.015529143543266666},
      {"examples/p04.txt", kWindowStart, {0.30480593022085506, 2.2962238861089177, 6.8870413503513186, 0.66664468669366828}, 0.0068845109429045929},
      {"examples/p04.txt", kFitEnd, {0.30480593030171838, 2.2962238860594102, 6.887041350400283, 0.66664468652511022}, 0.0068845109429045764},
      {"examples/p05.txt", kWindowStart, {0.20692437021382001, 2.476609833472565, 6.6404078678261067, 0.66914326988075967}, 0.024955329079023536},
      {"examples/p05.txt", kFitEnd, {0.20692436954972543, 2.4766098336712385, 6.6404078671813602, 0.66914327086721859}, 0.024955329079023536},
      {"examples/p06.txt", kWindowStart, {0.26214117579923163, 3.1822578244972477, 7.9517052827164338, 0.73757188146985708}, 0.055498333462532884},
      {"examples/p06.txt", kFitEnd, {0.26214117589864061, 3.1822578239863506, 7.9517052822846379, 0.7375718809905687}, 0.055498333462532759},
      {"examples/p07.txt", kWindowStart, {0.31701196283127064, 3.8290761384091607, 6.4209911358166627, 0.80813119891076513}, 0.05627149755464303},
      {"examples/p07.txt", kFitEnd, {0.31701196298669432, 3.8290761383198126, 6.4209911358512892, 0.80813119873970574}, 0.05627149755464303},
      {"examples/p08.txt", kWindowStart, {0.32316746592958923, 1.6489993104793459, 7.3064331017655748, 0.52325623647514508}, 0.0037365917946483016},
      {"examples/p08.txt", kFitEnd, {0.32316746685788122, 1.6489992591503928, 7.3064330609733341, 0.52325622392861015}, 0.0037365917946483029},
      {"examples/p09.txt", kWindowStart, {0.20683434047345708, 2.880415734509278, 7.0447916422484838, 0.62303196582404463}, 0.0018032064226885271},
      {"examples/p09.txt", kFitEnd, {0.20683434047345728, 2.8804157345092776, 7.0447916422484846, 0.62303196582404341}, 0.0018032064226885277},
      {"examples/p10.txt", kWindowStart, {0.30725665625140913, 2.1880881216487085, 7.0695487458405628, 1.915415507873101}, 0.0047318983948974524},
      {"examples/p10.txt", kFitEnd, {0.30725665665818275, 2.1880881211559737, 7.0695487456460171, 1.9154155065434599}, 0.0047318983948974646},
      {"testdata/real/clophfit-A01-y1.txt", kWindowStart, {530.84507600411723, 46154.142857142855, -459.31160724710065, 2.5587379309368856}, 607366128.85714281},
      {"testdata/real/clophfit-A01-y1.txt", kFitEnd, {53671.949820768219, 28928.589914972636, 7.9828450346833328, 0.32817170420267444}, 9536024.6893262547},
      {"testdata/real/clophfit-A01-y2.txt", kWindowStart, {2722.0652411558021, 8255.9999999961965, 1119.1329007581749, -32.243131522420484}, 440947590},
      {"testdata/real/clophfit-A01-y2.txt", kFitEnd, {1331.6719802135124, 26019.286164187688, 8.1140901494728901, 0.47582843493954868}, 8411.1235809293667},
      {"testdata/real/clophfit-H04-y2.txt", kWindowStart, {5068.8205535068491, 35916.695175389126, 6.6766831787046268, 0.48568385141095244}, 660806.61877528287},
      {"testdata/real/clophfit-H04-y2.txt", kFitEnd, {5068.820489877362, 35916.695197150686, 6.6766831769180559, 0.48568385448642393}, 660806.61877527984},
      {"testdata/replicates/plate-falling.txt", kWindowStart, {40980.389193812691, 3562.8975453505668, 6.8261358028887527, 0.45497741133360842}, 2234533.6977824033},
      {"testdata/replicates/plate-falling.txt", kFitEnd, {40980.389173213705, 3562.8975577466308, 6.826135803547797, 0.45497740982361762}, 2234533.6977824029},
      {"testdata/replicates/plate-two-steps.txt", kWindowStart, {-9283348.1040616892, 396773.23884591903, 249.98198399345819, -76.016593351322769}, 47529017.483422451},
      {"testdata/replicates/plate-two-steps.txt", kFitEnd, {406456.63218487252, -26813793.31956568, 345.37067114931415, 79.977127716713312}, 47528726.093130812},
      {"testdata/derived/dlr-ph-t-model-10C.txt", kWindowStart, {3.2145420600946477, 0.88952442976426127, 7.1310605492121315, 0.44895387428071121}, 2.1262295194668187e-15},
      {"testdata/derived/dlr-ph-t-model-10C.txt", kFitEnd, {3.2145420600946397, 0.88952442976429091, 7.1310605492121191, 0.44895387428071198}, 2.1262295200340298e-15},
      {"testdata/derived/dlr-ph-t-model-40C.txt", kWindowStart, {3.2191498125126392, 0.94069411570099004, 6.8477132332080881, 0.44895383611814516}, 7.2916013603641131e-15},
      {"testdata/derived/dlr-ph-t-model-40C.txt", kFitEnd, {3.2191498125126397, 0.94069411570099015, 6.8477132332080881, 0.44895383611814504}, 7.2916012883018998e-15},
  };
  // Each row builds a fresh state, so no points or model from an earlier table carry over.
  for (const RecordedRefinement& expected : recorded) {
    // Every failure message then names the table and, for the second row of a pair, the start.
    SCOPED_TRACE(expected.table + (expected.fromFitEnd ? " from the fit's end" : ""));
    FitState state;
    SetUpSigmoidModel(state);
    testing::AddPoints(state,
                       testing::ReadPoints(std::string(KALVORY_SOURCE_DIR) + "/" + expected.table));
    const Curve curve = Curve::OfState(state);
    // XData and YData are copied from their second element on, so x and y hold just the points.
    const std::vector<double> x(state.XData.begin() + 1, state.XData.end());
    const std::vector<double> y(state.YData.begin() + 1, state.YData.end());
    // The ParamVector is 1-based, as RefineLeastSquares reads start[1] to start[4]. Slot 0 is
    // unused, and slots 1 to 4 hold the window's start-up values.
    ParamVector start{0.0, 0.3, 3.0, 7.0, 0.58};
    // The fit's parameters come 0-based in fit.params, so parameter k goes into slot k + 1 and
    // replaces the start-up value there.
    if (expected.fromFitEnd) {
      const LeastSquaresResult fit = FitStateLeastSquares(state, std::nullopt);
      for (size_t k = 0; k < 4; ++k) start[k + 1] = fit.params[k];
    }
    // When the curve reports four parameters and all four start values are finite,
    // RefineLeastSquares takes the four-parameter solver; the recorded values check that branch.
    const std::optional<LeastSquaresPoint> refined = RefineLeastSquares(curve, x, y, start);
    // ASSERT_TRUE returns from the whole test, so a failure here skips the rows after this one.
    ASSERT_TRUE(refined);
    // The tolerance is relative to the recorded value: for a parameter of 6.8 the allowed
    // difference is 6.8e-12.
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(refined->params[k + 1], expected.params[k],
                  1e-12 * std::fabs(expected.params[k]))
          << k;
    }
    // The bound is relative here as well, so even the sums near 1e-15 are held to about twelve
    // digits.
    EXPECT_NEAR(refined->sumOfSquares, expected.sumOfSquares, 1e-12 * expected.sumOfSquares);
  }
}

}  // namespace
}  // namespace kalvory
