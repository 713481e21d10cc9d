// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window on the offscreen platform, driven through its real
// widgets, with scripted dialogs.
#include "window/frm_kurvo.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/temp_folder.h"
#include "fit/catalog.h"
#include "plot/plot.h"
#include "window/frm_kurvo_fixture.h"
#include "window/picture_box.h"
#include "window/qt_dialogs.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::ScriptedDialogs;

// Four points already in the box's rewritten form: one blank between the two numbers and CRLF
// after every row, the last row included; validation cases expect typed tables to come back
// exactly like this.
constexpr char kFourPoints[] = "7 0.2\r\n8 0.3\r\n9 0.5\r\n10 0.6\r\n";
// Points along the curve of the start-up initial values, which stays inside
// the plot of them.
constexpr char kSigmoidPoints[] = "4 0.3\r\n6 0.8\r\n8 2.5\r\n10 3.0\r\n";

// Whether a pixel of this colour lies within one pixel of (x, y).
bool ColorNear(const QImage& image, double x, double y, QColor color) {
  // Scans the 3 x 3 block around the truncated point; for x = 0 the column at -1 fails image.valid
  // and is skipped rather than read, so points on the picture's edge can still match.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint p(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
      if (image.valid(p) && image.pixelColor(p) == color) return true;
    }
  }
  return false;
}

// Nothing is typed or shown before these checks, so they see the state the constructor leaves.
TEST_F(FrmKurvoTest, StartUpLeavesTheSigmoidAndTheInitialValues) {
  const FitState& state = window->State();
  // The expected texts of the guess boxes in slot order; indexing it by i means kSlotCount must
  // not exceed its four entries.
  const Strings guesses = {"0.3", "3.0", "7.0", "0.58"};
  for (int i = 0; i < FrmKurvo::kSlotCount; ++i) {
    const std::string name = "txtGuess(" + std::to_string(i) + ")";
    // Finding the box by its object name checks the name the designer gave as well as the text the
    // window wrote.
    EXPECT_EQ(Find<QLineEdit>(name.c_str())->text().toStdString(), guesses[static_cast<size_t>(i)]);
    EXPECT_TRUE(window->txtGuess(i)->isEnabled());
    EXPECT_TRUE(window->txtAns(i)->isEnabled());
    EXPECT_TRUE(window->txtAns(i)->text().isEmpty());
    EXPECT_TRUE(window->txtAns(i)->isReadOnly());
  }
  EXPECT_EQ(Find<QLineEdit>("txtFTol(0)")->text(), "0");
  EXPECT_EQ(Find<QLineEdit>("txtMaxIters(0)")->text(), "10000");
  EXPECT_EQ(Find<QLineEdit>("txtMaxTry(1)")->text(), "10");
  // 24 catalogue entries, the same count the hidden function list must hold below.
  EXPECT_EQ(state.CatalogCount, 24);
  EXPECT_EQ(state.NTerms, 1);
  EXPECT_EQ(state.NParams, 4);
  EXPECT_EQ(state.NData, 0);
  EXPECT_FALSE(state.Loading);
  // Term 1 is the first term, and its parameters start at index 1: the parameter arrays leave
  // index 0 unused, as the later Params vector with a leading 0.0 also shows.
  EXPECT_EQ(state.TermName[1], "((a-b)/(1+Exp((x-c)/d)))+b");
  EXPECT_EQ(state.TermStart[1], 1);
  EXPECT_EQ(state.EquationText,
            "y = sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)");
  EXPECT_EQ(state.EquationPicture, window->picShowEquation());
  EXPECT_EQ(window->picShowEquation()->FontName(), "Courier New");
  // The status line keeps its start-up text until a plot clears it; no data has been plotted yet.
  EXPECT_EQ(Find<QLabel>("lblInfo")->text(), "Calculating ...");
  EXPECT_FALSE(dialogs.busy);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(Find<QLineEdit>("txtRMS")->isHidden());
  EXPECT_TRUE(window->txtIter()->isHidden());
  EXPECT_FALSE(window->txtIter()->isEnabled());
  EXPECT_TRUE(window->txtIter()->isReadOnly());

  // The hidden model lists hold the catalogue and the start-up selections.
  QComboBox* functions = Find<QComboBox>("cmbNL(0)");
  EXPECT_EQ(functions->count(), 24);
  EXPECT_EQ(functions->currentIndex(), kSigmoidIndex);
  EXPECT_TRUE(functions->isHidden());
  // The list is hidden but still enabled, so its enabled state is decided by the terms selection
  // and not by its visibility.
  EXPECT_TRUE(functions->isEnabled());  // enabled by the number-of-terms selection
  QComboBox* terms = Find<QComboBox>("cmsNLTerms");
  EXPECT_EQ(terms->count(), 1);
  EXPECT_EQ(terms->currentText(), "1");
  EXPECT_TRUE(terms->isHidden());
  EXPECT_FALSE(terms->isEnabled());

  // The plot scale of the fitted curve, from picGraph's 7095 x 4575 twips.
  EXPECT_FLOAT_EQ(window->PlotWidth, 0.99F * 7095.0F);
  EXPECT_FLOAT_EQ(window->PlotHeight, 0.97F * 4575.0F);
  EXPECT_TRUE(window->LastValidData.empty());
  EXPECT_FALSE(window->FromClipboard);
  EXPECT_FALSE(window->FromTextBox);
}

