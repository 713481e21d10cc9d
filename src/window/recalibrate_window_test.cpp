// SPDX-License-Identifier: GPL-3.0-or-later
// The Recalibrate window, driven through its widgets on the offscreen
// platform: its numbers against Recalibrate's for the same base and buffers,
// its refusals, the file it saves and the entry it adds to a history built in
// a temporary SQLite file.
#include "window/recalibrate_window.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "history/content_hash.h"
#include "history/history_changes.h"
#include "history/location/history_location.h"
#include "history/testing/calibration_files.h"
#include "recalibration/recalibration_file.h"
#include "temperature/temperature_fit.h"
#include "temperature/temperature_json.h"
#include "temperature/temperature_table.h"
#include "window/add_to_history_dialog.h"
#include "window/frm_kurvo_fixture.h"
#include "window/history_access.h"
#include "window/history_actions.h"
#include "window/history_window.h"
#include "window/recalibrate_actions.h"
#include "window/recalibration_inputs.h"
#include "window/testing/window_checks.h"

namespace kalvory {
namespace {

using testing::TempFolder;

// Both roots come from build definitions and end in a slash, so a file name can be appended
// directly.
const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";
const std::string kTestData = std::string(KALVORY_TEST_DATA_DIR) + "/";
// Every history entry these tests add or expect is filed under this sensor, and the refusal texts
// quote it.
const std::string kSensor = "PSt3-0417";

// The window's clock in the file's form: the pinned minute in local time.
std::string PinnedIso() {
  // Only year to minute are taken from the pinned clock, so the seconds are zero.
  const ReportDate when = PinnedClock();
  const QDateTime local(QDate(when.year, when.month, when.day), QTime(when.hour, when.minute));
  // Re-expressing the local moment at its own fixed offset makes the ISO text carry an explicit
  // numeric offset, which is the form the saved file's created field is compared against.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// The sigmoid of a calibration at pH x, its signal scaled by `scale`.
double Raw(const Calibration& c, double x, double scale) {
  const std::vector<double>& p = c.params;
  // With p3 > 0 the value tends to p0 well below p2, tends to p1 well above it, and is their mean
  // at x = p2. For params {0.35, 2.9, 7.2, 0.6} at x = 7.2: (0.35 - 2.9) / 2 + 2.9 = 1.625, and
  // with scale 0.8 it is 1.3.
  return scale * ((p[0] - p[1]) / (1.0 + std::exp((x - p[2]) / p[3])) + p[1]);
}

class RecalibrateWindowTest : public FrmKurvoTest {
 protected:
  void SetUp() override {
    FrmKurvoTest::SetUp();
    // Stored settings are cleared here and again in TearDown, so each test starts with none and
    // leaves none behind.
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    // Each test gets its own SQLite file inside its temporary folder, and the window is pointed at
    // it before any history action runs.
    history = folder.Path("history.sqlite");
    window->History()->SetLocation(QString::fromStdString(history));
  }
  void TearDown() override {
    // The window goes first, so whatever it may store while closing is wiped by the clear that
    // follows.
    window.reset();
    QSettings(QStringLiteral("kalvory"), QStringLiteral("kalvory")).clear();
    FrmKurvoTest::TearDown();
  }

  void FitP02() {
    window->OpenDataFile(kExamples + "p02.txt");
    window->cmdSimplex()->click();
    // An ASSERT in a void helper only leaves the helper; the caller goes on, but the test is
    // already marked failed.
    ASSERT_NE(window->Session().LastFit(), nullptr);
  }

  QAction* MenuItem() const {
    // Found by object name, so renaming the action makes this null and every caller then
    // dereferences it.
    return window->findChild<QAction*>(QStringLiteral("mnuCalibrationRecalibrate"));
  }

  RecalibrateWindow& Open() {
    // Triggering is expected to create and show the window at once, because its pointer is
    // dereferenced right after.
    MenuItem()->trigger();
    return *window->Recalibration()->Window();
  }

  // The last fit's calibration as the window's base holds it.
  Calibration LastFitBase() const { return ParseCalibrationFile(window->LastFitFileText()); }

  // Two buffers from the base's curve with both plateaus x 0.8, at pH0 -+ 1.5.
  std::vector<Buffer> SunkBuffers(const Calibration& base) const {
    // One buffer sits 1.5 below the midpoint pH0 and one 1.5 above, with no temperature. For
    // params {0.35, 2.9, 7.2, 0.6} the raw values are about 0.8 x 0.543 = 0.435 at pH 5.7 and 0.8
    // x 2.707 = 2.165 at pH 8.7.
    std::vector<Buffer> buffers;
    for (double x : {base.params[2] - 1.5, base.params[2] + 1.5}) {
      buffers.push_back({x, Raw(base, x, 0.8), std::nullopt});
    }
    return buffers;
  }

  // Types the buffers into the table, each cell in its shortest exact form.
  static void Type(RecalibrateWindow& shown, const std::vector<Buffer>& buffers) {
    // Only columns 0 (pH) and 1 (raw) are set, from row 0 on. The window is left to add rows as
    // cells fill.
    QTableWidget* table = shown.Buffers();
    for (size_t k = 0; k < buffers.size(); ++k) {
      const int row = static_cast<int>(k);
      // ShortestText lets the window parse back exactly the doubles the expected result is
      // computed from, so ExpectShows can compare results without tolerances.
      table->setItem(row, 0,
                     new QTableWidgetItem(QString::fromStdString(ShortestText(buffers[k].ph))));
      table->setItem(row, 1,
                     new QTableWidgetItem(QString::fromStdString(ShortestText(buffers[k].raw))));
    }
  }

  void WaitForHistory() const {
    HistoryAccess& access = window->History()->Access();
    // History work finishes asynchronously, so the test polls Busy for up to ten seconds and fails
    // if it is still busy.
    ASSERT_TRUE(QTest::qWaitFor([&access] { return !access.Busy(); }, 10000));
  }

  // Holds the history file and every file these tests write or open through the fake dialogs.
  TempFolder folder;
  std::string history;
};

QString Cell(const QTableWidget* table, int row, int column) {
  // A missing item gives an empty string, so a blank cell fails the comparison instead of
  // crashing.
  const QTableWidgetItem* item = table->item(row, column);
  return item == nullptr ? QString() : item->text();
}

QString Full(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  // The tooltip holds the full-precision value, while the cell text may be rounded.
  return item == nullptr ? QString() : item->toolTip();
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The window shows what Recalibrate gives for the same base, buffers and
// mode: every parameter base -> new with its standard error, each buffer
// read by both, the warnings.
void ExpectShows(const RecalibrateWindow& shown, const Recalibration& expected) {
  // Columns 1 to 4 are the base value, the new value (its cell rounded to six significant digits,
  // its tooltip full), the standard error taken as the square root of the covariance diagonal, and
  // changed or kept depending on whether the index appears in expected.changed.
  const QTableWidget* params = shown.Parameters();
  ASSERT_EQ(params->rowCount(), 4);
  const Calibration& c = expected.calibration;
  for (int k = 0; k < 4; ++k) {
    const size_t i = static_cast<size_t>(k);
    SCOPED_TRACE(k);
    EXPECT_EQ(Full(params, k, 1), Q(ShortestText(expected.baseParams[i])));
    EXPECT_EQ(Full(params, k, 2), Q(ShortestText(c.params[i])));
    EXPECT_EQ(Cell(params, k, 2), Q(SignificantText(c.params[i], 6)));
    ASSERT_TRUE(c.covariance.has_value());
    EXPECT_EQ(Full(params, k, 3), Q(ShortestText(std::sqrt((*c.covariance)[i][i]))));
    const bool changed =
        std::find(expected.changed.begin(), expected.changed.end(), i) != expected.changed.end();
    EXPECT_EQ(Cell(params, k, 4), changed ? "changed" : "kept");
  }
  // Columns 3, 4 and 5 of the readings are the pH read by the base, the pH read by the new
  // calibration, and the new reading's u95.
  const QTableWidget* readings = shown.Readings();
  ASSERT_EQ(readings->rowCount(), static_cast<int>(expected.buffers.size()));
  for (int row = 0; row < readings->rowCount(); ++row) {
    const BufferReading& b = expected.buffers[static_cast<size_t>(row)];
    SCOPED_TRACE(row);
    EXPECT_EQ(Full(readings, row, 3), Q(ShortestText(*b.before.ph)));
    EXPECT_EQ(Full(readings, row, 4), Q(ShortestText(*b.after.ph)));
    ASSERT_TRUE(b.after.u95.has_value());
    EXPECT_EQ(Full(readings, row, 5), Q(ShortestText(*b.after.u95)));
  }
  const QListWidget* warnings = shown.Warnings();
  // With no warnings the list still shows one placeholder item rather than being empty.
  if (expected.warnings.empty()) {
    ASSERT_EQ(warnings->count(), 1);
    EXPECT_EQ(warnings->item(0)->text(), "No warnings.");
  } else {
    // Warnings are listed in the core's order, each with an icon.
    ASSERT_EQ(warnings->count(), static_cast<int>(expected.warnings.size()));
    for (int k = 0; k < warnings->count(); ++k) {
      EXPECT_EQ(warnings->item(k)->text(), Q(expected.warnings[static_cast<size_t>(k)].message));
      EXPECT_FALSE(warnings->item(k)->icon().isNull());
    }
  }
  // Any result enables both Save and Add.
  EXPECT_TRUE(shown.SaveButton()->isEnabled());
  EXPECT_TRUE(shown.AddButton()->isEnabled());
}

TEST_F(RecalibrateWindowTest, ShowsRecalibratesNumbersForTheLastFitInEachMode) {
  // The item can act before any fit: the window opens a base itself.
  EXPECT_TRUE(MenuItem()->isEnabled());
  EXPECT_EQ(MenuItem()->text(), "R&ecalibrate\u2026");
  FitP02();
  RecalibrateWindow& shown = Open();
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.BaseLabel()->text(), "Base: the last fit");
  EXPECT_TRUE(shown.Buffers()->isColumnHidden(2));  // no temperature model
  const Calibration base = LastFitBase();
  const std::vector<Buffer> buffers = SunkBuffers(base);
  Type(shown, buffers);
  EXPECT_GE(shown.Buffers()->rowCount(), 3);  // a blank row after the typed ones

  // Combo index 0, 1 and 2 stand for two-point, gain and offset, in that order.
  const struct {
    int index;
    RecalibrationMode mode;
  } modes[] = {{0, RecalibrationMode::TwoPoint},
               {1, RecalibrationMode::Gain},
               {2, RecalibrationMode::Offset}};
  QStringList explanations;
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.index);
    // The display is checked right after the index changes, so the recomputation must happen
    // synchronously.
    shown.ModeBox()->setCurrentIndex(mode.index);
    const Recalibration expected = Recalibrate(base, buffers, {.mode = mode.mode});
    ExpectShows(shown, expected);
    explanations << shown.ModeExplanation()->text();
  }
  explanations.removeDuplicates();
  // After duplicates are dropped, three texts remain only if each mode has its own explanation.
  EXPECT_EQ(explanations.size(), 3);

