// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "certificate/certificate.h"

namespace kalvory {

inline constexpr std::string_view kCertificateFormat = "kalvory-certificate";
inline constexpr int kCertificateVersion = 1;

// The certificate's machine-readable twin: the same facts as the PDF, as one
// JSON object (docs/certificate.schema.json), with a line end at the end.
// Numbers are written so that they read back exactly; one that is not finite
// is null.
std::string CertificateJsonText(const Certificate& certificate);

}  // namespace kalvory