TEST_F(FrmKurvoTest, TheEquationIsTypesetOnTheEquationArea) {
  const QImage& image = window->picShowEquation()->Image();
  // Some pixels stay white and some do not: the area was cleared to white and text was drawn over
  // it.
  EXPECT_GT(CountPixels(image, Qt::white), 0);
  EXPECT_LT(CountPixels(image, Qt::white), image.width() * image.height());
}

TEST_F(FrmKurvoTest, TheWindowHasItsCaptionMenusAndFixedSize) {
  Show();
  EXPECT_EQ(window->windowTitle(), "Kalvory - pH Calibration Tool");
  // 783 x 534 pixels; the status bar below ends exactly at 509 + 25 = 534 and spans the full 783.
  EXPECT_EQ(window->centralWidget()->size(), QSize(783, 534));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  EXPECT_EQ(Find<QAction>("mnuFileOpen")->text(), "&Open");
  EXPECT_EQ(Find<QAction>("mnuFileOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_TRUE(Find<QAction>("mnuFileBlank")->isSeparator());
  EXPECT_EQ(Find<QAction>("mnuFileExit")->text(), "E&xit");
  EXPECT_EQ(Find<QAction>("mnuPaste")->text(), "Paste &Data");

  // Exit closes the window directly: no question is asked and no message appears.
  Find<QAction>("mnuFileExit")->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(dialogs.questions.empty());
}

struct PlaceCase {
  std::string name;  // the control's object name
  // Twips are converted at 15 per pixel, so picGraph's 7095 x 4575 twips become the 473 x 305
  // pixels listed below.
  QRect pixels;      // its place in its container: twips / 15
  QString caption;   // empty where not checked
  QString toolTip;
};

class ControlPlaceTest : public FrmKurvoTest, public ::testing::WithParamInterface<PlaceCase> {};

// The caption is read from whichever property the widget type shows (button text, frame title or
// label text); every control, captioned or not, must also carry an accessible name.
TEST_P(ControlPlaceTest, SitsWhereTheDesignPutsIt) {
  const PlaceCase& c = GetParam();
  auto* control = window->findChild<QWidget*>(QString::fromStdString(c.name));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->geometry(), c.pixels);
  EXPECT_EQ(control->toolTip(), c.toolTip);
  if (!c.caption.isEmpty()) {
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(button->text(), c.caption);
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
      EXPECT_EQ(frame->title(), c.caption);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(label->text(), c.caption);
    }
  }
  EXPECT_FALSE(control->accessibleName().isEmpty());
}