  // Two-point and gain both recover the sunken plateaus: the new
  // calibration reads the buffers at their pH.
  shown.ModeBox()->setCurrentIndex(0);
  // The scale of 0.8 shifts the base's readings by more than 0.1, while the new calibration reads
  // each buffer within 1e-9 of its pH.
  ASSERT_TRUE(shown.Result().has_value());
  for (const BufferReading& b : shown.Result()->buffers) {
    EXPECT_NEAR(*b.after.ph, b.buffer.ph, 1e-9);
    EXPECT_GT(std::abs(*b.before.ph - b.buffer.ph), 0.1);
  }
  EXPECT_EQ(shown.Status()->text(), "Two-point of the last fit with 2 buffers, not yet saved.");

  // Copy takes the values at full precision, as they go into the file.
  QTest::mouseClick(shown.CopyButton(), Qt::LeftButton);
  const QString copied = QGuiApplication::clipboard()->text();
  for (double value : shown.Result()->calibration.params) {
    // Each value must appear between two tabs, so the copy is tab-separated with a further field
    // after each value.
    EXPECT_TRUE(copied.contains(QLatin1Char('\t') + Q(ShortestText(value)) + QLatin1Char('\t')))
        << copied.toStdString();
  }
}

TEST_F(RecalibrateWindowTest, ARefusalIsSaidInTheWindowAndNothingIsSaved) {
  FitP02();
  RecalibrateWindow& shown = Open();
  const Calibration base = LastFitBase();
  // Returns the core's refusal text, or "not refused". Any other exception escapes and fails the
  // test. The window has to show this text unchanged.
  const auto coreRefusal = [](const Calibration& from, std::vector<Buffer> buffers,
                              RecalibrationMode mode) {
    try {
      Recalibrate(from, buffers, {.mode = mode});
    } catch (const RecalibrationRefused& refused) {
      return std::string(refused.what());
    }
    return std::string("not refused");
  };
  const double ph0 = base.params[2];
  const std::string phText = ShortestText(ph0);
  // Beyond both plateaus, which offset keeps.
  const double beyondRaw = 2.0 * std::max(std::abs(base.params[0]), std::abs(base.params[1]));
  const std::string beyond = ShortestText(beyondRaw);
  // Each case gives the rows as text pairs, the mode index and the exact status it should produce.
  const struct {
    const char* what;
    std::vector<std::array<std::string, 2>> rows;
    int mode;
    std::string said;
  } cases[] = {
      {"no buffers", {}, 0, coreRefusal(base, {}, RecalibrationMode::TwoPoint)},
      {"one buffer for two-point",
       {{phText, "1.5"}},
       0,
       coreRefusal(base, {{ph0, 1.5, std::nullopt}}, RecalibrationMode::TwoPoint)},
      {"a raw value the base cannot read",
       {{phText, beyond}},
       2,
       coreRefusal(base, {{ph0, beyondRaw, std::nullopt}}, RecalibrationMode::Offset)},
      {"a cell that is not a number",
       {{"7", "1.5"}, {"8", "1,2x"}},
       0,
       "Row 2: the raw value '1,2x' is not a number."},
      {"a missing cell", {{"7", ""}}, 1, "Row 1: the raw value is missing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // clearContents empties the cells but keeps the rows, so each case starts from a blank table.
    shown.Buffers()->clearContents();
    for (size_t r = 0; r < c.rows.size(); ++r) {
      for (int column = 0; column < 2; ++column) {
        shown.Buffers()->setItem(static_cast<int>(r), column,
                                 new QTableWidgetItem(Q(c.rows[r][static_cast<size_t>(column)])));
      }
    }
    // Between the first two cases the index stays at 0, and QComboBox emits no change for that.
    // The window must therefore already have recomputed from the cell edits.
    shown.ModeBox()->setCurrentIndex(c.mode);
    EXPECT_EQ(shown.Status()->text().toStdString(), c.said);
    EXPECT_FALSE(shown.Result().has_value());
    EXPECT_EQ(shown.Parameters()->rowCount(), 0);
    EXPECT_EQ(shown.Readings()->rowCount(), 0);
    EXPECT_FALSE(shown.SaveButton()->isEnabled());
    EXPECT_FALSE(shown.AddButton()->isEnabled());
    // Clicking a disabled button does nothing, so no save dialog is requested.
    QTest::mouseClick(shown.SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialogs.saveRequests.empty());
  }
  // An empty folder shows that not even the history file was created.
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("")));

