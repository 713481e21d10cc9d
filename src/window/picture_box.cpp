// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/picture_box.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

#include "base/code_page.h"
#include "window/symbol_text.h"
#include "window/twips.h"

namespace kalvory {
namespace {

// 96 dots per inch, in the image's unit.
constexpr int kDotsPerMeter = 3780;

// An image of the area's size in logical pixels, with as many device pixels
// as the screen shows for them, so that the drawing is as sharp as the
// controls at any scale. Fonts keep their logical size: the resolution that
// gives points their pixels is 96 dots per inch of logical pixels.
QImage BlankImage(QSize size, qreal devicePixelRatio, const QColor& background) {
  const QSize logical = size.expandedTo(QSize(1, 1));
  QImage image(logical * devicePixelRatio, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  image.fill(background);
  return image;
}

double Degrees(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setAttribute(Qt::WA_OpaquePaintEvent);
  image_ = BlankImage(size(), devicePixelRatioF(), background_);
}

const QImage& PictureBox::Image() const {
  ResizeImageToArea();
  return image_;
}

void PictureBox::ResizeImageToArea() const {
  const qreal ratio = devicePixelRatioF();
  if (image_.deviceIndependentSize() == QSizeF(size().expandedTo(QSize(1, 1))) &&
      image_.devicePixelRatio() == ratio) {
    return;
  }
  // What is drawn keeps its place in logical pixels; after a change of scale
  // it is resampled until it is drawn again.
  QImage resized = BlankImage(size(), ratio, background_);
  QPainter(&resized).drawImage(QPointF(0.0, 0.0), image_);
  image_ = std::move(resized);
}

float PictureBox::Width() const {
  return static_cast<float>(width() * kTwipsPerPixel);
}

float PictureBox::Height() const {
  return static_cast<float>(height() * kTwipsPerPixel);
}

QFont PictureBox::CurrentFont() const {
  const std::string& name = FontName();
  QFont font;
  if (name == kSymbolFont) {
    // Symbol text is drawn translated to Unicode, so it needs a Unicode font
    // with Greek letters and the relations, not a font of the symbol encoding
    // (which fontconfig would offer for the name "Symbol"). Serif, like the
    // glyphs of the Symbol font.
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    font.setStyleHint(QFont::Serif);
  } else {
    // "Courier New" is found as itself or, through fontconfig, as a font of
    // the same metrics (Liberation Mono).
    font.setFamily(QString::fromStdString(name.empty() ? std::string(kTextFont) : name));
    font.setStyleHint(QFont::TypeWriter);
  }
  font.setPointSizeF(FontSize() > 0.0F ? FontSize() : 8.0);
  return font;
}

QString PictureBox::DecodeText(std::string_view text) const {
  if (FontName() == kSymbolFont) return QString::fromStdString(SymbolTextToUtf8(text));
  return QString::fromStdString(Cp1252ToUtf8(text));
}

QColor PictureBox::ColorOf(const Pen& pen) const {
  if (!pen.color) return foreground_;
  return QColor(pen.color->red, pen.color->green, pen.color->blue);
}

QPen PictureBox::QtPen(const Pen& pen) const {
  QPen qtPen(ColorOf(pen));
  qtPen.setWidth(pen.width > 0 ? pen.width : 1);
  qtPen.setCapStyle(Qt::RoundCap);
  return qtPen;
}

void PictureBox::RenderClear() {
  ResizeImageToArea();
  image_.fill(background_);
  update();
}

void PictureBox::RenderDot(float x, float y, const Pen& pen) {
  ResizeImageToArea();
  QPainter painter(&image_);
  painter.setPen(QtPen(pen));
  painter.drawPoint(TwipsToPixels(x, y));
  update();
}

void PictureBox::RenderLine(float x1, float y1, float x2, float y2, const Pen& pen) {
  ResizeImageToArea();
  QPainter painter(&image_);
  painter.setPen(QtPen(pen));
  painter.drawLine(TwipsToPixels(x1, y1), TwipsToPixels(x2, y2));
  update();
}

void PictureBox::RenderArc(float cx, float cy, float radius, std::optional<double> startAngle,
                           std::optional<double> endAngle, const Pen& pen) {
  ResizeImageToArea();
  QPainter painter(&image_);
  painter.setPen(QtPen(pen));
  painter.setBrush(Qt::NoBrush);
  const QPointF centre = TwipsToPixels(cx, cy);
  const double r = TwipsToPixels(std::fabs(radius));
  if (!startAngle || !endAngle) {
    painter.drawEllipse(centre, r, r);
  } else {
    // Qt's angles grow counter-clockwise as seen on the screen, as the
    // surface's do; an end below the start runs across angle 0.
    constexpr double kTurn = 2.0 * std::numbers::pi;
    double span = std::fmod(*endAngle - *startAngle, kTurn);
    if (span < 0.0) span += kTurn;
    const QRectF box(centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r);
    QPainterPath path;
    path.arcMoveTo(box, Degrees(*startAngle));
    path.arcTo(box, Degrees(*startAngle), Degrees(span));
    painter.drawPath(path);
  }
  update();
}

void PictureBox::RenderText(float x, float y, std::string_view text) {
  ResizeImageToArea();
  const QFont font = CurrentFont();
  QPainter painter(&image_);
  painter.setFont(font);
  painter.setPen(foreground_);
  const QFontMetricsF metrics(font, &image_);
  // The pen marks the top-left corner of the first character cell.
  painter.drawText(TwipsToPixels(x, y) + QPointF(0.0, metrics.ascent()), DecodeText(text));
  update();
}

float PictureBox::TextWidth(std::string_view text) const {
  ResizeImageToArea();
  const QFontMetricsF metrics(CurrentFont(), &image_);
  return static_cast<float>(metrics.horizontalAdvance(DecodeText(text)) * kTwipsPerPixel);
}

void PictureBox::paintEvent(QPaintEvent* event) {
  {
    ResizeImageToArea();
    QPainter painter(this);
    const QRect inside = contentsRect();
    painter.setClipRect(inside);
    painter.drawImage(inside.topLeft(), image_);
  }
  QFrame::paintEvent(event);
}

}  // namespace kalvory
