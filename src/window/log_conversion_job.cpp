// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/log_conversion_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.h"
#include "base/file_descriptor.h"

namespace kalvory {

void RunLogConversionJob(LogConversionJob& job) {
  const auto failed = [&](LogConversion::End end, std::string reason) {
    job.conversion = {.end = end, .reason = std::move(reason)};
  };
  FileDescriptor fd(::open(job.logPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failed(LogConversion::End::ReadFailed, SystemMessage(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return failed(LogConversion::End::ReadFailed, SystemMessage(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return failed(LogConversion::End::ReadFailed, "it is a folder, not a file");
  }

  AtomicFile file;
  if (job.outPath) {
    if (auto error = file.Open(*job.outPath)) {
      return failed(LogConversion::End::WriteFailed, std::move(*error));
    }
  }
  const LogSource read = [&](std::span<char> buffer) -> LogRead {
    for (;;) {
      const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
      if (count >= 0) return {.bytes = static_cast<size_t>(count)};
      if (errno != EINTR) return {.error = SystemMessage(errno)};
    }
  };
  const ConvertedText write = [&](std::string_view text) -> std::optional<std::string> {
    if (!job.outPath) return std::nullopt;
    return file.Write(text);
  };
  job.conversion =
      ConvertLog(read, job.settings, job.reader, write,
                 {.progress =
                      [&](std::uint64_t bytes, std::uint64_t rows) {
                        job.bytesRead.store(bytes, std::memory_order_relaxed);
                        job.rowsRead.store(rows, std::memory_order_relaxed);
                      },
                  .cancelled = [&] { return job.cancel.load(std::memory_order_relaxed); },
                  .rows = job.outPath ? nullptr : &job.chart});
  if (!job.outPath || job.conversion.end != LogConversion::End::Converted) return;
  if (job.shown && !SameConversion(*job.shown, job.conversion.summary)) {
    job.logChanged = true;
    return;  // the file is dropped with `file`
  }
  if (auto error = file.Commit()) failed(LogConversion::End::WriteFailed, std::move(*error));
}

bool SameConversion(const ConversionSummary& first, const ConversionSummary& second) {
  return first.rowsRead == second.rowsRead && first.converted == second.converted &&
         first.unreadable == second.unreadable && first.emptyLines == second.emptyLines &&
         first.events == second.events && first.outsideWindow == second.outsideWindow &&
         first.badRows == second.badRows && first.firstBadRows == second.firstBadRows &&
         first.earliest == second.earliest && first.latest == second.latest &&
         first.phLowest == second.phLowest && first.phHighest == second.phHighest &&
         first.phMedian.Median() == second.phMedian.Median();
}

}  // namespace kalvory