  // A model other than the sigmoid: the core's reason, naming it.
  const std::string otherText = testing::ExponentialCalibrationFile(2, 0.1, "e");
  const std::string other = folder.File("exp.json", otherText);
  dialogs.openFiles.push_back(other);
  QTest::mouseClick(shown.OpenButton(), Qt::LeftButton);
  // Typed after opening, since the status is compared with the refusal for these exact buffers.
  Type(shown, SunkBuffers(base));
  EXPECT_EQ(shown.BaseLabel()->text(), "Base: exp.json");
  EXPECT_EQ(
      shown.Status()->text().toStdString(),
      coreRefusal(ParseCalibrationFile(otherText), SunkBuffers(base), RecalibrationMode::TwoPoint));
  EXPECT_FALSE(shown.SaveButton()->isEnabled());
}

TEST_F(RecalibrateWindowTest, SaveWritesTheRecalibrationsFileAndGuardsTheBase) {
  // Runs the fit once and keeps its base as a const for the rest of the test.
  const Calibration p02 = [this] {
    FitP02();
    return LastFitBase();
  }();
  // A base from a file, opened in the window.
  const std::string baseText = window->LastFitFileText();
  // Writing the base to a file gives it a path, which Save later guards against.
  const std::string basePath = folder.File("p02.json", baseText);
  RecalibrateWindow& shown = Open();
  dialogs.openFiles.push_back(basePath);
  QTest::mouseClick(shown.OpenButton(), Qt::LeftButton);
  EXPECT_EQ(shown.BaseLabel()->text(), "Base: p02.json");
  const std::vector<Buffer> buffers = SunkBuffers(p02);
  Type(shown, buffers);
  // On failure the status is streamed, so the reason Save stayed disabled shows in the test
  // output.
  ASSERT_TRUE(shown.SaveButton()->isEnabled()) << shown.Status()->text().toStdString();

  const std::string out = folder.Path("recalibrated.json");
  // The output does not exist yet, so no replace question should be asked.
  dialogs.saveFiles.push_back(out);
  QTest::mouseClick(shown.SaveButton(), Qt::LeftButton);
  // Byte equality checks the base text, its content hash, the pinned creation time and the program
  // version as written into the file.
  const Recalibration expected =
      Recalibrate(ParseCalibrationFile(baseText), buffers, {.mode = RecalibrationMode::TwoPoint});
  const std::string written = testing::ReadBytes(out);
  EXPECT_EQ(written, RecalibrationFileText(expected, {.baseText = baseText,
                                                      .baseHash = ContentHash(baseText),
                                                      .created = PinnedIso(),
                                                      .programVersion = kVersion}));
  // The written file must also parse back as a calibration with the new parameters.
  EXPECT_EQ(ParseCalibrationFile(written).params, expected.calibration.params);
  EXPECT_TRUE(dialogs.messages.empty());

  // Over an existing file only when the user says so; never over the base.
  shown.ModeBox()->setCurrentIndex(1);
  dialogs.saveFiles.push_back(out);
  // Answering no must leave the earlier file byte for byte.
  dialogs.answers.push_back(false);
  QTest::mouseClick(shown.SaveButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.questions.size(), 1U);
  EXPECT_EQ(dialogs.questions[0], out + " exists. Replace it?");
  EXPECT_EQ(testing::ReadBytes(out), written);
  // The base path is refused with a message and no replace question is asked, as the question
  // count staying at 1 shows.
  dialogs.saveFiles.push_back(basePath);
  QTest::mouseClick(shown.SaveButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_EQ(dialogs.messages[0], basePath +
                                     " is the base calibration, which the recalibration "
                                     "would replace; nothing was written.");
  EXPECT_EQ(testing::ReadBytes(basePath), baseText);
  EXPECT_EQ(dialogs.questions.size(), 1U);
}

// An entry chosen in the Sensor History window is the base; the add links it.
TEST_F(RecalibrateWindowTest, TheHistorysButtonRecalibratesTheEntryAndAddLinksIt) {
  // Carries standard errors, so the recalibration from this entry has covariances to show.
  const std::string entryFile = testing::SigmoidCalibrationFile(
      {0.35, 2.9, 7.2, 0.6}, SigmoidValues{0.01, 0.02, 0.02, 0.03}, "t");
  EntryId retired = 0;
  EntryId active = 0;
  {
    const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = true});
    const UtcTime day(std::chrono::seconds(1761984000));
    active = AddCalibration(*store, {.fileText = entryFile, .sensor = kSensor, .created = day}).id;
    retired = AddCalibration(*store, {.fileText = testing::SigmoidCalibrationFile(
                                          {0.3, 2.8, 7.1, 0.6}, std::nullopt, "r"),
                                      .sensor = kSensor,
                                      .created = day + std::chrono::days(1)})
                  .id;
    // Retired a day after it was made; the entry marked active stays selectable.
    RetireCalibration(*store, retired, "cracked", day + std::chrono::days(2));
  }
  window->findChild<QAction*>(QStringLiteral("mnuCalibrationHistory"))->trigger();
  WaitForHistory();
  HistoryWindow& historyWindow = *window->History()->Window();
  // Choosing a sensor starts another asynchronous load, hence the second wait.
  historyWindow.ChooseSensor(Q(kSensor));
  WaitForHistory();
  // Selects the row whose entry id matches; if the entry is not listed, nothing is selected.
  const auto select = [&historyWindow](EntryId id) {
    QTableWidget* table = historyWindow.Calibrations();
    for (int row = 0; row < table->rowCount(); ++row) {
      if (historyWindow.EntryOfRow(row) == id) table->selectRow(row);
    }
  };
  select(retired);
  // A retired entry cannot be recalibrated, so its button is disabled.
  EXPECT_FALSE(historyWindow.RecalibrateButton()->isEnabled());
  select(active);
  ASSERT_TRUE(historyWindow.RecalibrateButton()->isEnabled());
  QTest::mouseClick(historyWindow.RecalibrateButton(), Qt::LeftButton);
  WaitForHistory();

  ASSERT_NE(window->Recalibration()->Window(), nullptr);
  RecalibrateWindow& shown = *window->Recalibration()->Window();
  EXPECT_TRUE(shown.isVisible());
  // Built the same way as the window builds it: the entry number, then the sensor.
  const QString name = QStringLiteral("entry %1 of %2").arg(active).arg(Q(kSensor));
  EXPECT_EQ(shown.BaseLabel()->text(), "Base: " + name);
  const Calibration base = ParseCalibrationFile(entryFile);
  Type(shown, SunkBuffers(base));
  ASSERT_TRUE(shown.AddButton()->isEnabled()) << shown.Status()->text().toStdString();
  QTest::mouseClick(shown.AddButton(), Qt::LeftButton);
  WaitForHistory();
  AddToHistoryDialog& dialog = *window->History()->AddDialog();
  EXPECT_EQ(dialog.windowTitle(), "Add Recalibration to History");
  // The dialog opens with the entry's sensor already filled in.
  EXPECT_EQ(dialog.SensorBox()->currentText().toStdString(), kSensor);
  // A recalibration of an entry stays with the entry's sensor.
  dialog.SensorBox()->setEditText(QStringLiteral("PSt3-0999"));
  QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
  WaitForHistory();
  EXPECT_EQ(dialog.Status()->text(), "A recalibration is kept with its base's sensor: " + name +
                                         " is of the sensor '" + Q(kSensor) + "'.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(OpenHistoryStore(history, {.create = false})->List("PSt3-0999").size(), 0U);
  dialog.SensorBox()->setEditText(Q(kSensor));
  dialog.OperatorBox()->setText(QStringLiteral("cy"));
  QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
  WaitForHistory();

  const std::vector<Entry> entries = OpenHistoryStore(history, {.create = false})->List(kSensor);
  // Two seeded entries plus the recalibration, which is listed last.
  ASSERT_EQ(entries.size(), 3U);
  const Entry& added = entries.back();
  EXPECT_EQ(added.kind, CalibrationKind::Recalibration);
  EXPECT_EQ(added.base, active);
  // The stored bytes must equal the window's file text at the pinned time, the same moment the add
  // used.
  EXPECT_EQ(*OpenHistoryStore(history, {.create = false})->Export(added.id),
            shown.FileText(PinnedIso()));
  ASSERT_EQ(dialogs.messages.size(), 1U);
  // One confirmation names the history file, the new entry id and the sensor.
  EXPECT_EQ(dialogs.messages[0], "The recalibration is in the history file " + history +
                                     " as entry " + std::to_string(added.id) + " of the sensor '" +
                                     kSensor + "'.");
}

