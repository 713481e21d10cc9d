// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "certificate/certificate.h"
#include "certificate/certificate_pdf.h"
#include "history/location/history_place.h"

namespace kalvory {

// What `kalvory certificate` takes from its surroundings.
struct CertificateEnvironment {
  HistoryEnvironment history;
  std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME
  std::optional<std::string> home;           // HOME
  std::chrono::sys_time<std::chrono::microseconds> issued;  // the clock, read once
  // Draws the PDF. The program's draws it in a module with Qt, loaded only
  // here, so that no other command loads Qt.
  std::function<CertificatePdf(const Certificate&)> drawPdf;
};

// `kalvory certificate CAL --out CERT.pdf [--lab LAB.json] [--approver NAME]
// [--customer TEXT] [--data CERT.json] [--history PATH|URI]`: the calibration
// certificate of CAL (a calibration file, history:N or sensor:ID) as a PDF,
// and with --data its JSON twin. The lab profile is --lab's or the default
// one (DefaultLabProfilePath). Refused before anything is written (exit 2):
// no lab profile, an output over an input or over the other output, a
// calibration that cannot be named or read. Both files are written
// atomically, the PDF last; a PDF that cannot be drawn writes neither (exit
// 1). Prints "Certificate NUMBER written to OUT." on `out`.
int RunCertificate(std::span<const std::string_view> args, const CertificateEnvironment& environment,
                   std::ostream& out, std::ostream& err);

// The text of `kalvory certificate --help`.
std::string CertificateUsageText();

}  // namespace kalvory
