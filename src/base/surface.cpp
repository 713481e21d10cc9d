// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/surface.h"

#include <cmath>

namespace kalvory {

// A value is drawable only when it is finite and within plus or minus kMaxCoordinate, so NaN,
// infinity and 1e30 are refused before any conversion to float.
bool Surface::Drawable(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxCoordinate;
}

void Surface::Clear() {
  RenderClear();
  SetPen(0.0, 0.0);
}

void Surface::SetPen(double x, double y) {
  SetPenX(x);
  SetPenY(y);
}

bool Surface::Dot(double x, double y, Color color) {
  // The checks come before SetPen, so a refused dot leaves the pen unchanged.
  if (!Drawable(x) || !Drawable(y)) return false;
  SetPen(x, y);
  // The pen fields are passed after SetPen, so the renderer gets the coordinates already rounded
  // to float.
  RenderDot(penX_, penY_, {color, drawWidth_});
  return true;
}

bool Surface::Line(double x1, double y1, double x2, double y2, Color color) {
  if (!Drawable(x1) || !Drawable(y1) || !Drawable(x2) || !Drawable(y2)) return false;
  // The line is rendered before the pen moves to its end, so successive LineTo calls draw a
  // connected path.
  RenderLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
             static_cast<float>(y2), {color, drawWidth_});
  SetPen(x2, y2);
  return true;
}

bool Surface::LineTo(double x, double y, Color color) {
  // The start is the float pen widened back to double, so it passes the Drawable checks again.
  return Line(penX_, penY_, x, y, color);
}

bool Surface::Circle(double cx, double cy, double radius, Color color) {
  if (!Drawable(cx) || !Drawable(cy) || !Drawable(radius)) return false;
  SetPen(cx, cy);
  RenderArc(penX_, penY_, static_cast<float>(radius), std::nullopt, std::nullopt,
            {color, drawWidth_});
  return true;
}

bool Surface::Arc(double cx, double cy, double radius, double startAngle, double endAngle,
                  Color color) {
  // The angles only need to be finite; any range is accepted and passed on unchanged.
  if (!Drawable(cx) || !Drawable(cy) || !Drawable(radius) || !std::isfinite(startAngle) ||
      !std::isfinite(endAngle)) {
    return false;
  }
  SetPen(cx, cy);
  RenderArc(penX_, penY_, static_cast<float>(radius), startAngle, endAngle, {color, drawWidth_});
  return true;
}

void Surface::Print(std::string_view text) {
  RenderText(penX_, penY_, text);
  // The advance is summed in double from the float pen and the text width, then rounded to float
  // by SetPenX.
  SetPenX(static_cast<double>(penX_) + static_cast<double>(TextWidth(text)));
}

}  // namespace kalvory
