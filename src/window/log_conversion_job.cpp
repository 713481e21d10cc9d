// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/log_conversion_job.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <variant>

#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "logs/log_file.h"

namespace kalvory {
namespace {

// The conversion asks whether it is cancelled after each piece it reads. The
// window reads smaller pieces than the command line, so that Cancel is heard
// within a few milliseconds even in a slow build on a busy machine; a call
// per 32 KiB costs nothing beside converting them.
constexpr size_t kCancelPieceBytes = 32 * 1024;
// How long a wait for a pipe's next bytes goes without asking whether the
// conversion is cancelled.
constexpr int kCancelWaitMilliseconds = 50;

}  // namespace

void RunLogConversionJob(LogConversionJob& job) {
  const auto failed = [&](LogConversion::End end, std::string reason) {
    job.conversion = {.end = end, .reason = std::move(reason)};
  };
  // Opened without waiting: a named pipe whose writer has gone would hold
  // the open, and Cancel with it, for ever.
  auto opened = OpenLogFile(job.logPath, LogOpening::NotWaiting);
  if (auto* reason = std::get_if<std::string>(&opened)) {
    return failed(LogConversion::End::ReadFailed, std::move(*reason));
  }
  const OpenedLog& log = std::get<OpenedLog>(opened);
  const FileDescriptor& fd = log.fd;

  AtomicFile file;
  if (job.outPath) {
    if (auto error = file.Open(*job.outPath)) {
      return failed(LogConversion::End::WriteFailed, std::move(*error));
    }
  }
  const bool regular = log.regular;
  bool cancelledWaiting = false;
  const LogSource read = [&](std::span<char> buffer) -> LogRead {
    for (;;) {
      // A pipe or a device is waited for in short steps, so that Cancel is
      // heard while nothing comes; a pipe without a writer reads as ended
      // only once a writer has come and gone.
      if (!regular) {
        pollfd ready{.fd = fd.get(), .events = POLLIN, .revents = 0};
        const int readyCount = ::poll(&ready, 1, kCancelWaitMilliseconds);
        if (readyCount < 0 && errno != EINTR) return {.error = SystemMessage(errno)};
        if (readyCount <= 0) {
          if (!job.cancel.load(std::memory_order_relaxed)) continue;
          cancelledWaiting = true;
          return {.error = "cancelled"};
        }
      }
      const ssize_t count =
          ::read(fd.get(), buffer.data(), std::min(buffer.size(), kCancelPieceBytes));
      if (count >= 0) return {.bytes = static_cast<size_t>(count)};
      if (errno != EINTR && errno != EAGAIN) return {.error = SystemMessage(errno)};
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
  if (cancelledWaiting) job.conversion = {.end = LogConversion::End::Cancelled};
  if (!job.outPath || job.conversion.end != LogConversion::End::Converted) return;
  if (job.shown && !SameConversion(*job.shown, job.conversion.summary)) {
    job.logChanged = true;
    return;  // the file is dropped with `file`
  }
  if (auto error = file.Commit()) failed(LogConversion::End::WriteFailed, std::move(*error));
}

}  // namespace kalvory
