// SPDX-License-Identifier: GPL-3.0-or-later
// The picture area as a drawing surface: where its drawing lands in the
// image, in pixels of 15 twips.
#include "window/picture_box.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>
#include <numbers>
#include <string>

#include "base/testing/case_name.h"
#include "window/testing/ink.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Arc takes its angles in radians, so the cases below give quarter and half turns as fractions of
// pi.
constexpr double kPi = std::numbers::pi;

// Each test starts with a white area of 200 x 100 pixels, and drawing is given in twips, 15 to a
// pixel, so twip 1500 lands on pixel 100.
class PictureBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 200 x 100 pixels are 3000 x 1500 twips, the extent that Width and Height report.
    box.setGeometry(0, 0, 200, 100);
    box.Clear();
  }

  // The bounding box of the pixels that are not white.
  QRect Ink() const { return testing::Ink(box.Image()); }

  PictureBox box;
};

TEST_F(PictureBoxTest, SizeIsInTwipsAndTheAreaStartsWhite) {
  EXPECT_EQ(box.Width(), 3000.0F);
  EXPECT_EQ(box.Height(), 1500.0F);
  EXPECT_EQ(box.Image().size(), QSize(200, 100));
  // No pixel differs from white, so the ink box is empty.
  EXPECT_TRUE(Ink().isNull());
}

TEST_F(PictureBoxTest, DotsHaveTheDrawWidthAndColour) {
  box.SetDrawWidth(3);
  // 1500 and 750 twips are pixel (100, 50), the middle of the area; a three-pixel pen spreads two
  // to four pixels around it.
  box.Dot(1500.0, 750.0);
  EXPECT_EQ(box.Image().pixelColor(100, 50), QColor(Qt::black));
  EXPECT_LE(Ink().width(), 4);
  EXPECT_GE(Ink().width(), 2);
  EXPECT_TRUE(Ink().contains(QPoint(100, 50)));

  box.Clear();
  box.SetDrawWidth(1);
  // 150 and 300 twips are pixel (10, 20), and a one-pixel pen inks that pixel alone.
  box.Dot(150.0, 300.0, Rgb{0, 255, 0});
  EXPECT_EQ(Ink(), QRect(10, 20, 1, 1));
  EXPECT_EQ(box.Image().pixelColor(10, 20), QColor(0, 255, 0));
}

TEST_F(PictureBoxTest, LinesRunBetweenTheirEnds) {
  // Row 10 from pixel 10 to pixel 110 with both ends inked, so 101 pixels wide; the pen is left at
  // the line's second end.
  box.Line(150.0, 150.0, 1650.0, 150.0, Rgb{0, 0, 255});
  EXPECT_EQ(Ink(), QRect(10, 10, 101, 1));
  EXPECT_EQ(box.PenX(), 1650.0F);
}

struct ArcCase {
  std::string name;
  double start;
  double end;
  QRect ink;  // around the centre (100, 50) with radius 30 pixels
};

// Each case draws an arc of radius 450 twips, 30 pixels, around the middle of the area.
class ArcTest : public PictureBoxTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(ArcTest, RunsCounterClockwiseAsSeenOnTheScreen) {
  const ArcCase& c = GetParam();
  box.Arc(1500.0, 750.0, 450.0, c.start, c.end);
  const QRect ink = Ink();
  // Within a pixel of the expected box: the pen is one pixel wide.
  EXPECT_NEAR(ink.left(), c.ink.left(), 1);
  EXPECT_NEAR(ink.right(), c.ink.right(), 1);
  EXPECT_NEAR(ink.top(), c.ink.top(), 1);
  EXPECT_NEAR(ink.bottom(), c.ink.bottom(), 1);
  // Drawing an arc leaves the pen at its centre, not at either end.
  EXPECT_EQ(box.PenX(), 1500.0F);
  EXPECT_EQ(box.PenY(), 750.0F);
}

