// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: what a RecordingSurface holds, as short readable lines that
// tables of cases can list and gtest can diff.

#include <cstdio>
#include <string>
#include <vector>

#include "base/surface.h"
#include "base/testing/recording_surface.h"

namespace kalvory::testing {

inline std::string Num(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// `x,y "text"`, followed by the font when it is not kTextFont and by the size
// when it is not `normalSize`: `115,390 " a" Symbol 8pt`.
inline std::vector<std::string> TextsOf(const RecordingSurface& surface, float normalSize) {
  std::vector<std::string> result;
  for (const RecordingSurface::TextRecord& t : surface.texts) {
    std::string line = Num(t.x) + "," + Num(t.y) + " \"" + t.text + "\"";
    if (t.font != kTextFont) line += " " + t.font;
    if (t.size != normalSize) line += " " + Num(t.size) + "pt";
    result.push_back(line);
  }
  return result;
}

// `x1,y1 x2,y2`.
inline std::vector<std::string> LinesOf(const RecordingSurface& surface) {
  std::vector<std::string> result;
  for (const RecordingSurface::LineRecord& l : surface.lines) {
    result.push_back(Num(l.x1) + "," + Num(l.y1) + " " + Num(l.x2) + "," + Num(l.y2));
  }
  return result;
}

// `c x,y r radius` for a circle, followed by ` start..end` for an arc.
inline std::vector<std::string> ArcsOf(const RecordingSurface& surface) {
  std::vector<std::string> result;
  for (const RecordingSurface::ArcRecord& a : surface.arcs) {
    std::string line = "c " + Num(a.cx) + "," + Num(a.cy) + " r" + Num(a.radius);
    if (a.start && a.end) line += " " + Num(*a.start) + ".." + Num(*a.end);
    result.push_back(line);
  }
  return result;
}

}  // namespace kalvory::testing