// gtest test names may only hold letters, digits and underscores, so punctuation is dropped:
// "txtFTol(0)" becomes "txtFTol0". Two control names that differ only in punctuation would
// collide.
std::string PlaceName(const ::testing::TestParamInfo<PlaceCase>& info) {
  std::string name;
  for (char c : info.param.name) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// Positions of controls inside a frame are relative to that frame, so txtGuess(0) at (64, 16) lies
// within Frame1, not at the window's top left.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlPlaceTest,
    ::testing::Values(
        PlaceCase{"Frame4", {8, 8, 769, 185}, " Non-linear Fit ", {}},
        PlaceCase{"txtIter", {8, 16, 121, 19}, {}, "Number of Iterations"},
        PlaceCase{"txtFTol(0)", {136, 16, 73, 19}, {}, "Convergence criterion"},
        PlaceCase{"txtRMS", {216, 16, 65, 19}, {}, "RMS Error"},
        PlaceCase{"txtMaxIters(0)", {288, 16, 113, 19}, {}, "Maximum number of iterations"},
        PlaceCase{"txtMaxTry(1)", {408, 16, 49, 19}, {}, "Maximum number of iterations"},
        PlaceCase{"Command1", {760, 8, 1, 9}, "Command1", {}},
        PlaceCase{"cmdTransfer",
                  {32, 136, 145, 41},
                  "Transfer &Result to Initial Value",
                  "Use your answers from one fit as a guess for another"},
        PlaceCase{"cmdSimplex", {209, 136, 105, 41}, "&Least Square Fit", {}},
        PlaceCase{"BtnDataTransfer", {354, 136, 105, 41}, "&Transfer Data", {}},
        PlaceCase{"cmsNLTerms", {480, 136, 41, 21}, {}, "Number of terms"},
        PlaceCase{"cmbNL(0)", {600, 136, 33, 21}, {}, "Function choice"},
        PlaceCase{"picShowEquation", {472, 16, 289, 161}, {}, {}},
        PlaceCase{"Frame1", {8, 32, 217, 97}, " Initial Value ", {}},
        PlaceCase{"txtGuess(0)", {64, 16, 145, 19}, {}, "Initial Value"},
        PlaceCase{"txtGuess(3)", {64, 73, 145, 19}, {}, "Initial Value"},
        PlaceCase{"Label1(0)", {8, 19, 49, 17}, "I(R,min)", {}},
        PlaceCase{"Label1(1)", {16, 38, 41, 17}, "I(R,max)", {}},
        PlaceCase{"Label1(3)", {24, 75, 33, 17}, "dpH", {}},
        PlaceCase{"Frame2", {240, 32, 217, 97}, " Calibration Result ", {}},
        PlaceCase{"txtAns(2)", {56, 54, 145, 19}, {}, "Fitted parameter"},
        PlaceCase{"Label1(4)", {8, 19, 41, 17}, "I(R,min)", {}},
        PlaceCase{"Label1(5)", {0, 38, 49, 17}, "I(R,max)", {}},
        PlaceCase{"picGraph", {8, 200, 473, 305}, {}, {}},
        PlaceCase{"Frame3",
                  {488, 200, 289, 305},
                  " Calibration Value ",
                  "Please paste valid data or upload data from file"},
        PlaceCase{
            "txtInfo", {8, 16, 273, 281}, {}, "Please paste valid data or upload data from file"},
        PlaceCase{"StatusBar1", {0, 509, 783, 25}, {}, {}}),
    PlaceName);

