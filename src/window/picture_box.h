// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QFrame>
#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "base/surface.h"

namespace kalvory {

// A picture area that keeps its drawing: a Surface that draws into a
// persistent image, which paintEvent only copies to the screen, so the
// drawing survives covering and uncovering.
//
// Coordinates are twips, 15 to the pixel, from the top-left corner of the area
// inside its sunken border; Width() and Height() are the outer size of the
// area, so the last pixels at the right and bottom edges lie under the border.
// The image has a fixed resolution of 96 dots per inch, so that a font size in
// points gives the same pixels on every machine. The background is white and
// the foreground black.
class PictureBox : public QFrame, public Surface {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  float Width() const override;
  float Height() const override;

  // The drawing, the size of the area in pixels times the device pixel ratio.
  const QImage& Image() const;

  // The font that the surface's current font name and size stand for:
  // "Courier New" maps to the installed font of that name or its metric
  // equivalent, "Symbol" to a Unicode font with the symbols' glyphs.
  QFont CurrentFont() const;
  // Surface text as Unicode: Symbol-encoded when the font name is "Symbol",
  // Windows-1252 otherwise.
  QString DecodeText(std::string_view text) const;

 protected:
  void RenderClear() override;
  void RenderDot(float x, float y, const Pen& pen) override;
  void RenderLine(float x1, float y1, float x2, float y2, const Pen& pen) override;
  void RenderArc(float cx, float cy, float radius, std::optional<double> startAngle,
                 std::optional<double> endAngle, const Pen& pen) override;
  void RenderText(float x, float y, std::string_view text) override;
  float TextWidth(std::string_view text) const override;

  void paintEvent(QPaintEvent* event) override;

 private:
  // Keeps the image at the size of the area and the screen's device pixel
  // ratio, keeping what is drawn. A hidden widget learns of a new geometry
  // only when it is shown, and the window draws on its picture areas before
  // that.
  void ResizeImageToArea() const;
  QColor ColorOf(const Pen& pen) const;
  QPen QtPen(const Pen& pen) const;

  mutable QImage image_;
  QColor background_ = Qt::white;
  QColor foreground_ = Qt::black;
};

}  // namespace kalvory
