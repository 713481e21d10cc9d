// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A drawing colour; no value means the surface's foreground colour.
using Color = std::optional<Rgb>;
inline constexpr Color kForeColor = std::nullopt;

// Font names that the plot and the typesetter use. They are logical names:
// the window maps them to installed fonts.
inline constexpr std::string_view kTextFont = "Courier New";
inline constexpr std::string_view kSymbolFont = "Symbol";

// A drawing area with a current point (the pen), in twips with the origin at
// the top left and y growing downwards. The pen is held in single precision,
// as layouts that read it back depend on it. The pen updates are part of the
// contract and live here once; implementations only render.
//
// Printed text is 8-bit: Windows-1252 in the text fonts, the Symbol font's
// own encoding when the font name is kSymbolFont.
//
// Drawing fails without effect, leaving the pen where it was, when a
// coordinate is not finite or lies beyond kMaxCoordinate: callers that draw
// curves through wild samples skip such points.
class Surface {
 public:
  static constexpr float kMaxCoordinate = 1.0e9F;

  virtual ~Surface() = default;

  // Fills the area with its background and puts the pen at (0, 0).
  void Clear();

  float PenX() const { return penX_; }
  float PenY() const { return penY_; }
  void SetPenX(double x) { penX_ = static_cast<float>(x); }
  void SetPenY(double y) { penY_ = static_cast<float>(y); }
  void SetPen(double x, double y);

  const std::string& FontName() const { return fontName_; }
  void SetFontName(std::string_view name) { fontName_ = name; }
  float FontSize() const { return fontSize_; }
  void SetFontSize(float points) { fontSize_ = points; }

  // Line width of dots, lines and circles, in pixels.
  int DrawWidth() const { return drawWidth_; }
  void SetDrawWidth(int pixels) { drawWidth_ = pixels; }

  // A single dot; the pen moves to it.
  bool Dot(double x, double y, Color color = kForeColor);
  // A straight line; the pen moves to its end.
  bool Line(double x1, double y1, double x2, double y2, Color color = kForeColor);
  // A line from the pen.
  bool LineTo(double x, double y, Color color = kForeColor);
  // A whole circle; the pen moves to its centre.
  bool Circle(double cx, double cy, double radius, Color color = kForeColor);
  // The arc from startAngle to endAngle, counter-clockwise as seen on the
  // screen (radians, 0 pointing right, pi/2 up). Where the end is smaller
  // than the start the arc runs across angle 0. The pen moves to the centre.
  bool Arc(double cx, double cy, double radius, double startAngle, double endAngle,
           Color color = kForeColor);
  // Draws the text with the top-left corner of its first character cell at
  // the pen, then advances pen x by the text's width.
  void Print(std::string_view text);

  virtual float Width() const = 0;
  virtual float Height() const = 0;

 protected:
  struct Pen {
    Color color;
    int width;
  };
  virtual void RenderClear() = 0;
  virtual void RenderDot(float x, float y, const Pen& pen) = 0;
  virtual void RenderLine(float x1, float y1, float x2, float y2, const Pen& pen) = 0;
  // The whole circle when the angles are empty.
  virtual void RenderArc(float cx, float cy, float radius, std::optional<double> startAngle,
                         std::optional<double> endAngle, const Pen& pen) = 0;
  virtual void RenderText(float x, float y, std::string_view text) = 0;
  // Width in twips of the text in the current font and size.
  virtual float TextWidth(std::string_view text) const = 0;

 private:
  static bool Drawable(double value);

  float penX_ = 0.0F;
  float penY_ = 0.0F;
  std::string fontName_;
  float fontSize_ = 8.0F;
  int drawWidth_ = 1;
};

}  // namespace kalvory
