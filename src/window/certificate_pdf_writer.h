// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "certificate/certificate.h"

namespace kalvory {

// The font every certificate is set in, embedded in the PDF (fonts-dejavu-core).
inline constexpr char kCertificateFont[] = "DejaVu Sans";

// The certificate as a PDF/A-1b of A4 pages: the blocks of
// CertificateDocument in reading order, the lab's logo when it has one, the
// calibration curve as a vector plot (the points, the curve and its U95
// band), and on every page the certificate's number and "Page x of y". Needs
// a QGuiApplication. Returns the PDF's bytes, or none with `error` set (a
// logo that cannot be read, the font missing).
QByteArray DrawCertificatePdf(const Certificate& certificate, QString* error);

}  // namespace kalvory
