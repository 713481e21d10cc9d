// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRect>

namespace kalvory {

// Window geometry and drawing coordinates are in twips (1/1440 inch); the
// window maps them to logical pixels at 15 twips a pixel (96 dots per inch).
inline constexpr int kTwipsPerPixel = 15;

// Whole twips in whole pixels, rounded to the nearest pixel (a few controls
// sit at positions such as 575 twips that fall between two pixels).
constexpr int TwipsToPixels(int twips) {
  return (2 * twips + kTwipsPerPixel) / (2 * kTwipsPerPixel);
}

// A rectangle given in twips (left, top, width, height), in pixels. The only
// place where control geometry is converted.
constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// A drawing coordinate in twips, in pixels.
constexpr double TwipsToPixels(double twips) {
  return twips / kTwipsPerPixel;
}
constexpr QPointF TwipsToPixels(double x, double y) {
  return {TwipsToPixels(x), TwipsToPixels(y)};
}

}  // namespace kalvory
