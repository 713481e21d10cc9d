// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "certificate/certificate.h"

namespace kalvory {

// The certificate drawn as a PDF: its bytes, or why there are none. The
// drawing needs Qt, so it lives in a module of the window's folder that the
// command line loads only to draw one (window/certificate_entry.h); this is
// what the two agree on.
struct CertificatePdf {
  std::optional<std::string> bytes;
  std::string error;
};

}  // namespace kalvory
