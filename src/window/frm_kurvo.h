// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/calibration_session.h"
#include "base/dialogs.h"
#include "base/fit_state.h"
#include "equation/typeset_state.h"
#include "fit/calibration.h"
#include "fit/fit_command.h"
#include "fit/model_builder.h"
#include "fit/result_text.h"
#include "report/report.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace kalvory {

class CountingDialogs;
class PictureBox;
class DetailsWindow;
class HistoryActions;
class RecalibrateActions;
class ReadPhWindow;
class ConvertLogWindow;
class TemperatureCalibrationWindow;

// The calibration window, the program's only window. It owns the fit state,
// the controls and the typesetter's state, and sequences the core: start-up,
// the model rebuild, loading and validating the data table, and the plot.
//
// Controls carry the object names of the window's design ("txtGuess(0)",
// "txtAns(3)", "cmdSimplex", "txtInfo", "lblInfo", ...) and are reached through
// the accessors of the same names. Parameter slot i is the pair txtGuess(i),
// txtAns(i); parameter k of the model belongs to the k-th slot whose result
// box is enabled (ParameterSlot).
//
// Start-up runs in the constructor, before the window is shown. Every message
// and question goes through the Dialogs given there, which must outlive the
// window; the clock given there dates the report.
class FrmKurvo : public QMainWindow {
  Q_OBJECT

 public:
  // Parameter slots, txtGuess(0..3) and txtAns(0..3): the slots of the one
  // term of the window's one function-choice list.
  static constexpr int kSlotCount = kSlotsPerTerm;

  // The clock of the report; the window calls it for every report.
  using Clock = std::function<ReportDate()>;

  FrmKurvo(Dialogs& dialogs, Clock clock, QWidget* parent = nullptr);
  ~FrmKurvo() override;

  FitState& State() { return state_; }
  const FitState& State() const { return state_; }
  // The dialogs every handler uses (the ones given to the constructor).
  Dialogs& dialogs();

  // Window fields.
  bool FromClipboard = false;  // the next LoadDataTable reads the clipboard
  bool FromTextBox = false;    // the next LoadDataTable re-parses txtInfo
  std::string LastValidData;   // the last data table the validation accepted
  float PlotWidth = 0.0F;      // 0.99 x the width of picGraph at start-up, twips
  float PlotHeight = 0.0F;     // 0.97 x its height

  // Rebuilds the model from the function choices (NParams, TermName,
  // TermStart, EquationText), enables the parameter boxes the model uses and
  // typesets the equation on picShowEquation. Leaves the busy pointer and
  // "Calculating ..." in lblInfo. Does nothing while the window loads.
  void GetNLEquation();
  // Plots the data and the curve of the initial values on picGraph, sets the
  // normal pointer and empties lblInfo. Nothing with fewer than 2 points. When
  // an initial value in use is not a number, only the points are drawn.
  void GraphData();
  // Draws the curve of Params on top of the last GraphData.
  void GraphFit();
  // Takes the data table from the clipboard (FromClipboard), from txtInfo
  // (FromTextBox) or from a file chosen in the open dialog, clears both flags,
  // parses it into the fit state, rewrites txtInfo and plots the points, or
  // says "No significant data" with fewer than 4 (LoadTable). A cancelled
  // dialog or a file that cannot be read changes nothing (the latter says
  // why). The window's own commands hand their text to LoadTable directly.
  void LoadDataTable();
  // Loads the table of a file as File > Open does once the file is chosen.
  void OpenDataFile(const std::string& path);

