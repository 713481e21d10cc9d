// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window: its controls and menu, start-up, the switch of the
// fit-setting fields, and the window's own fields. The model rebuild and the
// plot are in frm_kurvo_model.cpp, the data table in frm_kurvo_data.cpp.
#include "window/frm_kurvo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "data/data_file.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "plot/plot.h"
#include "window/application_identity.h"
#include "window/box_text.h"
#include "window/caption_button.h"
#include "window/counting_dialogs.h"
#include "window/frame_box.h"
#include "window/long_paste_box.h"
#include "window/picture_box.h"
#include "window/qt_dialogs.h"
#include "window/twips.h"

namespace kalvory {
namespace {

// The client area below the menu bar, in twips.
constexpr int kClientWidth = 11745;
constexpr int kClientHeight = 8010;

constexpr std::array<const char*, FrmKurvo::kSlotCount> kDesignGuessTexts = {"0.300", "3.000",
                                                                             "7.000", "0.580"};
constexpr std::array<int, FrmKurvo::kSlotCount> kSlotTops = {240, 525, 810, 1095};
// Label1(0..7): left, top, width of each; all are 255 twips tall.
constexpr std::array<std::array<int, 3>, 2 * FrmKurvo::kSlotCount> kLabelPlaces = {{
    {120, 285, 735},
    {240, 575, 615},
    {360, 870, 495},
    {360, 1125, 495},
    {120, 290, 615},
    {0, 575, 735},
    {240, 870, 495},
    {240, 1125, 495},
}};

constexpr char kDataTip[] = "Please paste valid data or upload data from file";
constexpr char kIterationsTip[] = "Maximum number of iterations";

QString Indexed(const char* name, int index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Names a control for assistive technology: its label's caption, or what it
// is for where it has no label.
void Describe(QWidget* widget, const QString& name, const QString& description = {}) {
  widget->setAccessibleName(name);
  if (!description.isEmpty()) widget->setAccessibleDescription(description);
}

QLineEdit* MakeTextBox(QWidget* parent, const QString& objectName, QRect place,
                       const QString& toolTip) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(objectName);
  box->setGeometry(place);
  box->setToolTip(toolTip);
  Describe(box, toolTip);
  return box;
}

QPushButton* MakeButton(QWidget* parent, const char* objectName, const QString& caption,
                        QRect place) {
  auto* button = new CaptionButton(caption, parent);
  button->setObjectName(QLatin1String(objectName));
  button->setGeometry(place);
  button->setAutoDefault(false);
  Describe(button, QString(caption).remove(QLatin1Char('&')));
  return button;
}

QGroupBox* MakeFrame(QWidget* parent, const char* objectName, const char* caption, QRect place) {
  auto* frame = new FrameBox(QLatin1String(caption), parent);
  frame->setObjectName(QLatin1String(objectName));
  frame->setGeometry(place);
  Describe(frame, QString(QLatin1String(caption)).trimmed());
  return frame;
}

}  // namespace

FrmKurvo::FrmKurvo(Dialogs& dialogs, Clock clock, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(std::make_unique<CountingDialogs>(dialogs)),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("frmKurvo"));
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  IdentifyApplication();
  // No maximise button: the window keeps its size.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The controls are placed for an 8-point sans-serif font.
  QFont controlFont;
  controlFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  controlFont.setStyleHint(QFont::SansSerif);
  controlFont.setPointSize(8);
  setFont(controlFont);

  BuildControls();
  BuildMenu();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();

  qApp->installEventFilter(this);
  StartUp();
  // The window opens with the focus in the first initial value, not on the
  // first control of the tab chain, the hidden switch Command1. (Not in the
  // data box: leaving it validates a table that was loaded into it.)
  txtGuess_[0]->setFocus(Qt::OtherFocusReason);
}

FrmKurvo::~FrmKurvo() {
  qApp->removeEventFilter(this);
}

Dialogs& FrmKurvo::dialogs() {
  return *dialogs_;
}

