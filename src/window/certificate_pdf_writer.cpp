// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/certificate_pdf_writer.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/numbers.h"

namespace kalvory {

namespace {

// Device units: the writer's resolution, fine enough that text placed on
// them sits where its metrics say.
constexpr int kResolution = 600;  // dots per inch
// The page is laid out in millimetres on A4 and turned into device dots by Mm. The writer's own
// margins are set to zero in DrawCertificatePdf, so these are the only margins.
constexpr double kPageWidth = 210.0;   // mm, A4
constexpr double kPageHeight = 297.0;  // mm
constexpr double kMargin = 18.0;       // mm, left, right and top
// The footer band is drawn 5 mm into this strip, and Bottom stops body text at its top edge.
constexpr double kFooter = 14.0;       // mm kept at the bottom for the footer

// Millimetres to device dots at kResolution: 25.4 mm is one inch, so Mm(25.4) is 600 and the 18 mm
// margin is about 425.2 dots.
double Mm(double mm) { return mm * kResolution / 25.4; }

// fromStdString reads the std::string as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Built once in Render and held by reference in Pages, so each pass measures with the same fonts
// it draws with.
struct Fonts {
  QFont title;
  QFont heading;
  QFont body;
  QFont bold;
  QFont small;
};

Fonts MakeFonts() {
  const auto font = [](double points, bool bold) {
    QFont f(kCertificateFont);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures: "fi" set as one glyph reads back as U+FB01, and a
    // search of the PDF for "certificate" would miss it.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
  };
  // In the struct's order: an 18 pt bold title, an 11 pt bold heading, 9 pt body and bold text,
  // and 7.5 pt small text.
  return {font(18, true), font(11, true), font(9, false), font(9, true), font(7.5, false)};
}

// A readable step for about `count` ticks over `span`: 1, 2 or 5 times a
// power of ten.
double TickStep(double span, int count) {
  // DrawChart calls this only after its early return, with a positive span. For example, a span of
  // 12 over 8 ticks gives raw 1.5 and power 1, and the first multiple not below 1.5 is 2.
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  // Reached when raw is above five times its power. For example, a span of 7 over 8 ticks gives
  // raw 0.875 and power 0.1, so the step is 1.
  return 10.0 * power;
}

// Lays the document out page by page; with a painter it draws too. A first
// pass without one counts the pages for "Page x of y".
class Pages {
 public:
  // `total` is only printed in the footer. The counting pass gives 0 with no painter, and Footer
  // draws nothing then.
  Pages(QPdfWriter& writer, QPainter* painter, const Fonts& fonts, int total,
        const std::string& number)
      : writer_(writer), painter_(painter), fonts_(fonts), total_(total), number_(number) {}

  // Pages are numbered from 1 and page_ is the current page, so after the last block this is the
  // number of pages.
  int Count() const { return page_; }

  void Title(const std::string& text, const QImage& logo) {
    const QFontMetricsF metrics(fonts_.title, &writer_);
    // The logo is drawn against the right margin, 16 mm tall with its aspect kept; max(1, …)
    // guards against a zero image height. It does not move y_, so the title text is set beside it.
    if (!logo.isNull() && painter_) {
      const double height = Mm(16);
      const double width = height * logo.width() / std::max(1, logo.height());
      painter_->drawImage(QRectF(Right() - width, y_, width, height), logo);
    }
    Draw(fonts_.title, text, Qt::AlignLeft, metrics.height());
    y_ += Mm(2);
  }

  // `keep`: the height of what must follow the heading on its page; without
  // it two lines of text.
  void Heading(const std::string& text, std::optional<double> keep = std::nullopt) {
    // The Room call below reserves the heading itself (0.6 of a line above, the line, then 1 mm
    // for the rule) plus `keep`. The page therefore breaks before the heading, never between it
    // and what follows.
    const QFontMetricsF metrics(fonts_.heading, &writer_);
    // A heading never ends a page.
    Room(metrics.height() * 1.6 + Mm(1) +
         keep.value_or(2 * QFontMetricsF(fonts_.body, &writer_).height()));
    y_ += metrics.height() * 0.6;
    Draw(fonts_.heading, text, Qt::AlignLeft, metrics.height());
    if (painter_) {
      painter_->setPen(QPen(QColor(90, 90, 90), Mm(0.2)));
      // The rule is drawn at the heading's bottom edge, because Draw has already moved y_ past the
      // text.
      painter_->drawLine(QPointF(Left(), y_), QPointF(Right(), y_));
    }
    y_ += Mm(1);
  }