  // Event handlers, public so that other commands and tests can run them as
  // the events do.
  void Command1_Click();        // shows or hides the fit-setting fields
  void cmbNL_Click(int index);  // a function choice was made
  void cmsNLTerms_Click();      // the number of terms was chosen
  void mnuFileOpen_Click();
  void mnuPaste_Click();
  // The validation of txtInfo, run when the focus leaves the box (also
  // towards a button reached by mouse or access key, before its handler).
  // Accepts and re-parses, normalises, or rejects and restores the last
  // accepted table (ValidateDataBox). Running it twice in a row changes
  // nothing the second time.
  void txtInfo_Validate();
  // The least-square fit (RunFitCommand on the fields' texts and txtInfo):
  // checks the initial values and the data table, re-reads the table,
  // rebuilds the model, runs the downhill simplex from the initial values and
  // shows the fitted parameters, the iteration count, the RMS error, the plot
  // and the search's closing message. The fields are read when it starts.
  void cmdSimplex_Click();
  // Copies every non-empty result of an enabled slot into its initial value.
  void cmdTransfer_Click();
  // Writes the calibration report to a file chosen in the save dialog.
  void BtnDataTransfer_Click();
  // A key in an initial-value box: Enter is discarded and redraws the plot
  // of the initial values. Returns whether the key was discarded.
  bool txtGuess_KeyPress(int key);

  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // The Calibration menu. Details, Read pH and Save need a fit (Read pH also
  // takes an opened calibration file); Open is always available.
  void mnuCalibrationDetails_Click();      // shows the Details window
  void mnuCalibrationRead_Click();         // shows the Read pH window
  void mnuCalibrationConvert_Click();      // shows the Convert Log window
  void mnuCalibrationTemperature_Click();  // shows the Temperature Calibration window
  void mnuCalibrationSave_Click();
  void mnuCalibrationOpen_Click();
  // Fills the initial-value fields with the table's own start (the sigmoid
  // only), so that the least-square fit starts well.
  void mnuCalibrationStartingValues_Click();
  // Fits the data box's table by least squares from its own start and shows
  // the result as the least-square fit does.
  void mnuCalibrationLeastSquares_Click();
  // Before a flagged last fit is kept (`what`: "save its calibration"), asks
  // whether to go on, naming the warnings; Cancel is preselected. True when
  // the last fit is not flagged or the user agreed.
  bool ConfirmKeepingLastFit(std::string_view what);
  // The last usable fit, whether it is stale, and the calibration pH is read
  // with.
  const CalibrationSession& Session() const { return session_; }
  // The Read pH window; nothing until Read pH is first chosen.
  ReadPhWindow* ReadPh() const { return readPh_; }
  ConvertLogWindow* ConvertLog() const { return convertLog_; }
  TemperatureCalibrationWindow* TemperatureCalibration() const { return temperature_; }
  // The Details window; nothing until Details is first chosen.
  DetailsWindow* Details() const { return details_; }
  // The history's menu items, its window and its dialogs.
  HistoryActions* History() const { return history_; }
  // "Recalibrate..." and the Recalibrate window.
  RecalibrateActions* Recalibration() const { return recalibrate_; }
  // Reads pH with `calibration` from now on, `name` in Read pH's title, as
  // Open Calibration does with a file.
  void UseCalibrationForReading(Calibration calibration, std::string name);
  // The calibration file of the last usable fit as a history keeps it; empty
  // before the first. The same text each time for one fit.
  std::string LastFitFileText() const;
  // The same with the temperature it was made at recorded in it (none: the
  // file as above), as --fit --calibration-temperature writes it.
  std::string LastFitFileText(std::optional<double> calibrationTemperature) const;
  // The temperature typed beside the Details window's Save Calibration for
  // the last fit: none while the field is empty (or the window was never
  // shown); `problem` says why a text is no temperature to record ("the
  // calibration temperature -300 °C is outside ...").
  struct CalibrationTemperatureEntry {
    std::optional<double> celsius;
    std::optional<std::string> problem;
  };
  CalibrationTemperatureEntry LastFitCalibrationTemperature() const;

  // The data table as txtInfo holds it, as UTF-8 with CR LF line ends, and
  // the way to write it. The only place where the box's "\n" is converted.
  std::string InfoText() const;
  void SetInfoText(std::string_view tableText);

  // The user's regional decimal separator (QLocale's default locale).
  std::string DecimalSeparator() const;
  // The slot of parameter k (1..NParams): the index of the k-th enabled result
  // box; -1 when there is none.
  int ParameterSlot(int k) const;
  // The regional numbers in the initial-value boxes of parameters 1..NParams;
  // nothing when one of them is not a number.
  std::optional<ParamVector> InitialValues() const;

  // Controls.
  QLineEdit* txtGuess(int i) const { return txtGuess_.at(static_cast<size_t>(i)); }
  QLineEdit* txtAns(int i) const { return txtAns_.at(static_cast<size_t>(i)); }
  QLabel* Label1(int i) const { return label1_.at(static_cast<size_t>(i)); }
  QLineEdit* txtIter() const { return txtIter_; }
  QLineEdit* txtRMS() const { return txtRMS_; }
  QLineEdit* txtFTol() const { return txtFTol_; }          // txtFTol(0)
  QLineEdit* txtMaxIters() const { return txtMaxIters_; }  // txtMaxIters(0)
  QLineEdit* txtMaxTry() const { return txtMaxTry_; }      // txtMaxTry(1)
  QPushButton* Command1() const { return command1_; }
  QPushButton* cmdTransfer() const { return cmdTransfer_; }
  QPushButton* cmdSimplex() const { return cmdSimplex_; }
  QPushButton* BtnDataTransfer() const { return btnDataTransfer_; }
  QComboBox* cmsNLTerms() const { return cmsNLTerms_; }
  QComboBox* cmbNL() const { return cmbNL_; }  // cmbNL(0)
  PictureBox* picShowEquation() const { return picShowEquation_; }
  QLabel* lblInfo() const { return lblInfo_; }
  PictureBox* picGraph() const { return picGraph_; }
  QPlainTextEdit* txtInfo() const { return txtInfo_; }
  QStatusBar* StatusBar1() const { return statusBar1_; }
  QAction* mnuFileOpen() const { return mnuFileOpen_; }
  QAction* mnuFileExit() const { return mnuFileExit_; }
  QAction* mnuPaste() const { return mnuPaste_; }
  QAction* mnuCalibrationDetails() const { return mnuCalibrationDetails_; }
  QAction* mnuCalibrationRead() const { return mnuCalibrationRead_; }
  QAction* mnuCalibrationConvert() const { return mnuCalibrationConvert_; }
  QAction* mnuCalibrationTemperature() const { return mnuCalibrationTemperature_; }
  QAction* mnuCalibrationSave() const { return mnuCalibrationSave_; }
  QAction* mnuCalibrationOpen() const { return mnuCalibrationOpen_; }
  QAction* mnuCalibrationStartingValues() const { return mnuCalibrationStartingValues_; }
  QAction* mnuCalibrationLeastSquares() const { return mnuCalibrationLeastSquares_; }
  // The strip below the form that says why the last fit is not usable;
  // hidden while there is nothing to say.
  QLabel* lblNotUsable() const { return lblNotUsable_; }

