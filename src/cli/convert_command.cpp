// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "cli/log_progress.h"
#include "cli/output_over_input.h"
#include "history/location/named_calibration.h"
#include "logs/convert_log.h"
#include "logs/log_file.h"
#include "logs/row_writers.h"

namespace kalvory {
namespace {

// Pairs the reader with the opened log whose raw descriptor it reads, so the descriptor's owner
// stays in the same Source for as long as the reader is used.
struct Source {
  InputSource read;
  std::optional<std::uint64_t> size;  // a regular file's size, for the progress bar
  std::optional<OpenedLog> log;
};

// The log opened, or the reason it cannot be.
std::variant<Source, std::string> OpenLog(const std::string& path,
                                          const InputSource& standardInput) {
  // "-" reads standard input, which has no descriptor to own and no known size, so the progress
  // bar gets no total.
  if (path == "-") return Source{standardInput, std::nullopt, std::nullopt};
  auto opened = OpenLogFile(path, LogOpening::Waiting);
  // A log that cannot be opened comes back as the bare reason; RunConvert adds the log's name in
  // front of it.
  if (auto* reason = std::get_if<std::string>(&opened)) return std::move(*reason);
  OpenedLog& log = std::get<OpenedLog>(opened);
  const int raw = log.fd.get();
  // Retries only reads interrupted by a signal; any other result, including 0 at the end and -1
  // with errno set, goes straight back to the caller.
  InputSource read = [raw](std::span<char> buffer) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t count = ::read(raw, buffer.data(), buffer.size());
      if (count >= 0 || errno != EINTR) return count;
    }
  };
  // The size is copied out first so that it is not read from the same expression that moves the
  // log into the Source.
  const std::optional<std::uint64_t> size = log.size;
  return Source{std::move(read), size, std::move(log)};
}

}  // namespace

// Every refusal of the arguments (calibration, temperature, time zone, an --out over an input)
// comes before the log is opened and before --out is created, so a refused run leaves --out as it
// was.
int RunConvert(const CommandLine& line, const ConvertEnvironment& environment, std::ostream& out,
               std::ostream& err) {
  const ConvertRequest& request = line.convert;
  const std::string logName = request.log == "-" ? "standard input" : request.log;

  // With no explicit history path, the place comes from the environment alone.
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(std::nullopt, environment.history);
  const NamedReaderRead named = OpenNamedReader(request.calibration, place);
  if (!named.reader) {
    err << "kalvory: " << named.error << '\n';
    // A calibration that could not be read at all is a failure; one that was merely not accepted
    // is a refusal.
    return named.failed ? kExitFailure : kExitRefused;
  }
  const PhReader& reader = *named.reader;
  // A fixed-temperature calibration has no way to use a reading temperature, so asking for one is
  // refused rather than ignored.
  if (request.temperatureValue && !reader.NeedsTemperature()) {
    err << "kalvory: --temperature-value: " << request.calibration
        << " is a calibration at one temperature and cannot read at another\n";
    return kExitRefused;
  }

  LogSettings settings = request.settings;
  if (request.timeZone) {
    try {
      // locate_zone throws on an unknown name; its message, such as "Europe/Berln not found in
      // timezone database", is followed by a hint at the expected form.
      settings.placement.zone = date::locate_zone(*request.timeZone);
    } catch (const std::exception& error) {
      err << "kalvory: --time-zone: " << error.what()
          << " (an IANA name such as Europe/Berlin or America/New_York)\n";
      return kExitRefused;
    }
  }

  if (request.out) {
    // No input of the run is replaced by its output.
    std::vector<RunInput> inputs;
    if (request.log != "-") inputs.push_back({"the log itself", request.log});
    // The history joins the inputs only when the calibration is named through it; a plain
    // calibration file is checked on its own.
    if (NamesHistoryCalibration(request.calibration)) {
      inputs.push_back({"the history", place->location});
    }
    inputs.push_back({"the calibration file", request.calibration});
    if (const auto refusal = OutputOverInput("--out", *request.out, inputs)) {
      err << "kalvory: " << *refusal << '\n';
      return kExitRefused;
    }
  }

  auto opened = OpenLog(request.log, environment.standardInput);
  if (auto* reason = std::get_if<std::string>(&opened)) {
    err << "kalvory: the log " << logName << " cannot be read: " << *reason << '\n';
    return kExitRefused;
  }
  Source& source = std::get<Source>(opened);

  // The file stays unopened when rows go to standard output, and only an opened file is written or
  // committed.
  AtomicFile file;
  if (request.out) {
    if (auto error = file.Open(*request.out)) {
      err << "kalvory: " << *request.out << " cannot be written: " << *error << '\n';
      return kExitFailure;
    }
  }
  // Gives back no value on success, or just the reason on failure; writeFailed adds the
  // destination.
  const ConvertedText write = [&](std::string_view text) -> std::optional<std::string> {
    if (request.out) return file.Write(text);
    // The reason, not the fact again: the caller names standard output.
    errno = 0;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // A stream can fail without setting errno, so errno is cleared before the write and a generic
    // reason is used when it stays 0.
    if (!out) return errno != 0 ? SystemMessage(errno) : std::string("the write failed");
    return std::nullopt;
  };
  // Turns the reader's signed count into a LogRead: a negative count becomes the errno message and
  // any other count becomes the bytes read.
  const LogSource read = [&](std::span<char> buffer) -> LogRead {
    const std::ptrdiff_t count = source.read(buffer);
    if (count < 0) return {.error = SystemMessage(errno)};
    return {.bytes = static_cast<size_t>(count)};
  };
  LogProgress progress(err, source.size, environment.errIsTerminal, environment.clock);
  const LogConversion conversion = ConvertLog(
      read, settings,
      RowReaderFor(reader, request.temperatureValue,
                   request.maxTemperatureDifference.value_or(kDefaultMaxTemperatureDifference)),
      write,
      {.format = request.json ? RowWriter::Format::JsonLines : RowWriter::Format::Csv,
       .progress = [&](std::uint64_t bytes, std::uint64_t rows) { progress.Update(bytes, rows); }});
  // The bar is cleared before any message or summary, so that text does not land on top of it.
  progress.Clear();

  // All output errors go through this one place, and the message names either the --out path or
  // standard output.
  const auto writeFailed = [&](const std::string& error) {
    err << "kalvory: " << (request.out ? *request.out : std::string("standard output"))
        << " cannot be written: " << error << '\n';
    return kExitFailure;
  };
  // A bad log is a refusal; a read or write that failed at the system level is a failure.
  switch (conversion.end) {
    case LogConversion::End::Refused:
      err << "kalvory: " << logName << ": " << conversion.reason << '\n';
      return kExitRefused;
    case LogConversion::End::ReadFailed:
      err << "kalvory: the log " << logName << " cannot be read: " << conversion.reason << '\n';
      return kExitFailure;
    case LogConversion::End::WriteFailed:
      return writeFailed(conversion.reason);
    // Cancelled falls through to Converted.
    case LogConversion::End::Cancelled:  // never: nothing asks to cancel
    case LogConversion::End::Converted:
      break;
  }
  // The file is committed only after a full conversion; on every earlier return nothing has
  // replaced --out.
  if (request.out) {
    if (auto error = file.Commit()) return writeFailed(*error);
  }
  // The summary goes to standard error even when rows go to standard output, so the two never mix.
  err << SummaryText(conversion.summary);
  return kExitDone;
}

}  // namespace kalvory