  void Line(const std::string& text, const QFont& font) {
    // The wrapped height is measured against the full text width first, so Room can move the whole
    // paragraph to the next page instead of splitting it.
    const QRectF bounds = Wrapped(font, Q(text), Width());
    Room(bounds.height());
    if (painter_) {
      painter_->setFont(font);
      painter_->setPen(Qt::black);
      painter_->drawText(QRectF(Left(), y_, Width(), bounds.height()),
                         Qt::AlignLeft | Qt::TextWordWrap, Q(text));
    }
    // 0.6 mm between paragraphs.
    y_ += bounds.height() + Mm(0.6);
  }

  void Table(const std::vector<std::string>& header,
             const std::vector<std::vector<std::string>>& rows) {
    // The header sets the column count. Row cells beyond it are ignored, and a row with fewer
    // cells still gets its empty cells drawn.
    const std::size_t columns = header.size();
    const double pad = Mm(1.2);
    std::vector<double> widths(columns, 0.0);
    // Each column starts at its widest unwrapped cell plus padding on both sides and 0.5 mm to
    // spare; the header is measured in bold.
    const auto natural = [&](const QFont& font, const std::vector<std::string>& cells) {
      const QFontMetricsF metrics(font, &writer_);
      for (std::size_t c = 0; c < columns && c < cells.size(); ++c) {
        widths[c] =
            std::max(widths[c], metrics.horizontalAdvance(Q(cells[c])) + 2 * pad + Mm(0.5));
      }
    };
    natural(fonts_.bold, header);
    for (const auto& row : rows) natural(fonts_.body, row);
    double sum = 0.0;
    for (double w : widths) sum += w;
    // Too wide: the widest columns give way first, down to a share each.
    while (sum > Width()) {
      const auto widest = std::max_element(widths.begin(), widths.end());
      const double cut = std::min(sum - Width(), *widest - Width() / (2.0 * columns));
      if (cut <= 0) break;
      *widest -= std::min(cut, *widest / 4);
      sum = 0.0;
      for (double w : widths) sum += w;
    }
    // A row's height is that of its tallest cell, wrapped to its column width less the padding,
    // plus 0.6 of the padding above and below.
    const auto height = [&](const QFont& font, const std::vector<std::string>& cells) {
      double h = 0.0;
      for (std::size_t c = 0; c < columns && c < cells.size(); ++c) {
        h = std::max(h, Wrapped(font, Q(cells[c]), widths[c] - 2 * pad).height());
      }
      return h + 2 * pad * 0.6;
    };
    const double headerHeight = height(fonts_.bold, header);
    // With no painter nothing is drawn and only y_ moves. Text starts 0.6 of the padding below the
    // cell's top, which matches the height computed above.
    const auto drawRow = [&](const QFont& font, const std::vector<std::string>& cells, double h,
                             bool shaded) {
      if (!painter_) return;
      double x = Left();
      painter_->setFont(font);
      for (std::size_t c = 0; c < columns; ++c) {
        const QRectF cell(x, y_, widths[c], h);
        if (shaded) painter_->fillRect(cell, QColor(225, 230, 238));
        painter_->setPen(QPen(QColor(150, 150, 150), Mm(0.15)));
        painter_->drawRect(cell);
        painter_->setPen(Qt::black);
        if (c < cells.size()) {
          painter_->drawText(cell.adjusted(pad, pad * 0.6, -pad, 0),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Q(cells[c]));
        }
        x += widths[c];
      }
    };
    // The header is kept with at least the first row, so a table never starts with a lone header
    // at the foot of a page.
    Room(headerHeight + (rows.empty() ? 0.0 : height(fonts_.body, rows.front())));
    drawRow(fonts_.bold, header, headerHeight, true);
    y_ += headerHeight;
    for (const auto& row : rows) {
      const double h = height(fonts_.body, row);
      // A row that does not fit starts a new page and the header is repeated there; rows are never
      // split across pages.
      if (y_ + h > Bottom()) {
        NewPage();
        drawRow(fonts_.bold, header, headerHeight, true);
        y_ += headerHeight;
      }
      drawRow(fonts_.body, row, h, false);
      y_ += h;
    }
    y_ += Mm(1.5);
  }

  // Static, so that Render can pass it as the space to keep with the heading before a chart.
  static double ChartHeight() { return Mm(78); }

  // A 78 mm block across the full text width; y_ then moves past it plus 1 mm.
  void Chart(const Certificate& c) {
    const double height = ChartHeight();
    Room(height);
    if (painter_) DrawChart(c, QRectF(Left(), y_, Width(), height));
    y_ += height + Mm(1);
  }