TEST_F(FrmKurvoTest, TheStatusLineSpansTheTopOfTheEquationArea) {
  QLabel* info = window->lblInfo();
  // The status line is a child of the equation area, drawn over it, not a sibling in the frame.
  EXPECT_EQ(info->parentWidget(), window->picShowEquation());
  EXPECT_EQ(info->geometry().width(), window->picShowEquation()->contentsRect().width());
  EXPECT_EQ(info->geometry().height(), 17);
  EXPECT_EQ(info->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(info->palette().color(QPalette::WindowText), QColor(Qt::red));
  // The longest status message must fit the label's width without clipping in the test's font.
  info->setText(QStringLiteral("No conversion after Max Iters"));
  EXPECT_LE(info->fontMetrics().horizontalAdvance(info->text()), info->width());
}

TEST_F(FrmKurvoTest, Command1ShowsAndHidesTheFitSettings) {
  Show();
  QPushButton* toggle = Find<QPushButton>("Command1");
  // The five fit-setting boxes that Command1 shows and hides together.
  const std::vector<QLineEdit*> fields = {window->txtIter(), window->txtRMS(), window->txtFTol(),
                                          window->txtMaxIters(), window->txtMaxTry()};
  struct Step {
    bool shown;
    bool iterEnabled;
    bool rmsEnabled;
  };
  // Starting hidden: shown with txtIter greyed, hidden, shown with both greyed.
  for (const Step& step :
       {Step{true, false, true}, Step{false, false, false}, Step{true, false, false}}) {
    QTest::mouseClick(toggle, Qt::LeftButton);
    for (QLineEdit* field : fields) {
      EXPECT_EQ(field->isVisible(), step.shown) << field->objectName().toStdString();
    }
    EXPECT_EQ(window->txtIter()->isEnabled(), step.iterEnabled);
    EXPECT_EQ(window->txtRMS()->isEnabled(), step.rmsEnabled);
    // The three editable settings are enabled every time the group is visible; only the two result
    // boxes change.
    if (step.shown) {
      EXPECT_TRUE(window->txtFTol()->isEnabled());
      EXPECT_TRUE(window->txtMaxIters()->isEnabled());
      EXPECT_TRUE(window->txtMaxTry()->isEnabled());
    }
  }
}

struct ValidationCase {
  std::string name;
  // An empty string skips the first table, so the case starts with an empty box and no last valid
  // table.
  std::string accepted;  // a table accepted first ("" for none)
  QString typed;         // then typed, with the editor's line ends
  std::string box;       // the box afterwards
  std::string lastValid;
  Strings messages;  // shown while leaving the box after typing
  int nData;
};

class ValidationTest : public FrmKurvoTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(ValidationTest, LeavingTheBoxChecksWhatWasTyped) {
  const ValidationCase& c = GetParam();
  Show();
  // Accepting a table first, and asserting that it raised no message, makes every message later
  // checked come from the typed text alone.
  if (!c.accepted.empty()) {
    TypeAndLeave(QString::fromStdString(c.accepted));
    ASSERT_TRUE(dialogs.messages.empty());
    dialogs.messages.clear();
  }
  // TypeAndLeave types the text and then moves focus away; leaving the box is what triggers
  // validation.
  TypeAndLeave(c.typed);
  EXPECT_EQ(BoxText(), c.box);
  EXPECT_EQ(window->LastValidData, c.lastValid);
  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(window->State().NData, c.nData);
  // The flag marking text that came from the box is cleared again once validation is done.
  EXPECT_FALSE(window->FromTextBox);
}

// Bad tables restore the last valid table or empty the box; short or blank-only text empties the
// box silently, while NData keeps its earlier count.
INSTANTIATE_TEST_SUITE_P(
    Tables, ValidationTest,
    ::testing::Values(ValidationCase{"accepted_and_rewritten_with_crlf",
                                     "",
                                     "7 0.2\n8 0.3\n9 0.5\n10 0.6",
                                     kFourPoints,
                                     kFourPoints,
                                     {},
                                     4},
                      ValidationCase{"empty_lines_dropped",
                                     "",
                                     "\n7 0.2\n\n8 0.3\n9 0.5\n\n\n10 0.6\n",
                                     kFourPoints,
                                     kFourPoints,
                                     {},
                                     4},
                      ValidationCase{"separators_kept_as_blanks",
                                     "",
                                     "7,0.2\n8\t0.3\n9   0.5\n10 0.6\n",
                                     "7 0.2\r\n8 0.3\r\n9   0.5\r\n10 0.6\r\n",
                                     "7 0.2\r\n8 0.3\r\n9   0.5\r\n10 0.6\r\n",
                                     {},
                                     4},
                      ValidationCase{"three_points_accepted_but_too_few",
                                     "",
                                     "7 0.2\n8 0.3\n9 0.5\n",
                                     "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
                                     "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
                                     {"No significant data"},
                                     3},
                      ValidationCase{"rejected_restores_the_last_table",
                                     kFourPoints,
                                     "7 0.2\nabc 0.3\n",
                                     kFourPoints,
                                     kFourPoints,
                                     {"Entered value is not Valid"},
                                     4},
                      ValidationCase{"rejected_without_earlier_table",
                                     "",
                                     "7 0.2 1\n8 0.3\n",
                                     "",
                                     "",
                                     {"Entered value is not Valid"},
                                     0},
                      ValidationCase{"duplicate_ph_values",
                                     "",
                                     "4.0 0.1\n5 0.2\n6 0.3\n4.00 0.4\n",
                                     "",
                                     "",
                                     {"pH value for row  1 and  4 are equal, please change.",
                                      "Entered value is not Valid"},
                                     0},
                      ValidationCase{"two_characters_erased", kFourPoints, "ab", "", "", {}, 4},
                      ValidationCase{"blanks_only_emptied", kFourPoints, "   \n  ", "", "", {}, 4},
                      ValidationCase{"unchanged_table_stays",
                                     kFourPoints,
                                     "7 0.2\n8 0.3\n9 0.5\n10 0.6\n",
                                     kFourPoints,
                                     kFourPoints,
                                     {},
                                     4}),
    testing::CaseName());

// The plot range is taken straight from the data extremes: x from 7 to 10 and y from 0.2 to 0.6.
TEST_F(FrmKurvoTest, AcceptedTableIsPlotted) {
  Show();
  TypeAndLeave(QStringLiteral("7 0.2\n8 0.3\n9 0.5\n10 0.6\n"));
  const FitState& state = window->State();
  EXPECT_EQ(state.PlotXMin, 7.0);
  EXPECT_EQ(state.PlotXMax, 10.0);
  EXPECT_EQ(state.PlotYMin, 0.2);
  EXPECT_EQ(state.PlotYMax, 0.6);
  // A successful plot clears the "Calculating ..." status line.
  EXPECT_TRUE(window->lblInfo()->text().isEmpty());
  // (7, 0.2) at (0, PH) and (10, 0.6) at (PW, 0), in pixels of the image.
  const QImage& image = window->picGraph()->Image();
  // Plot width in image pixels: 7024.05 twips / 15 is about 468.3; the height below is 4437.75 /
  // 15, about 295.9.
  const double pw = 0.99F * 7095.0F / 15.0;
  const double ph = 0.97F * 4575.0F / 15.0;
  EXPECT_TRUE(ColorNear(image, 0.0, ph, Qt::black));
  EXPECT_TRUE(ColorNear(image, pw, 0.0, Qt::black));
  // (8, 0.3) lies one third along x, since (8 - 7) / 3, and a quarter up from the bottom, since
  // (0.3 - 0.2) / 0.4, hence ph x 0.75.
  EXPECT_TRUE(ColorNear(image, pw / 3.0, ph * (1.0 - 0.1 / 0.4), Qt::black));  // (8, 0.3)
}

TEST_F(FrmKurvoTest, TheCurvesOfTheInitialAndFittedValues) {
  // Pasting the sigmoid points draws the curve of the initial values in green; with no fit yet,
  // nothing is blue.
  Paste(kSigmoidPoints);
  EXPECT_GT(CountPixels(window->picGraph()->Image(), kGreen), 0);
  EXPECT_EQ(CountPixels(window->picGraph()->Image(), kBlue), 0);
  // Setting Params by hand stands in for a finished fit; index 0 is the unused slot, and the other
  // four are the fitted parameters in slot order.
  window->State().Params = {0.0, 0.31, 3.02, 7.1, 0.6};
  window->GraphFit();
  EXPECT_GT(CountPixels(window->picGraph()->Image(), kBlue), 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FrmKurvoTest, ANonNumericInitialValueLeavesTheCurveOut) {
  Show();
  // One unreadable initial value is enough to skip the initial curve, silently, while the data
  // points are still drawn.
  window->txtGuess(1)->setText(QStringLiteral("abc"));
  Paste(kSigmoidPoints);
  const QImage& image = window->picGraph()->Image();
  EXPECT_GT(CountPixels(image, Qt::black), 0);
  EXPECT_EQ(CountPixels(image, kGreen), 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FrmKurvoTest, ARebuildLeavesTheBusyPointerUntilThePlot) {
  // Rebuilding the equation turns on the busy pointer and leaves it on; the plot that follows the
  // next paste is what turns it off again.
  window->GetNLEquation();
  EXPECT_TRUE(dialogs.busy);
  EXPECT_EQ(window->lblInfo()->text(), "Calculating ...");
  EXPECT_EQ(window->State().NParams, 4);
  Paste(kFourPoints);
  EXPECT_FALSE(dialogs.busy);
  EXPECT_TRUE(window->lblInfo()->text().isEmpty());
}

TEST_F(FrmKurvoTest, OnePointDrawsNothing) {
  FitState& state = window->State();
  // XData and YData are 1-based, so element 0 is a placeholder and element 1 is the single point.
  state.NData = 1;
  state.XData = {0.0, 7.0};
  state.YData = {0.0, 0.2};
  window->GraphData();
  const QImage& image = window->picGraph()->Image();
  // With one point there is no range to scale by, so the picture stays entirely white and no
  // message is raised.
  EXPECT_EQ(CountPixels(image, Qt::white), image.width() * image.height());
  EXPECT_TRUE(dialogs.messages.empty());
  // The status line still shows its start-up text because no plot was made.
  EXPECT_EQ(window->lblInfo()->text(), "Calculating ...");
}

TEST_F(FrmKurvoTest, EqualXValuesKeepTheOldDrawing) {
  Paste(kFourPoints);
  const QImage before = window->picGraph()->Image();
  // All x values equal gives a zero-wide x range; the message is raised and the earlier picture is
  // kept untouched.
  Paste("7 0.2\r\n7 0.3\r\n7 0.5\r\n7 0.6\r\n");
  EXPECT_EQ(dialogs.messages, Strings{std::string(kNoValidDataMessage)});
  EXPECT_EQ(window->picGraph()->Image(), before);
  // NData reports the four rows of the second paste even though they were not drawn.
  EXPECT_EQ(window->State().NData, 4);
}

TEST_F(FrmKurvoTest, ClickingAButtonValidatesBeforeItsHandler) {
  Show();
  TypeAndLeave(QString::fromLatin1(kFourPoints));
  struct Seen {
    std::string box;
    size_t messages;
  };
  std::vector<Seen> seen;
  // Records the box text and the message count at the moment the button's handler runs, to prove
  // validation ran first.
  QObject::connect(window->cmdSimplex(), &QPushButton::clicked, window.get(), [&] {
    seen.push_back({BoxText(), dialogs.messages.size()});
  });

  // Rejected: the message comes first, then the handler still runs, once.
  window->txtInfo()->setFocus(Qt::MouseFocusReason);
  window->txtInfo()->setPlainText(QStringLiteral("7 0.2\nnot a table\n"));
  QTest::mouseClick(window->cmdSimplex(), Qt::LeftButton);
  ASSERT_EQ(seen.size(), 1U);
  // The rejected text is replaced by the last valid table before the handler runs, so the handler
  // sees kFourPoints.
  EXPECT_EQ(seen[0].box, kFourPoints);
  EXPECT_EQ(seen[0].messages, 1U);
  EXPECT_EQ(dialogs.messages, Strings{"Entered value is not Valid"});
  // Validation does not hold focus in the box: after the rejection, the button keeps the focus the
  // click gave it.
  EXPECT_TRUE(window->cmdSimplex()->hasFocus());

  // Accepted: the handler sees the rewritten table.
  window->txtInfo()->setFocus(Qt::MouseFocusReason);
  window->txtInfo()->setPlainText(QStringLiteral("1 0.1\n2 0.2\n3 0.4\n4 0.5"));
  QTest::mouseClick(window->cmdSimplex(), Qt::LeftButton);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1].box, "1 0.1\r\n2 0.2\r\n3 0.4\r\n4 0.5\r\n");
  EXPECT_EQ(window->State().NData, 4);
  // The accepted table adds no message, so the total is still the single one from the rejection.
  EXPECT_EQ(dialogs.messages.size(), 1U);
}

TEST_F(FrmKurvoTest, AnAccessKeyValidatesBeforeTheButtonsHandler) {
  Show();
  std::vector<std::string> seen;
  QObject::connect(window->BtnDataTransfer(), &QPushButton::clicked, window.get(),
                   [&] { seen.push_back(BoxText()); });
  window->txtInfo()->setFocus(Qt::MouseFocusReason);
  window->txtInfo()->setPlainText(QStringLiteral("7 0.2\n\n8 0.3\n9 0.5\n10 0.6"));
  // Alt+T is the access key of "&Transfer Data"; it moves focus off the box, which validates it,
  // before the button's handler runs.
  QTest::keyClick(window->txtInfo(), Qt::Key_T, Qt::AltModifier);
  // QTRY_COMPARE keeps processing events until the handler has run, since the shortcut may reach
  // the button only through queued events.
  QTRY_COMPARE(seen.size(), 1U);
  // The blank line is dropped and the table rewritten before the handler reads the box.
  EXPECT_EQ(seen[0], kFourPoints);
  EXPECT_EQ(window->LastValidData, kFourPoints);
  // The validation said nothing; the handler ran and found no result yet.
  EXPECT_EQ(dialogs.messages, Strings{"No Data Available in Result"});
}

TEST_F(FrmKurvoTest, ClickingALabelOrTheMenuDoesNotLeaveTheBox) {
  Show();
  window->txtInfo()->setFocus(Qt::MouseFocusReason);
  window->txtInfo()->setPlainText(QStringLiteral("not a table"));
  // Neither the label nor the graph takes focus, so the box keeps it and its invalid text raises
  // no message.
  QTest::mouseClick(window->Label1(0), Qt::LeftButton);
  QTest::mouseClick(window->picGraph(), Qt::LeftButton);
  EXPECT_TRUE(window->txtInfo()->hasFocus());
  EXPECT_TRUE(dialogs.messages.empty());
}

struct PasteCase {
  std::string name;
  std::string box;  // the box before, as table text
  std::string clipboard;
  std::vector<bool> answers;
  Strings questions;
  Strings messages;
  std::string boxAfter;
  int nData;
};

class PasteTest : public FrmKurvoTest, public ::testing::WithParamInterface<PasteCase> {};

// SetInfoText fills the box without validating it; the scripted answers reply, in order, to any
// question asked during the paste.
TEST_P(PasteTest, PastesTheClipboardAfterAsking) {
  const PasteCase& c = GetParam();
  window->SetInfoText(c.box);
  dialogs.answers.assign(c.answers.begin(), c.answers.end());
  Paste(c.clipboard);
  EXPECT_EQ(dialogs.questions, c.questions);
  EXPECT_EQ(dialogs.messages, c.messages);
  EXPECT_EQ(BoxText(), c.boxAfter);
  EXPECT_EQ(window->State().NData, c.nData);
  EXPECT_FALSE(window->FromClipboard);
  // A paste does not record its table as the last valid one in any of these cases.
  EXPECT_TRUE(window->LastValidData.empty());
}

// Pasting over a non-empty box asks first; a clipboard of nine characters or fewer is refused with
// a message, and a non-numeric header row is kept in the box but not counted as a point.
INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteTest,
    ::testing::Values(
        PasteCase{
            "into_an_empty_box", "", "7 0.2\n8 0.3\n9 0.5\n10 0.6\n", {}, {}, {}, kFourPoints, 4},
        PasteCase{"over_data_with_ok",
                  "1 2\r\n",
                  "7 0.2\n8 0.3\n9 0.5\n10 0.6\n",
                  {true},
                  {"OK to overwrite current data?"},
                  {},
                  kFourPoints,
                  4},
        PasteCase{"over_data_with_cancel",
                  "1 2\r\n",
                  "7 0.2\n8 0.3\n9 0.5\n10 0.6\n",
                  {false},
                  {"OK to overwrite current data?"},
                  {},
                  "1 2\r\n",
                  0},
        PasteCase{"nine_characters_refused",
                  "",
                  "7.0 0.512",
                  {},
                  {},
                  {"There are no data to paste"},
                  "",
                  0},
        PasteCase{"empty_clipboard_refused",
                  "1 2\r\n",
                  "",
                  {},
                  {},
                  {"There are no data to paste"},
                  "1 2\r\n",
                  0},
        PasteCase{"header_kept_and_too_few_points",
                  "",
                  "pH raw\n7 0.2\n8 0.3\n",
                  {},
                  {},
                  {"No significant data"},
                  "pH raw\r\n7 0.2\r\n8 0.3\r\n",
                  2}),
    testing::CaseName());