void FrmKurvo::BuildControls() {
  // The form keeps its own geometry; below it, outside every control's area,
  // a strip appears only when the last fit is not usable.
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("central"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* client = new QWidget(central);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(TwipsRect(0, 0, kClientWidth, kClientHeight).size());
  column->addWidget(client);
  lblNotUsable_ = new QLabel(central);
  lblNotUsable_->setObjectName(QStringLiteral("lblNotUsable"));
  lblNotUsable_->setWordWrap(true);
  lblNotUsable_->setFixedWidth(client->width());
  lblNotUsable_->setContentsMargins(8, 4, 8, 6);
  lblNotUsable_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette warning = lblNotUsable_->palette();
  warning.setColor(QPalette::WindowText, QColor(160, 0, 0));
  lblNotUsable_->setPalette(warning);
  lblNotUsable_->hide();
  column->addWidget(lblNotUsable_);
  setCentralWidget(central);

  frame4_ = MakeFrame(client, "Frame4", " Non-linear Fit ", TwipsRect(120, 120, 11535, 2775));

  txtIter_ = MakeTextBox(frame4_, QStringLiteral("txtIter"), TwipsRect(120, 240, 1815, 285),
                         QStringLiteral("Number of Iterations"));
  txtIter_->setReadOnly(true);
  txtIter_->setEnabled(false);
  txtIter_->hide();
  txtFTol_ = MakeTextBox(frame4_, Indexed("txtFTol", 0), TwipsRect(2040, 240, 1095, 285),
                         QStringLiteral("Convergence criterion"));
  txtFTol_->setText(QLatin1String(kDefaultToleranceText));
  txtFTol_->setEnabled(false);
  txtFTol_->hide();
  txtRMS_ = MakeTextBox(frame4_, QStringLiteral("txtRMS"), TwipsRect(3240, 240, 975, 285),
                        QStringLiteral("RMS Error"));
  txtRMS_->setReadOnly(true);
  txtMaxIters_ = MakeTextBox(frame4_, Indexed("txtMaxIters", 0), TwipsRect(4320, 240, 1695, 285),
                             QLatin1String(kIterationsTip));
  txtMaxIters_->setText(QLatin1String(kDefaultMaxItersText));
  txtMaxIters_->setEnabled(false);
  txtMaxIters_->hide();
  txtMaxTry_ = MakeTextBox(frame4_, Indexed("txtMaxTry", 1), TwipsRect(6120, 240, 735, 285),
                           QLatin1String(kIterationsTip));
  txtMaxTry_->setText(QLatin1String(kMinTriesText));
  txtMaxTry_->setEnabled(false);
  txtMaxTry_->hide();

  // A one-pixel switch at the top right of the frame, without visible caption.
  command1_ = new QPushButton(QStringLiteral("Command1"), frame4_);
  command1_->setObjectName(QStringLiteral("Command1"));
  command1_->setGeometry(TwipsRect(11400, 120, 15, 135));
  command1_->setAutoDefault(false);
  Describe(command1_, QStringLiteral("Show or hide the fit settings"));
  connect(command1_, &QPushButton::clicked, this, &FrmKurvo::Command1_Click);

  frame1_ = MakeFrame(frame4_, "Frame1", " Initial Value ", TwipsRect(120, 480, 3255, 1455));
  frame2_ = MakeFrame(frame4_, "Frame2", " Calibration Result ", TwipsRect(3600, 480, 3255, 1455));
  for (int i = 0; i < 2 * kSlotCount; ++i) {
    QGroupBox* frame = i < kSlotCount ? frame1_ : frame2_;
    const auto& place = kLabelPlaces[static_cast<size_t>(i)];
    auto* label =
        new QLabel(QLatin1String(kParameterCaptions[static_cast<size_t>(i % kSlotCount)]), frame);
    label->setObjectName(Indexed("Label1", i));
    label->setGeometry(TwipsRect(place[0], place[1], place[2], 255));
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Describe(label, label->text());
    label1_[static_cast<size_t>(i)] = label;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const auto slot = static_cast<size_t>(i);
    const int top = kSlotTops[slot];
    QLineEdit* guess = MakeTextBox(frame1_, Indexed("txtGuess", i), TwipsRect(960, top, 2175, 285),
                                   QStringLiteral("Initial Value"));
    guess->setText(QLatin1String(kDesignGuessTexts[slot]));
    Describe(guess, QStringLiteral("Initial value %1").arg(label1_[slot]->text()),
             guess->toolTip());
    label1_[slot]->setBuddy(guess);
    txtGuess_[slot] = guess;
  }
  for (int i = 0; i < kSlotCount; ++i) {
    const auto slot = static_cast<size_t>(i);
    QLineEdit* answer =
        MakeTextBox(frame2_, Indexed("txtAns", i), TwipsRect(840, kSlotTops[slot], 2175, 285),
                    QStringLiteral("Fitted parameter"));
    answer->setReadOnly(true);
    Describe(answer, QStringLiteral("Result %1").arg(label1_[slot + kSlotCount]->text()),
             answer->toolTip());
    label1_[slot + kSlotCount]->setBuddy(answer);
    txtAns_[slot] = answer;
  }

  cmdTransfer_ =
      MakeButton(frame4_, "cmdTransfer", QStringLiteral("Transfer &Result to Initial Value"),
                 TwipsRect(480, 2040, 2175, 615));
  cmdTransfer_->setToolTip(QStringLiteral("Use your answers from one fit as a guess for another"));
  cmdTransfer_->setAccessibleDescription(cmdTransfer_->toolTip());
  cmdSimplex_ = MakeButton(frame4_, "cmdSimplex", QStringLiteral("&Least Square Fit"),
                           TwipsRect(3135, 2040, 1575, 615));
  btnDataTransfer_ = MakeButton(frame4_, "BtnDataTransfer", QStringLiteral("&Transfer Data"),
                                TwipsRect(5310, 2040, 1575, 615));
  connect(cmdTransfer_, &QPushButton::clicked, this, &FrmKurvo::cmdTransfer_Click);
  connect(cmdSimplex_, &QPushButton::clicked, this, &FrmKurvo::cmdSimplex_Click);
  connect(btnDataTransfer_, &QPushButton::clicked, this, &FrmKurvo::BtnDataTransfer_Click);

  // The model lists: hidden, disabled and locked in this window. The program
  // selects the model through them at start-up.
  cmsNLTerms_ = new QComboBox(frame4_);
  cmsNLTerms_->setObjectName(QStringLiteral("cmsNLTerms"));
  cmsNLTerms_->setGeometry(TwipsRect(7200, 2040, 615, 315));
  cmsNLTerms_->setEditable(true);
  cmsNLTerms_->setEditText(QStringLiteral("Combo1"));
  cmsNLTerms_->lineEdit()->setReadOnly(true);
  cmsNLTerms_->setToolTip(QStringLiteral("Number of terms"));
  Describe(cmsNLTerms_, cmsNLTerms_->toolTip());
  cmsNLTerms_->setEnabled(false);
  cmsNLTerms_->hide();
  connect(cmsNLTerms_, &QComboBox::activated, this, [this](int) { cmsNLTerms_Click(); });

  cmbNL_ = new QComboBox(frame4_);
  cmbNL_->setObjectName(Indexed("cmbNL", 0));
  cmbNL_->setGeometry(TwipsRect(9000, 2040, 495, 315));
  cmbNL_->setToolTip(QStringLiteral("Function choice"));
  Describe(cmbNL_, cmbNL_->toolTip());
  cmbNL_->setEnabled(false);
  cmbNL_->hide();
  connect(cmbNL_, &QComboBox::activated, this, [this](int) { cmbNL_Click(0); });

  picShowEquation_ = new PictureBox(frame4_);
  picShowEquation_->setObjectName(QStringLiteral("picShowEquation"));
  picShowEquation_->setGeometry(TwipsRect(7080, 240, 4335, 2415));
  Describe(picShowEquation_, QStringLiteral("Model equation"),
           QStringLiteral("The equation of the model being fitted, typeset as a formula: y = "
                          "(I(R,min) - I(R,max)) / (1 + Exp((X - pH0) / dpH)) + I(R,max). "
                          "The status of the fit is written across its top."));

  // The status line spans the top of the equation area, so that a message as
  // long as "No conversion after Max Iters" shows whole and centred.
  lblInfo_ = new QLabel(picShowEquation_);
  lblInfo_->setObjectName(QStringLiteral("lblInfo"));
  const QRect inside = picShowEquation_->contentsRect();
  lblInfo_->setGeometry(inside.left(), inside.top(), inside.width(),
                        TwipsRect(0, 0, 0, 255).height());
  lblInfo_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QPalette red = lblInfo_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lblInfo_->setPalette(red);
  lblInfo_->setAutoFillBackground(false);
  lblInfo_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The status line has no accessible name of its own, so that assistive
  // technology reads its text as its name and announces each new text.
  lblInfo_->setAccessibleDescription(QStringLiteral("Fit status"));

  picGraph_ = new PictureBox(client);
  picGraph_->setObjectName(QStringLiteral("picGraph"));
  picGraph_->setGeometry(TwipsRect(120, 3000, 7095, 4575));
  Describe(picGraph_, QStringLiteral("Plot of the data and the calibration curves"),
           QStringLiteral("The calibration points as black dots, pH to the right and the raw "
                          "value upwards, with the curve of the initial values in green and, "
                          "after a fit, the curve of the fitted parameters in blue."));

  frame3_ = MakeFrame(client, "Frame3", " Calibration Value ", TwipsRect(7320, 3000, 4335, 4575));
  frame3_->setToolTip(QLatin1String(kDataTip));
  // No longer than a data file may be.
  auto* dataBox = new LongPasteBox(kMaxDataFileBytes, frame3_);
  connect(dataBox, &LongPasteBox::PasteRefused, this,
          [this](qsizetype characters, qsizetype most) {
            dialogs_->ShowMessage(PasteRefusedMessage(characters, most));
          });
  txtInfo_ = dataBox;
  txtInfo_->setObjectName(QStringLiteral("txtInfo"));
  txtInfo_->setGeometry(TwipsRect(120, 240, 4095, 4215));
  txtInfo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtInfo_->setTabChangesFocus(true);
  txtInfo_->setToolTip(QLatin1String(kDataTip));
  Describe(txtInfo_, QStringLiteral("Calibration Value"), QLatin1String(kDataTip));

  // Two controls show no focus of their own: the one-pixel switch Command1
  // and the data box, whose style marks its focus only by the text cursor. A
  // frame in the highlight colour around them shows where Tab has gone.
  auto* focusMark = new QFocusFrame(client);
  focusMark->setObjectName(QStringLiteral("focusMark"));
  QPalette highlight = focusMark->palette();
  highlight.setColor(QPalette::WindowText, highlight.color(QPalette::Highlight));
  focusMark->setPalette(highlight);
  // The two controls are captured by value: focus changes also come while the
  // window is being destroyed, when its members may no longer be read.
  connect(qApp, &QApplication::focusChanged, focusMark,
          [focusMark, command1 = command1_, info = txtInfo_](QWidget*, QWidget* now) {
            focusMark->setWidget(now == command1 || now == info ? now : nullptr);
          });

  statusBar1_ = new QStatusBar(client);
  statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar1_->setGeometry(TwipsRect(0, 7635, 11745, 375));
  statusBar1_->setSizeGripEnabled(false);
  Describe(statusBar1_, QStringLiteral("Status bar"));
}

void FrmKurvo::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  file->menuAction()->setObjectName(QStringLiteral("mnuFile"));
  mnuFileOpen_ = file->addAction(QStringLiteral("&Open"));
  mnuFileOpen_->setObjectName(QStringLiteral("mnuFileOpen"));
  mnuFileOpen_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(mnuFileOpen_, &QAction::triggered, this, &FrmKurvo::mnuFileOpen_Click);
  file->addSeparator()->setObjectName(QStringLiteral("mnuFileBlank"));
  mnuFileExit_ = file->addAction(QStringLiteral("E&xit"));
  mnuFileExit_->setObjectName(QStringLiteral("mnuFileExit"));
  connect(mnuFileExit_, &QAction::triggered, this, &QWidget::close);
  mnuPaste_ = menuBar()->addAction(QStringLiteral("Paste &Data"));
  mnuPaste_->setObjectName(QStringLiteral("mnuPaste"));
  connect(mnuPaste_, &QAction::triggered, this, &FrmKurvo::mnuPaste_Click);
  BuildCalibrationMenu();
}