// A base from outside the history (the last fit, a file opened in the
// window) is linked to the entry that holds the same file, and is refused
// under another sensor as that entry chosen in the history is: one rule, the
// history's. A base the history does not hold links nothing.
TEST_F(RecalibrateWindowTest, AddLinksAFileBaseToItsEntryAndOnlyUnderItsSensor) {
  FitP02();
  // A day before the window's pinned clock, in any time zone.
  const UtcTime made(std::chrono::seconds(1767225600 - 86400));
  EntryId fitEntry = 0;
  {
    const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = true});
    // In a fresh history file this is entry 1, which the refusal texts below quote.
    fitEntry =
        AddCalibration(*store,
                       {.fileText = window->LastFitFileText(), .sensor = kSensor, .created = made})
            .id;
  }
  // Same bytes as the fit, so the history can match this file to the fit's entry by its content.
  const std::string p02 = folder.File("p02.json", window->LastFitFileText());
  // Not held by the history: adding under any sensor is accepted and linked to nothing.
  const std::string elsewhere = folder.File(
      "elsewhere.json", testing::SigmoidCalibrationFile(
                            {0.35, 2.9, 7.2, 0.6}, SigmoidValues{0.01, 0.02, 0.02, 0.03}, "t"));
  const struct {
    std::optional<std::string> file;  // none: the last fit
    std::string sensor;
    // Cases 3 and 4 share a base, so their modes differ; this way no two accepted adds carry the
    // same file text.
    int mode;  // another file each time
    std::optional<EntryId> base;
    std::string refusal;
  } cases[] = {
      {p02, "PSt3-0999", 0, std::nullopt,
       "A recalibration is kept with its base's sensor: p02.json, entry 1 of the history file " +
           history + ", is of the sensor '" + kSensor + "'."},
      {std::nullopt, "PSt3-0999", 0, std::nullopt,
       "A recalibration is kept with its base's sensor: the last fit, entry 1 of the history "
       "file " +
           history + ", is of the sensor '" + kSensor + "'."},
      {p02, kSensor, 0, fitEntry, ""},
      {std::nullopt, kSensor, 1, fitEntry, ""},
      {elsewhere, "PSt3-0999", 0, std::nullopt, ""},
  };
  RecalibrateWindow& shown = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.value_or("the last fit") + " " + c.sensor);
    if (c.file) {
      dialogs.openFiles.push_back(*c.file);
      QTest::mouseClick(shown.OpenButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(shown.LastFitButton(), Qt::LeftButton);
    }
    // Buffers come from whichever base is now shown, so they fit each case's base.
    Type(shown, SunkBuffers(ParseCalibrationFile(shown.Base()->fileText)));
    shown.ModeBox()->setCurrentIndex(c.mode);
    // Counted per sensor before the add, to tell an added entry from a refused one.
    const size_t before = OpenHistoryStore(history, {.create = false})->List(c.sensor).size();
    QTest::mouseClick(shown.AddButton(), Qt::LeftButton);
    WaitForHistory();
    AddToHistoryDialog& dialog = *window->History()->AddDialog();
    dialog.SensorBox()->setEditText(Q(c.sensor));
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    WaitForHistory();
    const std::vector<Entry> entries = OpenHistoryStore(history, {.create = false})->List(c.sensor);
    if (!c.refusal.empty()) {
      EXPECT_EQ(dialog.Status()->text().toStdString(), c.refusal);
      EXPECT_EQ(entries.size(), before);
      // Closing a refused dialog lets the next case open a fresh one.
      dialog.reject();
      continue;
    }
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().kind, CalibrationKind::Recalibration);
    // Only a base the history holds gives a link; elsewhere.json gives none.
    EXPECT_EQ(entries.back().base, c.base);
  }
}

