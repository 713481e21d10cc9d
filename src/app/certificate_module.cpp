// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/certificate_module.h"

#include "base/program_module.h"
#include "window/certificate_entry.h"

namespace kalvory {

CertificatePdf DrawCertificateWithModule(const Certificate& certificate) {
  const LoadedModule module = LoadProgramModule(KALVORY_CERTIFICATE_MODULE, kCertificateEntryName);
  if (module.entry == nullptr) return {std::nullopt, module.problem};
  // Never closed, as the window's module is not: Qt's clean-up at exit may
  // still call into it.
  const auto entry = reinterpret_cast<decltype(&kalvory_certificate_pdf)>(module.entry);
  CertificatePdf pdf;
  entry(certificate, pdf);
  return pdf;
}

}  // namespace kalvory