// Each test starts with one row already in the box, so a load that should change nothing can be
// seen to keep it.
class OpenTest : public FrmKurvoTest {
 protected:
  void SetUp() override {
    FrmKurvoTest::SetUp();
    // Set after the fixture's own SetUp, which creates the window.
    window->SetInfoText("1 2\r\n");
  }
  testing::TempFolder folder;
};

TEST_F(OpenTest, CancelledChangesNothing) {
  // std::nullopt is the scripted answer of a cancelled file dialog.
  dialogs.openFiles.push_back(std::nullopt);
  Find<QAction>("mnuFileOpen")->trigger();
  ASSERT_EQ(dialogs.openRequests.size(), 1U);
  EXPECT_EQ(dialogs.openRequests[0].title, "Select a data file");
  // The filter keeps its description, a pipe, and semicolon-separated patterns.
  EXPECT_EQ(dialogs.openRequests[0].filter, "Data file txt,dat|*.txt;*.dat;");
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(BoxText(), "1 2\r\n");
}

TEST_F(OpenTest, AFileThatCannotBeReadIsReportedAndChangesNothing) {
  // A folder and a file that does not exist both fail to read; each message must name the path.
  for (const std::string& path : {folder.Root().string(), folder.Path("missing.txt")}) {
    dialogs.messages.clear();
    dialogs.openFiles.push_back(path);
    Find<QAction>("mnuFileOpen")->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1U) << path;
    EXPECT_NE(dialogs.messages[0].find(path), std::string::npos) << dialogs.messages[0];
    EXPECT_EQ(BoxText(), "1 2\r\n");
    // A failed load leaves NData at zero, because the prefilled row was never counted.
    EXPECT_EQ(window->State().NData, 0);
  }
}

