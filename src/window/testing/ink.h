// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace kalvory::testing {

// The bounding box of the pixels of an image that are not white, in the
// image's own (device) pixels; empty for a blank image.
inline QRect Ink(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != Qt::white) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

}  // namespace kalvory::testing
