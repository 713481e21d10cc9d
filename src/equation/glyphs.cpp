// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/glyphs.h"

#include <array>
#include <cstdint>

#include "equation/pen.h"

namespace kalvory {
namespace {

// One of the two pen pairs that roots and glyphs save.
struct PenPair {
  int32_t TypesetState::*x;
  int32_t TypesetState::*y;
};
constexpr PenPair kFirstPair{&TypesetState::SavedX, &TypesetState::SavedY};
constexpr PenPair kSecondPair{&TypesetState::Saved2X, &TypesetState::Saved2Y};

struct Point {
  double x;
  double y;
};

// Saves the pen, rounded, shifted by dx, and returns the saved position.
Point SavePen(TypesetState& state, const Surface& surface, PenPair pair, double dx = 0.0) {
  state.*pair.x = RoundTwips(static_cast<double>(surface.PenX()) + dx);
  state.*pair.y = RoundTwips(surface.PenY());
  return {static_cast<double>(state.*pair.x), static_cast<double>(state.*pair.y)};
}

// The root sign: bar start, long stroke down to the left, short tick back up.
// The radicand of a normal root follows on the root's line, that of a tall
// root 168 lower.
void OpenRoot(TypesetState& state, Surface& surface, PenPair pair, bool tall) {
  const Point o = SavePen(state, surface, pair);
  const double depth = tall ? 600.0 : 200.0;
  const double tick = tall ? 400.0 : 100.0;
  StrokeLine(surface, o.x + 300, o.y, o.x + 450, o.y);
  StrokeLine(surface, o.x + 300, o.y, o.x + 200, o.y + depth);
  StrokeLine(surface, o.x + 200, o.y + depth, o.x + 150, o.y + tick);
  if (tall) {
    surface.SetPen(o.x + 300, o.y + 168);
  } else {
    surface.SetPen(o.x + 150, o.y);
  }
}

// The bar over the radicand, at the saved y from 300 right of the saved x to
// the pen; the pen stays at the bar's end, back on the root's line.
void CloseRoot(const TypesetState& state, Surface& surface, PenPair pair) {
  const double y = state.*pair.y;
  StrokeLine(surface, static_cast<double>(state.*pair.x) + 300, y, RoundTwips(surface.PenX()), y);
}

void TallParenthesis(TypesetState& state, Surface& surface, bool left) {
  const Point o = SavePen(state, surface, kFirstPair);
  if (left) {
    StrokeArc(surface, o.x + 1200, o.y + 300, 1200, 2.8888, 3.3912);
  } else {
    StrokeArc(surface, o.x - 1200, o.y + 300, 1200, 6.0288, 0.2512);  // across angle 0
  }
  surface.SetPen(o.x + 150, o.y);
}

void TallBracket(TypesetState& state, Surface& surface, bool left) {
  const Point o = SavePen(state, surface, kFirstPair);
  const double serif = left ? 80.0 : -80.0;
  StrokeLine(surface, o.x, o.y, o.x, o.y + 600);
  StrokeLine(surface, o.x, o.y, o.x + serif, o.y);
  StrokeLine(surface, o.x, o.y + 600, o.x + serif, o.y + 600);
  surface.SetPen(o.x + 150, o.y);
}

void CentredDot(TypesetState& state, Surface& surface) {
  const Point o = SavePen(state, surface, kFirstPair);
  StrokeCircle(surface, o.x + 100, o.y + 150, 8);
  surface.SetPen(o.x + 50, o.y);
}

void Integral(TypesetState& state, Surface& surface) {
  const Point o = SavePen(state, surface, kFirstPair);
  // The hooks' centres are relative to the pen, which each arc moves.
  StrokeArc(surface, static_cast<double>(surface.PenX()) + 300, surface.PenY(), 50, 0.0, 3.454);
  StrokeArc(surface, static_cast<double>(surface.PenX()) - 100,
            static_cast<double>(surface.PenY()) + 300, 50, 3.14, 6.2486);
  StrokeLine(surface, o.x + 250, o.y, o.x + 250, o.y + 310);
  surface.SetPen(o.x + 300, o.y);
}

void Summation(TypesetState& state, Surface& surface) {
  const Point o = SavePen(state, surface, kFirstPair);
  StrokeLine(surface, o.x + 300, o.y + 50, o.x + 500, o.y + 50);
  StrokeLine(surface, o.x + 300, o.y + 250, o.x + 500, o.y + 250);
  StrokeLine(surface, o.x + 500, o.y + 50, o.x + 508, o.y + 85);
  StrokeLine(surface, o.x + 500, o.y + 250, o.x + 508, o.y + 215);
  StrokeLine(surface, o.x + 300, o.y + 50, o.x + 420, o.y + 158);
  StrokeLine(surface, o.x + 300, o.y + 250, o.x + 420, o.y + 142);
  surface.SetPen(o.x + 150, o.y);
}

// An infinity sign: a small circle, then two loops, each centre relative to
// the one before (the first to the pen).
struct InfinitySign {
  std::string_view keyword;
  double savedDx;  // the saved x relative to the pen
  Point dot;       // centre of the small circle relative to the pen
  double loopRadius;
  double secondLoopDx;  // the first loop is 25 left of the small circle
  double afterDx;       // pen x afterwards, relative to the saved x
};

constexpr std::array kInfinitySigns = {
    InfinitySign{"inf", 0, {225, 150}, 50, 115, 450},
    InfinitySign{"supinf", 0, {225, 50}, 27, 60, 450},
    InfinitySign{"subinf", 0, {225, 250}, 27, 60, 450},
    InfinitySign{"ssupinf", 0, {0, -150}, 27, 60, 250},
    InfinitySign{"ssubinf", -300, {0, 500}, 27, 60, 250},
};

void DrawInfinity(TypesetState& state, Surface& surface, const InfinitySign& sign) {
  const Point o = SavePen(state, surface, kFirstPair, sign.savedDx);
  StrokeCircle(surface, static_cast<double>(surface.PenX()) + sign.dot.x,
               static_cast<double>(surface.PenY()) + sign.dot.y, 5);
  StrokeCircle(surface, static_cast<double>(surface.PenX()) - 25, surface.PenY(), sign.loopRadius);
  StrokeCircle(surface, static_cast<double>(surface.PenX()) + sign.secondLoopDx, surface.PenY(),
               sign.loopRadius);
  surface.SetPen(o.x + sign.afterDx, o.y);
}

}  // namespace

bool DrawGlyph(TypesetState& state, Surface& surface, std::string_view token) {
  if (token == "sqr") {
    OpenRoot(state, surface, kFirstPair, false);
  } else if (token == "sqr2") {
    OpenRoot(state, surface, kSecondPair, false);
  } else if (token == "esqr") {
    CloseRoot(state, surface, kFirstPair);
  } else if (token == "esqr2") {
    CloseRoot(state, surface, kSecondPair);
  } else if (token == "tsqr") {
    OpenRoot(state, surface, kFirstPair, true);
  } else if (token == "tsqr2") {
    OpenRoot(state, surface, kSecondPair, true);
  } else if (token == "tparl" || token == "tparr") {
    TallParenthesis(state, surface, token == "tparl");
  } else if (token == "tbktl" || token == "tbktr") {
    TallBracket(state, surface, token == "tbktl");
  } else if (token == "times2") {
    CentredDot(state, surface);
  } else if (token == "int") {
    Integral(state, surface);
  } else if (token == "sum") {
    Summation(state, surface);
  } else {
    for (const InfinitySign& sign : kInfinitySigns) {
      if (token == sign.keyword) {
        DrawInfinity(state, surface, sign);
        return true;
      }
    }
    return false;
  }
  return true;
}

}  // namespace kalvory
