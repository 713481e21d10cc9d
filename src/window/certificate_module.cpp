// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the certificate's module: a PDF drawn by the command
// line, which has no display and no application object of its own.
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <cstdio>

#include "window/certificate_entry.h"
#include "window/certificate_pdf_writer.h"

extern "C" __attribute__((visibility("default"))) void kalvory_certificate_pdf(
    const kalvory::Certificate& certificate, kalvory::CertificatePdf& pdf) {
  // Qt draws text only with an application object; the offscreen platform
  // needs no display and finds the fonts through fontconfig as any other.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's warnings about a desktop the command line does not have (no
  // XDG_RUNTIME_DIR, no session) are no concern of a PDF; what goes wrong in
  // the drawing comes back as its error.
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
          std::fprintf(stderr, "kalvory: %s\n", qPrintable(text));
        }
      });
  int argc = 1;
  char name[] = "kalvory";
  char* argv[] = {name, nullptr};
  QString error;
  QByteArray bytes;
  {
    QGuiApplication application(argc, argv);
    bytes = kalvory::DrawCertificatePdf(certificate, &error);
  }
  qInstallMessageHandler(previous);
  if (bytes.isEmpty()) {
    pdf = {std::nullopt, error.toStdString()};
    return;
  }
  pdf = {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), {}};
}