void FrmKurvo::StartUp() {
  state_.Loading = true;
  PlotWidth = kPlotWidthShare * picGraph_->Width();
  PlotHeight = kPlotHeightShare * picGraph_->Height();
  state_.EquationPicture = picShowEquation_;
  picShowEquation_->SetFontName(kTextFont);

  for (std::string_view registration : kCatalogRegistrations) {
    cmbNL_->addItem(QString::fromStdString(AddTerm(state_, registration)));
  }
  // One item per function-choice list: the window has the one list cmbNL(0).
  cmsNLTerms_->addItem(QStringLiteral("1"));
  state_.Loading = false;

  const auto initialValues = StartUpInitialValueTexts(DecimalSeparator());
  for (size_t slot = 0; slot < txtGuess_.size(); ++slot) {
    txtGuess_[slot]->setText(QString::fromStdString(initialValues[slot]));
  }
  GetNLEquation();

  FromClipboard = false;
  dialogs_->SetBusyPointer(false);
  lblInfo_->clear();
  SelectListItem(cmbNL_, kSigmoidIndex);
  SelectListItem(cmsNLTerms_, 0);
  txtRMS_->hide();
  txtFTol_->setText(QLatin1String(kDefaultToleranceText));
  txtMaxTry_->setText(QLatin1String(kMinTriesText));
  dialogs_->SetBusyPointer(false);
}

