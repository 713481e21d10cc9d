// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/surface.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/testing/recording_surface.h"

namespace kalvory {
namespace {

using testing::RecordingSurface;

TEST(Surface, DrawingMovesThePen) {
  RecordingSurface surface(1000, 1000);
  surface.Dot(10, 20);
  EXPECT_EQ(surface.PenX(), 10.0F);
  EXPECT_EQ(surface.PenY(), 20.0F);
  // LineTo starts from where the Dot left the pen, which is why the line's x1 is 10.
  surface.LineTo(30, 40, Rgb{0, 255, 0});
  EXPECT_EQ(surface.PenX(), 30.0F);
  ASSERT_EQ(surface.lines.size(), 1U);
  EXPECT_EQ(surface.lines[0].x1, 10.0F);
  EXPECT_EQ(surface.lines[0].color, (Rgb{0, 255, 0}));
  surface.Circle(100, 200, 5);
  EXPECT_EQ(surface.PenX(), 100.0F);
  EXPECT_EQ(surface.PenY(), 200.0F);
  // RecordingSurface counts 100 twips per character, so "ab" moves the pen from x 100 to 300 and
  // leaves y alone.
  surface.Print("ab");
  EXPECT_EQ(surface.PenX(), 300.0F);
  EXPECT_EQ(surface.PenY(), 200.0F);
  surface.Clear();
  EXPECT_EQ(surface.PenX(), 0.0F);
  // RecordingSurface's RenderClear empties its records, so after Clear no line remains.
  EXPECT_TRUE(surface.lines.empty());
}

TEST(Surface, RefusesWildCoordinatesWithoutMovingThePen) {
  RecordingSurface surface(1000, 1000);
  surface.SetPen(5, 6);
  EXPECT_FALSE(surface.LineTo(10, std::nan("")));
  // 1e30 is finite but lies beyond kMaxCoordinate, so it is refused just like NaN.
  EXPECT_FALSE(surface.LineTo(10, 1e30));
  EXPECT_FALSE(surface.Dot(INFINITY, 0));
  EXPECT_TRUE(surface.lines.empty());
  EXPECT_TRUE(surface.dots.empty());
  EXPECT_EQ(surface.PenX(), 5.0F);
  EXPECT_EQ(surface.PenY(), 6.0F);
}

TEST(Surface, PenIsSinglePrecision) {
  RecordingSurface surface(1000, 1000);
  surface.SetPenX(0.1);
  // 0.1 is exact in neither precision; the pen holds the float nearest 0.1, not the double.
  EXPECT_EQ(surface.PenX(), 0.1F);
}

}  // namespace
}  // namespace kalvory
