// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "base/same_file.h"
#include "calibration/calibration_file.h"
#include "cli/log_progress.h"
#include "logs/log_converter.h"
#include "logs/row_writers.h"

namespace kalvory {
namespace {

// The log is read in pieces of this size and the output written in blocks of
// about this size: large enough that system calls cost nothing, small enough
// to stay in the cache.
constexpr size_t kPieceBytes = 256 * 1024;

// Where the rows go: standard output, or the --out file's temporary copy.
class Output {
 public:
  Output(std::ostream& out, AtomicFile* file) : out_(out), file_(file) {}

  // The error's description when the bytes cannot be written.
  std::optional<std::string> Write(std::string& text) {
    std::optional<std::string> error;
    if (file_ != nullptr) {
      error = file_->Write(text);
    } else {
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      out_.flush();
      if (!out_) error = "standard output cannot be written";
    }
    text.clear();
    return error;
  }

 private:
  std::ostream& out_;
  AtomicFile* file_;
};

struct Source {
  InputSource read;
  std::optional<std::uint64_t> size;  // a regular file's size, for the progress bar
  std::unique_ptr<FileDescriptor> fd;
};

// The log opened, or the reason it cannot be.
std::variant<Source, std::string> OpenLog(const std::string& path,
                                          const InputSource& standardInput) {
  if (path == "-") return Source{standardInput, std::nullopt, nullptr};
  auto fd = std::make_unique<FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd->get() < 0) return SystemMessage(errno);
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0) return SystemMessage(errno);
  if (S_ISDIR(status.st_mode)) return std::string("it is a folder, not a file");
  std::optional<std::uint64_t> size;
  if (S_ISREG(status.st_mode)) size = static_cast<std::uint64_t>(status.st_size);
  const int raw = fd->get();
  InputSource read = [raw](std::span<char> buffer) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t count = ::read(raw, buffer.data(), buffer.size());
      if (count >= 0 || errno != EINTR) return count;
    }
  };
  return Source{std::move(read), size, std::move(fd)};
}

}  // namespace

int RunConvert(const CommandLine& line, const ConvertEnvironment& environment, std::ostream& out,
               std::ostream& err) {
  const ConvertRequest& request = line.convert;
  const std::string logName = request.log == "-" ? "standard input" : request.log;

  std::optional<PhReader> reader;
  try {
    reader.emplace(LoadCalibrationFile(request.calibration));
  } catch (const CalibrationFileError& error) {
    err << "kalvory: " << error.what() << '\n';
    return kExitRefused;
  } catch (const std::invalid_argument& error) {
    err << "kalvory: the calibration file " << request.calibration
        << " cannot be used: " << error.what() << '\n';
    return kExitRefused;
  }
  if (request.temperatureValue && !reader->NeedsTemperature()) {
    err << "kalvory: --temperature-value: " << request.calibration
        << " is a calibration at one temperature and cannot read at another\n";
    return kExitRefused;
  }

  LogSettings settings = request.settings;
  if (request.timeZone) {
    try {
      settings.placement.zone = date::locate_zone(*request.timeZone);
    } catch (const std::exception& error) {
      err << "kalvory: --time-zone: " << error.what()
          << " (an IANA name such as Europe/Berlin or America/New_York)\n";
      return kExitRefused;
    }
  }

  if (request.out && request.log != "-" && SameFile(*request.out, request.log)) {
    err << "kalvory: --out " << *request.out << " is the log itself, which it would replace\n";
    return kExitRefused;
  }
  if (request.out && SameFile(*request.out, request.calibration)) {
    err << "kalvory: --out " << *request.out
        << " is the calibration file, which it would replace\n";
    return kExitRefused;
  }

  auto opened = OpenLog(request.log, environment.standardInput);
  if (auto* reason = std::get_if<std::string>(&opened)) {
    err << "kalvory: the log " << logName << " cannot be read: " << *reason << '\n';
    return kExitRefused;
  }
  Source& source = std::get<Source>(opened);

  AtomicFile file;
  if (request.out) {
    if (auto error = file.Open(*request.out)) {
      err << "kalvory: " << *request.out << " cannot be written: " << *error << '\n';
      return kExitFailure;
    }
  }
  Output output(out, request.out ? &file : nullptr);
  RowWriter writer(request.json ? RowWriter::Format::JsonLines : RowWriter::Format::Csv);
  LogConverter converter(settings,
                         reader->NeedsTemperature()
                             ? ReadAtRowTemperature(*reader, request.temperatureValue)
                             : ReadIgnoringTemperature(*reader),
                         writer);
  LogProgress progress(err, source.size, environment.errIsTerminal, environment.clock);

  const auto writeFailed = [&](const std::string& error) {
    progress.Clear();
    err << "kalvory: " << (request.out ? *request.out : std::string("standard output"))
        << " cannot be written: " << error << '\n';
    return kExitFailure;
  };
  // Standard output keeps the rows before a refusal, as --read does; the
  // --out file is left as it was.
  const auto refused = [&]() {
    progress.Clear();
    if (!request.out) output.Write(writer.Text());
    err << "kalvory: " << logName << ": " << *converter.Refusal() << '\n';
    return kExitRefused;
  };

  std::vector<char> piece(kPieceBytes);
  std::uint64_t bytesRead = 0;
  while (!converter.Refusal()) {
    const std::ptrdiff_t count = source.read(piece);
    if (count < 0) {
      const std::string reason = SystemMessage(errno);
      progress.Clear();
      if (!request.out) output.Write(writer.Text());
      err << "kalvory: the log " << logName << " cannot be read: " << reason << '\n';
      return kExitFailure;
    }
    if (count == 0) break;
    bytesRead += static_cast<std::uint64_t>(count);
    converter.Feed(std::string_view(piece.data(), static_cast<size_t>(count)));
    if (writer.Text().size() >= kPieceBytes && !converter.Refusal()) {
      if (auto error = output.Write(writer.Text())) return writeFailed(*error);
    }
    progress.Update(bytesRead, converter.Summary().rowsRead);
  }
  if (converter.Refusal()) return refused();
  converter.Finish();
  if (converter.Refusal()) return refused();
  writer.Finish();
  if (auto error = output.Write(writer.Text())) return writeFailed(*error);
  if (request.out) {
    if (auto error = file.Commit()) return writeFailed(*error);
  }
  progress.Clear();
  err << SummaryText(converter.Summary());
  return kExitDone;
}

}  // namespace kalvory
