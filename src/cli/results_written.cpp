// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/results_written.h"

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"

namespace kalvory {

std::optional<std::string> WriteResults(std::ostream& out, std::string_view text) {
  // The stream keeps only that it failed; the system's reason is errno right
  // after the failing write.
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) return std::nullopt;
  const int reason = errno;
  return reason != 0 ? std::strerror(reason) : "the output failed";
}

int ResultsNotWritten(const std::string& reason, std::ostream& err) {
  err << "kalvory: cannot write the results: " << reason << '\n' << std::flush;
  return kExitFailure;
}

}  // namespace kalvory
