// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/surface.h"

namespace kalvory::testing {

// A Surface for tests that records what is drawn, with fixed text metrics:
// every character is kCharWidth twips wide whatever the font and size.
class RecordingSurface : public Surface {
 public:
  // With a fixed width per character, a text's width is its byte count times 100 twips, so "ab" is
  // 200.
  static constexpr float kCharWidth = 100.0F;

  // Each record holds the values exactly as the renderer received them, already rounded to float.
  struct DotRecord {
    float x, y;
    Color color;
    int width;
  };
  struct LineRecord {
    float x1, y1, x2, y2;
    Color color;
    int width;
  };
  // An arc record keeps no colour or width, because RenderArc ignores the pen.
  struct ArcRecord {
    float cx, cy, radius;
    std::optional<double> start, end;  // empty for a whole circle
  };
  struct TextRecord {
    float x, y;
    std::string text;
    std::string font;
    float size;
  };

  // The width and height are only reported back; drawing is not clipped to them.
  RecordingSurface(float width, float height) : width_(width), height_(height) {}

  float Width() const override { return width_; }
  float Height() const override { return height_; }

  // The records are public so that tests read them directly; RenderClear empties the vectors and
  // counts itself in `clears`.
  int clears = 0;
  std::vector<DotRecord> dots;
  std::vector<LineRecord> lines;
  std::vector<ArcRecord> arcs;
  std::vector<TextRecord> texts;

 protected:
  void RenderClear() override;
  void RenderDot(float x, float y, const Pen& pen) override {
    dots.push_back({x, y, pen.color, pen.width});
  }
  void RenderLine(float x1, float y1, float x2, float y2, const Pen& pen) override {
    lines.push_back({x1, y1, x2, y2, pen.color, pen.width});
  }
  void RenderArc(float cx, float cy, float radius, std::optional<double> start,
                 std::optional<double> end, const Pen&) override {
    arcs.push_back({cx, cy, radius, start, end});
  }
  void RenderText(float x, float y, std::string_view text) override {
    // The font name and size are read at render time, so each record keeps the font that was
    // current when its text was drawn.
    texts.push_back({x, y, std::string(text), FontName(), FontSize()});
  }
  float TextWidth(std::string_view text) const override {
    // Counting bytes, not characters, fits the surface's 8-bit text.
    return kCharWidth * static_cast<float>(text.size());
  }

 private:
  float width_;
  float height_;
};

}  // namespace kalvory::testing
