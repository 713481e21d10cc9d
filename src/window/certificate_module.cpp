// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the certificate's module: a PDF drawn by the command
// line, which has no display and no application object of its own.
#include <QByteArray>
#include <QGuiApplication>
#include <QString>

#include "window/certificate_entry.h"
#include "window/certificate_pdf_writer.h"

extern "C" __attribute__((visibility("default"))) kalvory::CertificatePdf kalvory_certificate_pdf(
    const kalvory::Certificate& certificate) {
  // Qt draws text only with an application object; the offscreen platform
  // needs no display and finds the fonts through fontconfig as any other.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "kalvory";
  char* argv[] = {name, nullptr};
  QGuiApplication application(argc, argv);
  QString error;
  const QByteArray bytes = kalvory::DrawCertificatePdf(certificate, &error);
  if (bytes.isEmpty()) return {std::nullopt, error.toStdString()};
  return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), {}};
}