// Add to History stamps the recalibration with the clock's full moment: in
// the minute of its base, a few seconds later, it is the sensor's latest
// calibration. A clock behind the base's moment is refused by the history's
// rule and nothing is added. The moment cut to the minute once dated it
// before its base, which stayed the latest.
TEST_F(RecalibrateWindowTest, AddStampsTheFullMomentNeverBeforeTheBase) {
  // Reads the fields as local time, seconds included, and returns the UTC seconds the history
  // compares.
  const auto utc = [](const ReportDate& when) {
    const QDateTime local(QDate(when.year, when.month, when.day),
                          QTime(when.hour, when.minute, when.second));
    return UtcTime(std::chrono::seconds(local.toSecsSinceEpoch()));
  };
  const ReportDate fitted{2026, 1, 1, 9, 30, 3};
  // The clock reads second 3, and the base entry below is stamped at that same second.
  window->SetClock([fitted] { return fitted; });
  FitP02();
  EntryId fitEntry = 0;
  {
    const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = true});
    fitEntry = AddCalibration(*store, {.fileText = window->LastFitFileText(),
                                       .sensor = kSensor,
                                       .created = utc(fitted)})
                   .id;
  }
  RecalibrateWindow& shown = Open();
  Type(shown, SunkBuffers(LastFitBase()));
  // Each add sets the clock, switches mode, opens the dialog, confirms under kSensor and returns
  // the dialog's status.
  const auto add = [&](const ReportDate& now, int mode) {
    window->SetClock([now] { return now; });
    shown.ModeBox()->setCurrentIndex(mode);  // another file each time
    QTest::mouseClick(shown.AddButton(), Qt::LeftButton);
    WaitForHistory();
    AddToHistoryDialog& dialog = *window->History()->AddDialog();
    dialog.SensorBox()->setEditText(Q(kSensor));
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    WaitForHistory();
    return dialog.Status()->text().toStdString();
  };

  // Two seconds before the base: refused, and the history still holds only the base.
  const std::string refused = add({2026, 1, 1, 9, 30, 1}, 1);
  EXPECT_NE(refused.find("was not added: a recalibration is not dated before its base"),
            std::string::npos)
      << refused;
  EXPECT_EQ(OpenHistoryStore(history, {.create = false})->List(kSensor).size(), 1U);
  window->History()->AddDialog()->reject();

  // Two seconds after the base: accepted, and the stored moment keeps those seconds exactly.
  const ReportDate later{2026, 1, 1, 9, 30, 5};
  add(later, 0);
  const std::vector<Entry> entries = OpenHistoryStore(history, {.create = false})->List(kSensor);
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries.back().kind, CalibrationKind::Recalibration);
  EXPECT_EQ(entries.back().base, fitEntry);
  EXPECT_EQ(entries.back().created, utc(later));
}

