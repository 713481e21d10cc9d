// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certificate/certificate.h"
#include "certificate/certificate_pdf.h"

// What the program and the certificate's module agree on. The module draws a
// certificate as a PDF with Qt, and the program opens it only for `kalvory
// certificate`, so that no other command loads Qt. As with the window's
// module, both come from one build, so C++ types may cross.

namespace kalvory {

// The name the program looks the entry point up by.
inline constexpr char kCertificateEntryName[] = "kalvory_certificate_pdf";

}  // namespace kalvory

// The module's one visible symbol: draws the certificate without a display
// (the offscreen platform) and sets `pdf` to the PDF's bytes or why there are
// none. (A C++ type is passed by reference, not returned, so that the C
// linkage of the name stays plain to every compiler.)
extern "C" void kalvory_certificate_pdf(const kalvory::Certificate& certificate,
                                        kalvory::CertificatePdf& pdf);