  // Room covers the 2 mm gap, the rule, 1 mm and the text, with 1 mm to spare, so the closing line
  // always stays with its rule.
  void End(const std::string& text) {
    const QFontMetricsF metrics(fonts_.bold, &writer_);
    Room(metrics.height() + Mm(4));
    y_ += Mm(2);
    if (painter_) {
      painter_->setPen(QPen(Qt::black, Mm(0.3)));
      painter_->drawLine(QPointF(Left(), y_), QPointF(Right(), y_));
    }
    y_ += Mm(1);
    Draw(fonts_.bold, text, Qt::AlignHCenter, metrics.height());
  }

  // The footer of the last page.
  void Finish() { Footer(); }

 private:
  // Margins of 18 mm give a 174 mm text width; Bottom is 283 mm down, the top of the footer strip.
  double Left() const { return Mm(kMargin); }
  double Right() const { return Mm(kPageWidth - kMargin); }
  double Width() const { return Right() - Left(); }
  double Bottom() const { return Mm(kPageHeight - kFooter); }

  // The height of `text` wrapped at `width`, in device dots because it is measured on the writer;
  // the 1e9 height only means unbounded.
  QRectF Wrapped(const QFont& font, const QString& text, double width) const {
    return QFontMetricsF(font, &writer_)
        .boundingRect(QRectF(0, 0, width, 1e9), Qt::AlignLeft | Qt::TextWordWrap, text);
  }

  // A single line of known height. Room comes first, so the line moves whole to the next page.
  void Draw(const QFont& font, const std::string& text, Qt::Alignment align, double height) {
    Room(height);
    if (painter_) {
      painter_->setFont(font);
      painter_->setPen(Qt::black);
      painter_->drawText(QRectF(Left(), y_, Width(), height), align | Qt::AlignTop, Q(text));
    }
    y_ += height;
  }

  void Room(double height) {
    // The page breaks only when the block overflows and y_ is more than a dot below the top
    // margin. A block that does not fit even at the top of a page is placed anyway, so no empty
    // page is made.
    if (y_ + height > Bottom() && y_ > Mm(kMargin) + 1) NewPage();
  }

  // The footer is drawn on the page being left, and the number goes up only afterwards, so each
  // footer shows its own page. Without a painter the writer is not advanced, so the counting pass
  // adds no pages to the PDF.
  void NewPage() {
    Footer();
    if (painter_) writer_.newPage();
    ++page_;
    y_ = Mm(kMargin);
  }

  void Footer() {
    if (!painter_) return;
    painter_->setFont(fonts_.small);
    painter_->setPen(QColor(60, 60, 60));
    // A 5 mm band from 288 to 293 mm down the page, with the certificate number on the left and
    // the page count on the right.
    const QRectF band(Left(), Mm(kPageHeight - kFooter + 5), Width(), Mm(5));
    painter_->drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                       Q("Calibration certificate " + number_));
    painter_->drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                       QString("Page %1 of %2").arg(page_).arg(total_));
  }