TEST_F(OpenTest, CtrlOLoadsAFileWithAHeader) {
  Show();
  // The header uses a tab and holds one byte above 127; the data rows are tab-separated.
  const std::string path =
      folder.File("points.dat", "pH\traw \xB1 0.01\r\n7\t0.2\r\n8\t0.3\r\n9\t0.5\r\n10\t0.6\r\n");
  dialogs.openFiles.push_back(path);
  window->txtGuess(0)->setFocus();
  // Ctrl+O works while another control, here the first guess box, has focus.
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogs.openRequests.size(), 1U);
  // Tabs become blanks, and the header's high byte comes back as a two-byte UTF-8 sequence in the
  // box's text.
  EXPECT_EQ(BoxText(), "pH raw \xC2\xB1 0.01\r\n7 0.2\r\n8 0.3\r\n9 0.5\r\n10 0.6\r\n");
  EXPECT_EQ(window->State().NData, 4);
  EXPECT_TRUE(dialogs.messages.empty());
  // Loading a file, like pasting, leaves no last valid table behind.
  EXPECT_TRUE(window->LastValidData.empty());
  EXPECT_GT(CountPixels(window->picGraph()->Image(), Qt::black), 0);
}

// With real message boxes the release of a click that brings up a message
// goes to nowhere: the box is modal. The click must still happen, once.
TEST(FrmKurvoRealDialogsTest, AMessageDuringAClickKeepsTheClick) {
  QtDialogs dialogs;
  // Real dialogs need a window to parent their boxes, so SetWindow is given the window once it
  // exists.
  FrmKurvo window(dialogs, PinnedClock);
  dialogs.SetWindow(&window);
  window.show();
  window.activateWindow();
  // The click must reach an active window for focus to move from the box to the button.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  int clicks = 0;
  QObject::connect(window.cmdSimplex(), &QPushButton::clicked, &window, [&] { ++clicks; });
  window.txtInfo()->setFocus(Qt::MouseFocusReason);
  window.txtInfo()->setPlainText(QStringLiteral("not a table"));

  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::Critical;
  QTimer poll;
  QStringList later;  // the messages of the fit command that the click runs
  // Runs inside each modal loop: the first box is recorded and the held mouse button is released
  // on cmdSimplex, which is what completes the click; later boxes only have their text recorded;
  // each box is then closed with OK.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (title.isEmpty()) {
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      QTest::mouseRelease(window.cmdSimplex(), Qt::LeftButton);
    } else {
      later.append(box->text());
    }
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(5);
  // The press moves focus and validates, so this call returns only after every modal box it
  // brought up has been closed.
  QTest::mousePress(window.cmdSimplex(), Qt::LeftButton);
  poll.stop();

  EXPECT_EQ(title, "Kalvory - pH Calibration Tool");
  EXPECT_EQ(text, "Entered value is not Valid");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(clicks, 1);
  // The one click runs the fit command once, and that command reports the empty table as too
  // little data.
  EXPECT_EQ(later, QStringList{QStringLiteral("No significant data")});
  // The release sent during the modal box left the button up rather than stuck down.
  EXPECT_FALSE(window.cmdSimplex()->isDown());
  // The rejected text is emptied because no earlier table was accepted.
  EXPECT_TRUE(window.txtInfo()->toPlainText().isEmpty());
}

TEST(FrmKurvoLocaleTest, InitialValuesUseTheRegionalDecimalComma) {
  // The locale is set before the window is built, so the initial values are written with a decimal
  // comma.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ScriptedDialogs dialogs;
  FrmKurvo window(dialogs, PinnedClock);
  EXPECT_EQ(window.txtGuess(0)->text(), "0,3");
  EXPECT_EQ(window.txtGuess(3)->text(), "0,58");
  const std::optional<ParamVector> initial = window.InitialValues();
  ASSERT_TRUE(initial.has_value());
  // Index 1 holds the first slot's value, as the parameter vectors are 1-based.
  EXPECT_EQ((*initial)[1], 0.3);
  EXPECT_EQ((*initial)[4], 0.58);
  window.txtGuess(2)->setText(QStringLiteral("7.5"));
  // Under the German locale "7.5" does not parse, so a single unreadable slot makes the whole
  // vector empty.
  EXPECT_FALSE(window.InitialValues().has_value());
  // Restores the C locale so that later tests in the same process format numbers with a point.
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace kalvory