TEST_F(RecalibrateWindowTest, PastedLinesFillTheBuffersAndTheRowsGrow) {
  FitP02();
  RecalibrateWindow& shown = Open();
  QTableWidget* table = shown.Buffers();
  table->setCurrentCell(0, 0);
  // The header line, the CRLF ending, the blank line and the space separator are all handled. The
  // five data lines fill rows 0 to 4, and row 5 stays blank.
  dialogs.clipboard = "pH\traw\r\n4.01\t2.5\n\n5.5 2.1\n7.0\t1.7\n8.5\t1.2\n10.01\t0.9\n";
  table->setFocus();
  // Goes through the key binding, with the fake clipboard standing in for the system one.
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  ASSERT_GE(table->rowCount(), 6);
  EXPECT_EQ(Cell(table, 0, 0), "4.01");
  EXPECT_EQ(Cell(table, 1, 1), "2.1");
  EXPECT_EQ(Cell(table, 4, 0), "10.01");
  EXPECT_EQ(Cell(table, 5, 0), "");
  ASSERT_TRUE(shown.Result().has_value()) << shown.Status()->text().toStdString();
  EXPECT_EQ(shown.Result()->buffers.size(), 5U);

  // From the current cell on: a column of raw values.
  table->setCurrentCell(0, 1);
  shown.PasteBuffers("2.6\n2.2\n");
  EXPECT_EQ(Cell(table, 0, 1), "2.6");
  EXPECT_EQ(Cell(table, 1, 1), "2.2");
  EXPECT_EQ(Cell(table, 2, 1), "1.7");
  // Without a temperature model, a third field has no column to go to.
  table->setCurrentCell(0, 0);
  shown.PasteBuffers("4.0\t2.7\t25\n");
  EXPECT_EQ(Cell(table, 0, 1), "2.7");
  EXPECT_EQ(Cell(table, 0, 2), "");
  EXPECT_EQ(shown.Result()->buffers.front().buffer.temperature, std::nullopt);
}

