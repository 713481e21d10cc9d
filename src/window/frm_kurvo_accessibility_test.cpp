// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration window as assistive technology and a keyboard user meet it:
// what its labels and pictures are called, where Tab goes, and that the focus
// can be seen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "window/frm_kurvo.h"
#include "window/frm_kurvo_fixture.h"
#include "window/picture_box.h"

namespace kalvory {
namespace {

constexpr char kSigmoidPoints[] = "4 0.3\n6 0.8\n8 2.5\n10 3.0\n";

QString AccessibleText(QObject* object, QAccessible::Text kind) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  return accessible ? accessible->text(kind) : QStringLiteral("<not accessible>");
}

std::string NameOf(const QWidget* widget) {
  return widget ? widget->objectName().toStdString() : "<nothing>";
}

// A label without an accessible name of its own is named by its text, and Qt
// announces each change of that name to a listening assistive technology (the
// offscreen platform has none, so the tests read the name).
TEST_F(FrmKurvoTest, TheStatusLineIsNamedByItsText) {
  QLabel* status = window->lblInfo();
  EXPECT_EQ(AccessibleText(status, QAccessible::Name), "Calculating ...");
  EXPECT_EQ(AccessibleText(status, QAccessible::Description), "Fit status");

  Show();
  TypeAndLeave(QString::fromLatin1(kSigmoidPoints));  // plotted: the status is emptied
  EXPECT_EQ(AccessibleText(status, QAccessible::Name), "");
  QTest::mouseClick(window->cmdSimplex(), Qt::LeftButton);
  ASSERT_EQ(status->text(), "No conversion after Max Iters");
  EXPECT_EQ(AccessibleText(status, QAccessible::Name), "No conversion after Max Iters");
  EXPECT_EQ(AccessibleText(status, QAccessible::Description), "Fit status");
}

TEST_F(FrmKurvoTest, EveryLabelIsNamedByTheTextItShows) {
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  ASSERT_GE(labels.size(), 9);
  for (QLabel* label : labels) {
    EXPECT_EQ(AccessibleText(label, QAccessible::Name), label->text())
        << label->objectName().toStdString();
  }
}

TEST_F(FrmKurvoTest, ThePicturesSayWhatTheyShow) {
  for (PictureBox* picture : {window->picGraph(), window->picShowEquation()}) {
    EXPECT_FALSE(AccessibleText(picture, QAccessible::Name).isEmpty()) << NameOf(picture);
    EXPECT_GT(AccessibleText(picture, QAccessible::Description).size(), 40)
        << NameOf(picture) << " needs a description of what it shows";
  }
}

// The controls Tab visits, in order, starting at the first one.
std::vector<QWidget*> TabChain(FrmKurvo& window, bool settingsShown) {
  std::vector<QWidget*> chain;
  if (settingsShown) {
    // txtIter stays disabled; txtRMS is enabled until the settings are first hidden.
    chain = {window.txtFTol(), window.txtRMS(), window.txtMaxIters(), window.txtMaxTry()};
  }
  chain.push_back(window.Command1());
  for (int i = 0; i < FrmKurvo::kSlotCount; ++i) chain.push_back(window.txtGuess(i));
  for (int i = 0; i < FrmKurvo::kSlotCount; ++i) chain.push_back(window.txtAns(i));
  chain.insert(chain.end(), {window.cmdTransfer(), window.cmdSimplex(), window.BtnDataTransfer(),
                             window.txtInfo()});
  return chain;
}

TEST_F(FrmKurvoTest, TheWindowOpensWithTheFocusInTheFirstInitialValue) {
  Show();
  EXPECT_EQ(NameOf(QApplication::focusWidget()), "txtGuess(0)");
  EXPECT_TRUE(dialogs.messages.empty());
}

class TabOrderTest : public FrmKurvoTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TabOrderTest, TabVisitsEveryControlInReadingOrderAndShiftTabGoesBack) {
  const bool settingsShown = GetParam();
  Show();
  if (settingsShown) QTest::mouseClick(window->Command1(), Qt::LeftButton);
  const std::vector<QWidget*> chain = TabChain(*window, settingsShown);
  chain.front()->setFocus(Qt::TabFocusReason);

  std::vector<std::string> expected;
  std::vector<std::string> forward;
  for (size_t i = 1; i <= chain.size(); ++i) {
    expected.push_back(NameOf(chain[i % chain.size()]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward.push_back(NameOf(QApplication::focusWidget()));
  }
  EXPECT_EQ(forward, expected) << "Tab wraps round to the first control";

  std::vector<std::string> backward;
  for (size_t i = 0; i < chain.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    backward.push_back(NameOf(QApplication::focusWidget()));
  }
  std::vector<std::string> reversed(expected.rbegin() + 1, expected.rend());
  reversed.push_back(expected.back());
  EXPECT_EQ(backward, reversed);
  EXPECT_TRUE(dialogs.messages.empty());
}

std::string SettingsName(const ::testing::TestParamInfo<bool>& shown) {
  return shown.param ? "shown" : "hidden";
}

INSTANTIATE_TEST_SUITE_P(FitSettings, TabOrderTest, ::testing::Values(false, true), SettingsName);

// A focus mark must stand out more than a text cursor (about 12 pixels): a
// frame round the one-pixel switch changes 56 pixels, a line edit's several
// hundred.
constexpr int kFocusMarkPixels = 40;

int ChangedPixels(const QImage& before, const QImage& after) {
  int changed = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
  }
  return changed;
}

TEST_F(FrmKurvoTest, EveryControlShowsItsFocusWhenTabReachesIt) {
  Show();
  QTest::mouseClick(window->Command1(), Qt::LeftButton);  // the fit settings too
  QWidget* client = window->centralWidget();
  const std::vector<QWidget*> chain = TabChain(*window, true);
  chain.back()->setFocus(Qt::TabFocusReason);
  for (QWidget* control : chain) {
    // A focus mark may be drawn just outside the control, as it is around the
    // one-pixel switch Command1.
    const QRect around =
        QRect(control->mapTo(client, QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
    const QImage before = client->grab(around).toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(control->hasFocus()) << NameOf(control);
    EXPECT_GE(ChangedPixels(before, client->grab(around).toImage()), kFocusMarkPixels)
        << NameOf(control) << " shows no focus beyond a text cursor";
  }
}

}  // namespace
}  // namespace kalvory
