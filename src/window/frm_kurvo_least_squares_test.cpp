// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting right from the calibration window: the notice below the form after
// a flagged fit, Fit by Least Squares, Starting Values from Table, and the
// questions before a flagged fit is kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "base/testing/temp_folder.h"
#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/history_actions.h"

namespace kalvory {
namespace {

using testing::TempFolder;

const std::string kSourceDir = KALVORY_SOURCE_DIR;
// A noise-free table of a falling signal: the search from the start-up values
// ends at pH0 below -1 and the analysis flags it; its optimum has pH0 7.131.
const std::string kFallingTable =
    std::string(KALVORY_TEST_DATA_DIR) + "/derived/dlr-ph-t-model-10C.txt";

class LeastSquaresMenuTest : public FrmKurvoTest {
 protected:
  void FitFlagged() {
    window->OpenDataFile(kFallingTable);
    window->cmdSimplex()->click();
    ASSERT_NE(window->Session().LastFit(), nullptr);
    ASSERT_FALSE(window->Session().LastFitFlags().empty());
  }
  QLabel* Notice() const { return window->lblNotUsable(); }
};

TEST_F(LeastSquaresMenuTest, TheMenuOffersBothWaysWithTheirKeys) {
  EXPECT_EQ(window->mnuCalibrationLeastSquares()->text(), "Fit by &Least Squares");
  EXPECT_EQ(window->mnuCalibrationLeastSquares()->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_EQ(window->mnuCalibrationStartingValues()->text(), "Starting Values from Ta&ble");
  EXPECT_EQ(window->mnuCalibrationStartingValues()->shortcut(), QKeySequence("Ctrl+G"));
  EXPECT_TRUE(window->mnuCalibrationStartingValues()->isEnabled());
}

TEST_F(LeastSquaresMenuTest, AFlaggedFitIsSaidBelowTheFormUntilTheTableChanges) {
  Show();
  QWidget* client = Find<QWidget>("client");
  const QRect formBefore = client->geometry();
  EXPECT_FALSE(Notice()->isVisible());
  FitFlagged();
  // The window's own result texts are those of any fit.
  EXPECT_EQ(window->lblInfo()->text(), "No conversion after Max Iters");
  ASSERT_TRUE(Notice()->isVisible());
  EXPECT_TRUE(Notice()->text().startsWith(
      "This fit is not usable: the points cannot tell the parameters apart, and the search "
      "stopped short of the best fit (ill-conditioned, better-fit-exists). Fit by Least Squares "
      "(Ctrl+L)"))
      << Notice()->text().toStdString();
  EXPECT_EQ(Notice()->accessibleName(), Notice()->text());
  // Below the form, which keeps its place and size.
  EXPECT_EQ(client->geometry(), formBefore);
  EXPECT_GE(Notice()->geometry().top(), client->geometry().bottom());

  TypeAndLeave(window->txtInfo()->toPlainText() + "10.5\t0.9\n");
  EXPECT_FALSE(Notice()->isVisible());
  EXPECT_EQ(Notice()->accessibleName(), "");
}

TEST_F(LeastSquaresMenuTest, FitByLeastSquaresReachesTheOptimumAndIsReadWith) {
  Show();
  FitFlagged();
  window->mnuCalibrationLeastSquares()->trigger();
  const FittedCalibration* fit = window->Session().LastFit();
  ASSERT_NE(fit, nullptr);
  EXPECT_EQ(fit->result.method, FitMethod::LeastSquares);
  EXPECT_NEAR(fit->result.params[3], 7.131060549212153, 1e-6);
  EXPECT_EQ(window->txtAns(2)->text(), "7.131");
  EXPECT_TRUE(window->lblInfo()->text().startsWith("Least squares converged after"));
  EXPECT_FALSE(Notice()->isVisible());
  EXPECT_TRUE(window->Session().ReadingIsLastFit());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(LeastSquaresMenuTest, StartingValuesFromTheTableLetTheSearchFindTheOptimum) {
  window->OpenDataFile(kFallingTable);
  window->mnuCalibrationStartingValues()->trigger();
  // The plateaus at the table's ends, pH0 where the signal is half-way.
  EXPECT_NEAR(window->txtGuess(0)->text().toDouble(), 3.21, 0.01);
  EXPECT_NEAR(window->txtGuess(1)->text().toDouble(), 0.893, 0.01);
  EXPECT_NEAR(window->txtGuess(2)->text().toDouble(), 7.1, 0.3);
  window->cmdSimplex()->click();
  ASSERT_NE(window->Session().LastFit(), nullptr);
  EXPECT_TRUE(window->Session().LastFitFlags().empty());
  EXPECT_NEAR(window->Session().LastFit()->result.params[3], 7.131060549212153, 1e-3);

  // Another model has no start of its own.
  window->cmbNL()->setCurrentIndex(window->cmbNL()->findText("a/(1+Exp(b-cx))"));
  window->cmbNL_Click(0);
  EXPECT_FALSE(window->mnuCalibrationStartingValues()->isEnabled());
  EXPECT_FALSE(window->mnuCalibrationStartingValues()->toolTip().isEmpty());
}

TEST_F(LeastSquaresMenuTest, SaveAddAndReadAskBeforeKeepingAFlaggedFit) {
  const TempFolder folder;
  FitFlagged();
  // A flagged fit is not read with until the user says so.
  EXPECT_FALSE(window->Session().ReadingIsLastFit());
  EXPECT_TRUE(window->mnuCalibrationRead()->isEnabled());

  const std::string path = folder.Path("flagged.json");
  dialogs.answers = {false};
  window->mnuCalibrationSave()->trigger();
  ASSERT_EQ(dialogs.cancelPreselected.size(), 1U);
  EXPECT_EQ(dialogs.cancelPreselected[0],
            "This fit is not usable: the points cannot tell the parameters apart, and the search "
            "stopped short of the best fit (ill-conditioned, better-fit-exists). Save its "
            "calibration anyway?");
  EXPECT_TRUE(dialogs.saveRequests.empty());
  dialogs.answers = {true};
  dialogs.saveFiles = {path};
  window->mnuCalibrationSave()->trigger();
  EXPECT_TRUE(std::filesystem::exists(path));

  dialogs.answers = {false};
  window->mnuCalibrationRead()->trigger();
  EXPECT_EQ(window->ReadPh(), nullptr);
  EXPECT_FALSE(window->Session().ReadingIsLastFit());
  dialogs.answers = {true};
  window->mnuCalibrationRead()->trigger();
  EXPECT_NE(window->ReadPh(), nullptr);
  EXPECT_TRUE(window->Session().ReadingIsLastFit());

  dialogs.answers = {false};
  Find<QAction>("mnuCalibrationAddToHistory")->trigger();
  EXPECT_EQ(dialogs.cancelPreselected.size(), 5U);
  EXPECT_EQ(window->History()->AddDialog(), nullptr);
  EXPECT_TRUE(dialogs.cancelPreselected.back().ends_with("Add it to the history anyway?"));
}

}  // namespace
}  // namespace kalvory