TEST_F(RecalibrateWindowTest, ATemperatureBaseAsksForEachBuffersTemperature) {
  // A temperature calibration is fitted from test data and saved as a file, to serve as a base.
  const TemperatureTableRead table =
      ReadTemperatureTableFile(kTestData + "temperature/t01.csv", {});
  ASSERT_TRUE(table.table) << table.error;
  const TemperatureFitOutcome fit = FitTemperatureCalibration(*table.table, {});
  ASSERT_TRUE(fit.fit) << fit.error;
  const std::string path = folder.File(
      "t01.json",
      TemperatureCalibrationFileTextOf(
          *fit.fit, *table.table,
          {.tableName = "t01.csv", .created = PinnedIso(), .programVersion = kVersion}));
  RecalibrateWindow& shown = Open();
  // Opened before any fit: there is no base, so Use Last Fit is disabled.
  EXPECT_EQ(shown.Status()->text(),
            "There is no calibration to recalibrate: fit a table, or "
            "open a calibration file.");
  EXPECT_EQ(shown.BaseLabel()->text(), "Base: none");
  EXPECT_FALSE(shown.LastFitButton()->isEnabled());
  dialogs.openFiles.push_back(path);
  QTest::mouseClick(shown.OpenButton(), Qt::LeftButton);
  // A base with a temperature model shows the temperature columns in both tables.
  EXPECT_FALSE(shown.Buffers()->isColumnHidden(2));
  EXPECT_FALSE(shown.Readings()->isColumnHidden(2));
  // A row with only pH and raw is refused, because this base needs each buffer's temperature.
  shown.PasteBuffers("5.5\t2.1\n");
  EXPECT_EQ(shown.Status()->text(), "Row 1: the temperature is missing.");
}