  // The finite extent of the curve, its band and the points first decides whether there is
  // anything to plot. The raw axis is then taken again from the curve and the points alone, padded
  // by 8 percent, and Y clamps any band edge beyond it onto the frame.
  void DrawChart(const Certificate& c, const QRectF& area) {
    QPainter& p = *painter_;
    const QFontMetricsF metrics(fonts_.small, &writer_);
    const QRectF plot = area.adjusted(Mm(16), Mm(7), -Mm(3), -Mm(11));
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    const auto take = [&](double x, double y) {
      if (!std::isfinite(x) || !std::isfinite(y)) return;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (const BandPoint& b : c.curve) {
      take(b.ph, b.fitted);
      if (b.halfWidth) take(b.ph, b.fitted + *b.halfWidth), take(b.ph, b.fitted - *b.halfWidth);
    }
    for (const CertificatePoint& point : c.chartPoints) take(point.ph, point.raw);
    // Nothing is drawn, not even the frame, when no finite value was found or the values have no
    // spread in pH or in raw value.
    if (!(x1 > x0) || !(y1 > y0)) return;
    // A band that runs away near a plateau would flatten the curve: the
    // raw axis covers the curve and the points, and the band is cut there.
    y0 = INFINITY, y1 = -INFINITY;
    for (const BandPoint& b : c.curve) take(b.ph, b.fitted);
    for (const CertificatePoint& point : c.chartPoints) take(point.ph, point.raw);
    // Example: a curve and points from 0.1 to 0.9 give a pad of 0.064, so the axis runs from 0.036
    // to 0.964.
    const double pad = (y1 - y0) * 0.08;
    y0 -= pad, y1 += pad;
    // pH maps left to right across the plot, and raw values map upward from the plot's bottom.
    const auto X = [&](double ph) { return plot.left() + (ph - x0) / (x1 - x0) * plot.width(); };
    const auto Y = [&](double raw) {
      return plot.bottom() - (std::clamp(raw, y0, y1) - y0) / (y1 - y0) * plot.height();
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The band, the curve, the points.
    QPolygonF band;
    // The band polygon goes out along the upper edge and back along the lower edge in reverse
    // order, so it closes as one outline. Curve points without a half-width are left out of both
    // edges.
    for (const BandPoint& b : c.curve) {
      if (b.halfWidth) band << QPointF(X(b.ph), Y(b.fitted + *b.halfWidth));
    }
    for (auto b = c.curve.rbegin(); b != c.curve.rend(); ++b) {
      if (b->halfWidth) band << QPointF(X(b->ph), Y(b->fitted - *b->halfWidth));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 208, 236));
    // An area needs at least three corners.
    if (band.size() > 2) p.drawPolygon(band);
    QPolygonF curve;
    for (const BandPoint& b : c.curve) curve << QPointF(X(b.ph), Y(b.fitted));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(20, 60, 160), Mm(0.35)));
    p.drawPolyline(curve);
    p.setPen(QPen(Qt::black, Mm(0.15)));
    p.setBrush(QColor(200, 40, 40));
    for (const CertificatePoint& point : c.chartPoints) {
      // Points outside the padded raw axis are left out rather than clamped to its edge.
      if (point.raw < y0 || point.raw > y1) continue;
      p.drawEllipse(QPointF(X(point.ph), Y(point.raw)), Mm(0.7), Mm(0.7));
    }
    // The frame, the ticks and their numbers.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, Mm(0.2)));
    p.drawRect(plot);
    p.setFont(fonts_.small);
    // About 8 pH ticks. The run starts at the first multiple of the step inside the range, and the
    // small tolerance lets the last tick land on the end despite rounding in the repeated sum.
    const double xStep = TickStep(x1 - x0, 8);
    for (double v = std::ceil(x0 / xStep) * xStep; v <= x1 + 1e-9; v += xStep) {
      p.drawLine(QPointF(X(v), plot.bottom()), QPointF(X(v), plot.bottom() + Mm(1)));
      p.drawText(QRectF(X(v) - Mm(8), plot.bottom() + Mm(1.2), Mm(16), metrics.height()),
                 Qt::AlignHCenter | Qt::AlignTop, Q(SignificantText(v, 4)));
    }
    const double yStep = TickStep(y1 - y0, 6);
    // About 6 raw ticks. A tick within a billionth of a step of zero, left by the repeated
    // addition, is printed as 0 rather than as a tiny number.
    for (double v = std::ceil(y0 / yStep) * yStep; v <= y1 + 1e-12; v += yStep) {
      p.drawLine(QPointF(plot.left() - Mm(1), Y(v)), QPointF(plot.left(), Y(v)));
      p.drawText(QRectF(area.left(), Y(v) - metrics.height() / 2, Mm(14.5), metrics.height()),
                 Qt::AlignRight | Qt::AlignVCenter,
                 Q(SignificantText(std::abs(v) < yStep * 1e-9 ? 0.0 : v, 4)));
    }
    // The pH title sits 5.5 mm below the frame, under the tick numbers. The raw title is drawn a
    // quarter turn rotated inside its own save and restore, so later text stays upright.
    p.drawText(QRectF(plot.left(), plot.bottom() + Mm(5.5), plot.width(), metrics.height()),
               Qt::AlignHCenter | Qt::AlignTop, "pH");
    p.save();
    p.translate(area.left() + Mm(1), plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2, 0, plot.height(), metrics.height()),
               Qt::AlignHCenter | Qt::AlignTop, "raw value");
    p.restore();
    // The legend, above the plot.
    double x = plot.left();
    // The legend runs left to right from the plot's left edge: each symbol is drawn at x, then
    // label writes its text and moves x past it plus 5 mm.
    const double ly = area.top() + Mm(3);
    p.setPen(QPen(Qt::black, Mm(0.15)));
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QPointF(x + Mm(1), ly), Mm(0.7), Mm(0.7));
    x += Mm(3);
    const auto label = [&](const QString& text) {
      p.setPen(Qt::black);
      p.drawText(QPointF(x, ly + metrics.ascent() / 2 - Mm(0.3)), text);
      x += metrics.horizontalAdvance(text) + Mm(5);
    };
    label("calibration points");
    p.setPen(QPen(QColor(20, 60, 160), Mm(0.35)));
    p.drawLine(QPointF(x, ly), QPointF(x + Mm(6), ly));
    x += Mm(8);
    // The label names the reference temperature only when the certificate has one.
    label(c.referenceTemperature ? "fitted curve at the reference temperature" : "fitted curve");
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 208, 236));
    p.drawRect(QRectF(x, ly - Mm(1.2), Mm(6), Mm(2.4)));
    x += Mm(8);
    label("U95 band of the curve");
    // Restores the state saved before drawing, so the antialiasing, pens and brushes do not carry
    // over to later text.
    p.restore();
  }

  // writer_ and fonts_ are references, so a Pages must not outlive the writer or the Fonts in
  // Render.
  QPdfWriter& writer_;
  QPainter* painter_;
  const Fonts& fonts_;
  int total_;
  std::string number_;
  // The layout cursor: the current page, counted from 1, and in device dots the top of the next
  // block, starting at the top margin.
  int page_ = 1;
  double y_ = Mm(kMargin);
};

