// SPDX-License-Identifier: GPL-3.0-or-later
// The picture area on a screen scaled by 2 (the tests run with
// QT_SCALE_FACTOR=2): the drawing has a device pixel for each one the screen
// shows, in the same places, and text keeps its widths.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "window/picture_box.h"
#include "window/testing/ink.h"

namespace kalvory {
namespace {

class PictureBoxHiDpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(box.devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    box.setGeometry(0, 0, 200, 100);
    box.Clear();
  }

  // The bounding box of the device pixels that are not white.
  QRect Ink() const { return testing::Ink(box.Image()); }

  PictureBox box;
};

TEST_F(PictureBoxHiDpiTest, TheImageHasTwoDevicePixelsPerPixel) {
  EXPECT_EQ(box.Width(), 3000.0F);
  EXPECT_EQ(box.Height(), 1500.0F);
  EXPECT_EQ(box.Image().size(), QSize(400, 200));
  EXPECT_EQ(box.Image().devicePixelRatio(), 2.0);
}

TEST_F(PictureBoxHiDpiTest, ALineIsTwoDevicePixelsWideWhereItIsUnscaled) {
  // Unscaled, this line covers the pixels (10, 10) to (110, 10).
  box.Line(150.0, 150.0, 1650.0, 150.0, Rgb{0, 0, 255});
  const QRect ink = Ink();
  EXPECT_NEAR(ink.left(), 20, 1);
  EXPECT_NEAR(ink.right(), 221, 1);
  EXPECT_NEAR(ink.top(), 20, 1);
  EXPECT_EQ(ink.height(), 2);
  EXPECT_EQ(box.Image().pixelColor(100, ink.top()), QColor(0, 0, 255));
}

TEST_F(PictureBoxHiDpiTest, TextIsDrawnFinerWithTheWidthsOfAnUnscaledImage) {
  box.SetFontName(kTextFont);
  box.SetFontSize(10.0F);
  box.SetPen(300.0, 300.0);
  box.Print("Hy");
  QImage unscaled(200, 100, QImage::Format_RGB32);
  unscaled.setDotsPerMeterX(3780);
  unscaled.setDotsPerMeterY(3780);
  const double width = QFontMetricsF(box.CurrentFont(), &unscaled).horizontalAdvance("Hy");
  EXPECT_FLOAT_EQ(box.PenX() - 300.0F, static_cast<float>(width * 15.0));
  // The glyphs start 20 pixels in, at device pixel 40, and are about twice
  // as tall in device pixels as the 10-point font's 13 pixels.
  const QRect ink = Ink();
  EXPECT_NEAR(ink.left(), 40, 4);
  EXPECT_GE(ink.height(), 2 * 10);
}

TEST_F(PictureBoxHiDpiTest, TheScreenShowsTheDrawingAtItsResolution) {
  box.SetDrawWidth(1);
  box.Dot(1500.0, 750.0);
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(shown.devicePixelRatio(), 2.0);
  // The one-pixel pen is two device pixels wide, centred on the point: the
  // dot is the 2 x 2 device pixels that meet there, not a magnified pixel.
  const QPoint at = 2 * (box.contentsRect().topLeft() + QPoint(100, 50));
  for (const QPoint& inside : {at, at - QPoint(1, 0), at - QPoint(0, 1), at - QPoint(1, 1)}) {
    EXPECT_EQ(shown.pixelColor(inside), QColor(Qt::black));
  }
  for (const QPoint& outside : {at + QPoint(1, 1), at - QPoint(2, 2)}) {
    EXPECT_EQ(shown.pixelColor(outside), QColor(Qt::white));
  }
}

}  // namespace
}  // namespace kalvory