// With y growing downwards, the quarter from 0 to pi/2 runs from (130, 50) up to (100, 20), so its
// ink spans x 100 to 130 and y 20 to 50; a start past the end, 3 pi/2 to pi/2, passes through
// angle zero.
INSTANTIATE_TEST_SUITE_P(
    Angles, ArcTest,
    ::testing::Values(ArcCase{"first_quarter_is_up_right", 0.0, kPi / 2, QRect(100, 20, 31, 31)},
                      ArcCase{"upper_half", 0.0, kPi, QRect(70, 20, 61, 31)},
                      ArcCase{"lower_half", kPi, 2 * kPi, QRect(70, 50, 61, 31)},
                      ArcCase{"across_angle_zero_is_right_half", 3 * kPi / 2, kPi / 2,
                              QRect(100, 20, 31, 61)}),
    testing::CaseName());

TEST_F(PictureBoxTest, WholeCircle) {
  // Radius 30 pixels around (100, 50): ink from 70 to 130 across and from 20 to 80 down.
  box.Circle(1500.0, 750.0, 450.0);
  const QRect ink = Ink();
  EXPECT_NEAR(ink.left(), 70, 1);
  EXPECT_NEAR(ink.right(), 130, 1);
  EXPECT_NEAR(ink.top(), 20, 1);
  EXPECT_NEAR(ink.bottom(), 80, 1);
}

TEST_F(PictureBoxTest, TextHangsBelowThePenAndAdvancesIt) {
  box.SetFontName(kTextFont);
  box.SetFontSize(10.0F);
  // 300 twips is pixel 20, so the glyphs start at or just right of (20, 20) and hang below it.
  box.SetPen(300.0, 300.0);
  box.Print("Hy");
  const QRect ink = Ink();
  EXPECT_GE(ink.left(), 20);
  EXPECT_LE(ink.left(), 22);
  EXPECT_GE(ink.top(), 20);
  EXPECT_LE(ink.top(), 24);
  // Courier New is monospaced, 0.6 em a character: 8 pixels at 10 points and
  // 96 dots per inch.
  EXPECT_NEAR(box.PenX() - 300.0F, 2 * 8.0F * 15.0F, 15.0F);
  // Printing moves the pen to the right only.
  EXPECT_EQ(box.PenY(), 300.0F);
}

TEST_F(PictureBoxTest, CourierNewIsMonospaced) {
  box.SetFontName(kTextFont);
  const QFontInfo info(box.CurrentFont());
  EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
}

TEST_F(PictureBoxTest, SymbolTextIsDrawnAsItsGlyphs) {
  box.SetFontName(kSymbolFont);
  // The same bytes decode to different characters under the symbol font and the text font, so
  // DecodeText follows the font set last.
  EXPECT_EQ(box.DecodeText("a\xB9"), QStringLiteral("α≠"));
  box.SetFontName(kTextFont);
  EXPECT_EQ(box.DecodeText("a\xB1"), QStringLiteral("a±"));

  box.SetFontName(kSymbolFont);
  box.SetPen(0.0, 0.0);
  box.Print("p");
  EXPECT_FALSE(Ink().isNull());
  EXPECT_GT(box.PenX(), 0.0F);
}

TEST_F(PictureBoxTest, TheDrawingSurvivesRepaints) {
  box.SetDrawWidth(3);
  box.Dot(1500.0, 750.0);
  // grab renders the widget with its border, so the drawing's pixels are offset by the contents
  // rectangle.
  const QImage shown = box.grab().toImage();
  // The drawing sits inside the area's border.
  const QPoint inside = box.contentsRect().topLeft();
  EXPECT_EQ(shown.pixelColor(inside + QPoint(100, 50)), QColor(Qt::black));
  EXPECT_EQ(shown.pixelColor(inside + QPoint(20, 20)), QColor(Qt::white));
  // A repaint draws from the kept image, so the dot is still shown afterwards.
  box.repaint();
  EXPECT_EQ(box.grab().toImage().pixelColor(inside + QPoint(100, 50)), QColor(Qt::black));
}

}  // namespace
}  // namespace kalvory