// One full layout. With a null painter nothing is drawn and only the page count is returned. Both
// passes walk the same blocks with the same fonts and metrics, so the drawing pass breaks pages at
// the same places.
int Render(const Certificate& certificate, QPdfWriter& writer, QPainter* painter, int total,
           const QImage& logo) {
  const Fonts fonts = MakeFonts();
  Pages pages(writer, painter, fonts, total, certificate.number);
  using Kind = CertificateBlock::Kind;
  const std::vector<CertificateBlock> blocks = CertificateDocument(certificate);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const CertificateBlock& block = blocks[i];
    switch (block.kind) {
      case Kind::Title:
        pages.Title(block.text, logo);
        break;
      // When the next block is the chart, the whole chart height is kept with the heading;
      // otherwise the default of two body lines is kept.
      case Kind::Heading:
        // The plot's heading goes with the plot.
        pages.Heading(block.text,
                      i + 1 < blocks.size() && blocks[i + 1].kind == Kind::Chart
                          ? std::optional<double>(Pages::ChartHeight())
                          : std::nullopt);
        break;
      case Kind::Line:
        pages.Line(block.text, fonts.body);
        break;
      case Kind::Table:
        pages.Table(block.header, block.rows);
        break;
      case Kind::Chart:
        pages.Chart(certificate);
        break;
      case Kind::End:
        pages.End(block.text);
        break;
    }
  }
  // Draws the last page's footer, which no NewPage call has drawn.
  pages.Finish();
  return pages.Count();
}

// A logo without transparency, which PDF/A-1 does not allow: its pixels
// composed over white.
QImage OpaqueLogo(const QImage& image) {
  // RGB32 has no alpha channel. Filling it with white first and painting the image over it blends
  // transparent pixels into white.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  return flat;
}

}  // namespace

QByteArray DrawCertificatePdf(const Certificate& certificate, QString* error) {
  // This is checked before any drawing, by family name in Qt's font database.
  if (!QFontDatabase::families().contains(kCertificateFont)) {
    *error = QString("the font %1 is not installed (Debian's fonts-dejavu-core)")
                 .arg(kCertificateFont);
    return {};
  }
  QImage logo;
  // A logo that is named but cannot be read is an error; the certificate is not made without it.
  if (certificate.lab.logo) {
    const QImage image(Q(*certificate.lab.logo));
    if (image.isNull()) {
      *error = QString("the lab's logo \"%1\" is not an image that can be read")
                   .arg(Q(*certificate.lab.logo));
      return {};
    }
    logo = OpaqueLogo(image);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  // The PDF is written into `bytes` in memory.
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  // PDF/A-1b, which is why the logo is made opaque.
  writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
  writer.setResolution(kResolution);
  // Zero margins on the writer: Pages measures its own margins from the paper's edge.
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
  writer.setTitle(Q("Calibration certificate " + certificate.number));
  writer.setCreator("Kalvory");
  // The first pass counts the pages, the second draws them.
  const int total = Render(certificate, writer, nullptr, 0, logo);
  // The painter begins only after the counting pass, which neither draws nor adds pages.
  QPainter painter;
  // When begin fails, the error is set and no bytes are returned.
  if (!painter.begin(&writer)) {
    *error = "the PDF cannot be started";
    return {};
  }
  Render(certificate, writer, &painter, total, logo);
  // end finishes the PDF, so `bytes` is complete only after it.
  painter.end();
  buffer.close();
  return bytes;
}

}  // namespace kalvory