TEST_F(RecalibrateWindowTest, EveryControlIsNamedAndReachedWithTab) {
  FitP02();
  RecalibrateWindow& shown = Open();
  Type(shown, SunkBuffers(LastFitBase()));
  shown.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
  QWidget* first = shown.OpenButton();
  first->setFocus(Qt::TabFocusReason);
  QStringList reached;
  // Stops once focus is back on the first widget, or after 40 presses if it never returns.
  for (int i = 0; i < 40 && (i == 0 || QApplication::focusWidget() != first); ++i) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->objectName().toStdString();
    // Consecutive repeats are collapsed, so a widget that keeps focus over several presses is
    // counted once.
    if (reached.isEmpty() || reached.back() != focus->objectName()) reached << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The expected list is the full tab cycle in order, and the loop ends back on cmdOpenBase.
  EXPECT_EQ(reached,
            (QStringList{"cmdOpenBase", "cmdUseLastFit", "cmbRecalibrationMode", "tblBuffers",
                         "tblRecalibratedParameters", "tblBufferReadings",
                         "lstRecalibrationWarnings", "cmdCopyRecalibration", "cmdSaveRecalibration",
                         "cmdAddRecalibration", "cmdCloseRecalibration"}));
}

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  // The placeholder matches no real label text, so a missing interface fails the comparison.
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

TEST_F(RecalibrateWindowTest, EveryLabelReadsAsItsText) {
  FitP02();
  RecalibrateWindow& shown = Open();
  shown.PasteBuffers("7\n");  // a refusal in the status
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Window);
  // The window's accessible name carries the base's name.
  EXPECT_EQ(accessible->text(QAccessible::Name), "Recalibrate - the last fit");
  const QList<QLabel*> labels = shown.findChildren<QLabel*>();
  ASSERT_GE(labels.size(), 5);
  for (QLabel* label : labels) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_FALSE(label->text().isEmpty());
    // Mnemonic ampersands are removed, since the accessible name is read without them.
    EXPECT_EQ(AccessibleText(label, QAccessible::Name),
              QString(label->text()).remove(QLatin1Char('&')));
    // A label with no buddy must carry a description of its own.
    if (label->buddy() == nullptr) {
      EXPECT_FALSE(AccessibleText(label, QAccessible::Description).isEmpty());
    }
  }
  testing::ExpectEveryControlNamed(&shown);
}

// On ordinary screens the parameters, the buffers read and the warnings are
// read whole: every column as wide as its contents, no row or warning hidden.
TEST_F(RecalibrateWindowTest, TheResultReadsAtAGlance) {
  FitP02();
  RecalibrateWindow& shown = Open();
  Type(shown, SunkBuffers(LastFitBase()));
  ASSERT_TRUE(shown.Result().has_value());
  // An invalid QSize keeps the window's own size; the other two are resized to.
  for (const QSize size : {QSize(), QSize(1280, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    if (size.isValid()) shown.resize(size);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Pending layout events are processed so the measurements see the final geometry.
    QApplication::processEvents();
    for (QTableWidget* table : {shown.Parameters(), shown.Readings()}) {
      testing::ExpectColumnsFitTheirContents(table);
    }
    testing::ExpectEveryRowInSight(shown.Parameters());
    testing::ExpectEveryRowInSight(shown.Warnings());
  }
}

}  // namespace
}  // namespace kalvory