void FrmKurvo::SelectListItem(QComboBox* list, int item) {
  list->setCurrentIndex(item);
  if (list == cmsNLTerms_) {
    cmsNLTerms_Click();
  } else {
    cmbNL_Click(0);
  }
}

void FrmKurvo::Command1_Click() {
  // Shown means the control's own visibility flag, whether or not the window
  // is on the screen yet.
  const auto shown = [](const QWidget* w) { return !w->isHidden(); };
  if (shown(txtIter_) && shown(txtFTol_) && shown(txtMaxIters_)) {
    for (QLineEdit* box : {txtIter_, txtRMS_, txtFTol_, txtMaxIters_, txtMaxTry_}) {
      box->hide();
      box->setEnabled(false);
    }
  } else {
    txtRMS_->show();
    txtIter_->show();
    for (QLineEdit* box : {txtFTol_, txtMaxIters_, txtMaxTry_}) {
      box->show();
      box->setEnabled(true);
    }
  }
}

void FrmKurvo::closeEvent(QCloseEvent* event) {
  // Closing asks nothing, and leaving the data box on the way out is not an
  // edit to validate.
  closing_ = true;
  QMainWindow::closeEvent(event);
}

void FrmKurvo::showEvent(QShowEvent* event) {
  closing_ = false;
  QMainWindow::showEvent(event);
}

std::string FrmKurvo::InfoText() const {
  return BoxToTableText(txtInfo_->toPlainText().toStdString());
}

void FrmKurvo::SetInfoText(std::string_view tableText) {
  const QString text = QString::fromStdString(TableToBoxText(tableText));
  if (txtInfo_->toPlainText() == text) return;
  // Replaced through a cursor so that the box's undo history keeps the text
  // that was there before.
  QTextCursor cursor(txtInfo_->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
}

std::string FrmKurvo::DecimalSeparator() const {
  return QLocale().decimalPoint().toStdString();
}

}  // namespace kalvory