 signals:
  // A fit was kept, or the kept fit went stale.
  void LastFitChanged();
  // The calibration pH is read with changed (a fit or an opened file).
  void ReadingCalibrationChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void BuildCalibrationMenu();
  // Analyses a fit that RunFitCommand finished and hands it to the session,
  // which keeps it when it is usable.
  void KeepFit(const FitCommandOutcome& outcome, std::string_view toleranceText,
               std::string_view maxItersText);
  // What a fit now would be made of: the data box and the model choices.
  FitInputs CurrentFitInputs() const;
  // Compares them with those of the kept fit.
  void RefreshLastFitStale();
  void UpdateCalibrationMenu();
  // Shows or hides lblNotUsable for the last fit.
  void RefreshNotUsableNotice();
  // Enables Starting Values from Table for the sigmoid alone; run by each
  // model rebuild.
  void UpdateStartingValuesAction();
  // The fit command on the fields and the data box, by `method` (least
  // squares from the table's own start), and the fit kept.
  void FitWith(FitMethod method);
  void StartUp();
  // Selects an item of a model list as the program does: the list's handling
  // runs as for a user's selection.
  void SelectListItem(QComboBox* list, int item);
  // Writes a finished fit into the result boxes, txtIter, txtRMS and lblInfo
  // and plots the points with both curves.
  void ShowFitResult(const CalibrationTexts& texts);
  // Runs the validation of txtInfo ahead of a mouse press or an access key
  // that moves the focus to another control. Returns true when the press was
  // consumed (and the button clicked) because a message interrupted it.
  bool ValidateBeforeFocusMove(QObject* watched, QEvent* event);

  std::unique_ptr<CountingDialogs> dialogs_;
  Clock clock_;
  FitState state_;
  TypesetState typeset_;
  bool validating_ = false;
  bool closing_ = false;

  std::array<QLineEdit*, kSlotCount> txtGuess_{};
  std::array<QLineEdit*, kSlotCount> txtAns_{};
  std::array<QLabel*, 2 * kSlotCount> label1_{};
  QGroupBox* frame4_ = nullptr;
  QGroupBox* frame1_ = nullptr;
  QGroupBox* frame2_ = nullptr;
  QGroupBox* frame3_ = nullptr;
  QLineEdit* txtIter_ = nullptr;
  QLineEdit* txtFTol_ = nullptr;
  QLineEdit* txtRMS_ = nullptr;
  QLineEdit* txtMaxIters_ = nullptr;
  QLineEdit* txtMaxTry_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* cmdTransfer_ = nullptr;
  QPushButton* cmdSimplex_ = nullptr;
  QPushButton* btnDataTransfer_ = nullptr;
  QComboBox* cmsNLTerms_ = nullptr;
  QComboBox* cmbNL_ = nullptr;
  PictureBox* picShowEquation_ = nullptr;
  QLabel* lblInfo_ = nullptr;
  PictureBox* picGraph_ = nullptr;
  QPlainTextEdit* txtInfo_ = nullptr;
  QStatusBar* statusBar1_ = nullptr;
  QAction* mnuFileOpen_ = nullptr;
  QAction* mnuFileExit_ = nullptr;
  QAction* mnuPaste_ = nullptr;
  QAction* mnuCalibrationDetails_ = nullptr;
  QAction* mnuCalibrationRead_ = nullptr;
  QAction* mnuCalibrationConvert_ = nullptr;
  QAction* mnuCalibrationTemperature_ = nullptr;
  QAction* mnuCalibrationSave_ = nullptr;
  QAction* mnuCalibrationOpen_ = nullptr;
  QAction* mnuCalibrationStartingValues_ = nullptr;
  QAction* mnuCalibrationLeastSquares_ = nullptr;
  QLabel* lblNotUsable_ = nullptr;

  CalibrationSession session_;
  ReadPhWindow* readPh_ = nullptr;  // child windows, deleted with the window
  ConvertLogWindow* convertLog_ = nullptr;
  TemperatureCalibrationWindow* temperature_ = nullptr;
  DetailsWindow* details_ = nullptr;
  HistoryActions* history_ = nullptr;
  RecalibrateActions* recalibrate_ = nullptr;
};

}  // namespace kalvory
