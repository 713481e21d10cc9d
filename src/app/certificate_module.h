// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certificate/certificate.h"
#include "certificate/certificate_pdf.h"

namespace kalvory {

// Draws the certificate as a PDF with the program's certificate module
// (window/certificate_entry.h), which is loaded here, for this alone, so that
// no other command loads Qt. A module that cannot be loaded gives no bytes
// and a clause that names it and the reason.
CertificatePdf DrawCertificateWithModule(const Certificate& certificate);

}  // namespace kalvory
