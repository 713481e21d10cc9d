// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/certificate_command.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/text.h"
#include "certificate/certificate_json.h"
#include "certificate/lab_profile.h"
#include "cli/exit_status.h"
#include "cli/mode_arguments.h"
#include "cli/output_over_input.h"
#include "history/history_store.h"
#include "history/location/history_location.h"
#include "history/location/named_calibration.h"

namespace kalvory {
namespace {

// The options that take a value, each with the wording used when its value is missing or is itself
// an option. Reader::TakeValue sends any option its chain does not name to --history, so a new
// entry here needs its own branch there.
constexpr std::array<ValueOption, 6> kValueOptions = {{
    {"--out", "a PDF file's name"},
    {"--lab", "a lab profile's file name"},
    {"--approver", "a name"},
    {"--customer", "a text"},
    {"--data", "a JSON file's name"},
    {"--history", "a history's path or URI"},
}};
// Certificate has no flag options.
constexpr std::array<std::string_view, 0> kFlags = {};
constexpr std::array<std::string_view, 5> kOtherModes = {"--fit", "--read", "--convert",
                                                         "--recalibrate", "--fit-temperature"};

// What the command line gave: the calibration is the one operand, and each other member is one
// option's value, unset when the option was not given.
struct CertificateArguments {
  std::optional<std::string> calibration;
  std::optional<std::string> out, lab, approver, customer, data, history;
};

// Collects the arguments as ReadSubcommandArguments hands them over; Finish then checks what must
// be there once every argument is in.
class Reader : public ModeArgumentTaker {
 public:
  std::optional<std::string> TakeValue(std::string_view option, std::string_view value) override {
    // Checked before anything is stored, so an option that given_ refuses leaves the arguments
    // unchanged.
    if (auto error = given_.Once(option)) return error;
    auto& a = arguments;
    // The last branch takes whatever is left, so this chain and kValueOptions must list the same
    // options.
    std::optional<std::string>* into = option == "--out"        ? &a.out
                                       : option == "--lab"      ? &a.lab
                                       : option == "--approver" ? &a.approver
                                       : option == "--customer" ? &a.customer
                                       : option == "--data"     ? &a.data
                                                                : &a.history;
    *into = std::string(value);
    return std::nullopt;
  }
  std::optional<std::string> TakeFlag(std::string_view) override { return std::nullopt; }
  // The first operand is the calibration; a second one is refused, quoted in short.
  std::optional<std::string> TakeOperand(std::string_view operand) override {
    if (arguments.calibration) {
      return "certificate takes one calibration: " + Quoted(Excerpt(operand), '\'') +
             " is one too many";
    }
    arguments.calibration = std::string(operand);
    return std::nullopt;
  }
  // Checks in this order: a calibration, then --out, then --data and --out naming one file. The
  // names are compared as text.
  std::optional<std::string> Finish() const {
    if (!arguments.calibration) {
      return "certificate needs a calibration: a calibration file, history:N or sensor:ID";
    }
    if (!arguments.out) return "certificate needs --out CERT.pdf";
    if (arguments.data && *arguments.data == *arguments.out) {
      return "--data and --out name the same file " + Quoted(*arguments.out);
    }
    return std::nullopt;
  }

  CertificateArguments arguments;

 private:
  GivenOptions given_;
};

// Each member stays unset when the history gives no due date or the entry has no base.
struct HistoryFacts {
  std::optional<NextDue> nextDue;
  std::optional<std::string> baseText;
};

// The sensor's next due date and a recalibration's base, from the history
// the entry came from.
HistoryFacts FactsOfEntry(const Entry& entry, const HistoryPlace& place, UtcTime now) {
  // Opened with neither create nor makeFolder set.
  const std::unique_ptr<HistoryStore> store =
      OpenHistoryStore(place.location, {.create = false, .makeFolder = false});
  HistoryFacts facts;
  // Every entry of the entry's sensor; NextDueFromHistory works out the due date from these and
  // `now`.
  const std::vector<Entry> entries = store->List(std::string_view(entry.sensor));
  facts.nextDue = NextDueFromHistory(entries, now);
  // Only an entry with a base has one exported; its text goes into the certificate request.
  if (entry.base) facts.baseText = store->Export(*entry.base);
  return facts;
}

}  // namespace

std::string CertificateUsageText() {
  return "Usage:\n"
         "  kalvory certificate CAL --out CERT.pdf [--lab LAB.json] [--approver NAME]\n"
         "                      [--customer TEXT] [--data CERT.json] [--history PATH|URI]\n"
         "      the calibration certificate of CAL (a calibration file, history:N or\n"
         "      sensor:ID, its latest) as a PDF/A-1b of one to three A4 pages; --data\n"
         "      also writes its facts as JSON. The lab profile is a JSON object with\n"
         "      \"name\", \"address\", \"accreditation\" and optional \"logo\" and\n"
         "      \"statement\", by default $XDG_CONFIG_HOME/kalvory/lab.json.\n"
         "\n"
         "Exit status: 0 when written, 2 when refused (nothing is written), 1 for\n"
         "anything else.\n";
}

int RunCertificate(std::span<const std::string_view> args, const CertificateEnvironment& environment,
                   std::ostream& out, std::ostream& err) {
  Reader reader;
  // A value here means the run ends with that status. reader.Finish is passed in as the check made
  // after the last argument.
  if (const auto ended = ReadSubcommandArguments(
          args,
          {.mode = "certificate",
           .valueOptions = kValueOptions,
           .flags = kFlags,
           .otherModes = kOtherModes,
           .needs = Needs},
          reader, [&reader] { return reader.Finish(); }, CertificateUsageText(), out, err)) {
    return *ended;
  }
  const CertificateArguments& a = reader.arguments;

  // The lab profile first: without one there is no certificate to make.
  const std::optional<std::string> defaultLab =
      DefaultLabProfilePath(environment.xdgConfigHome, environment.home);
  // --lab wins; the default path is used only when --lab is absent.
  const std::optional<std::string> labPath = a.lab ? a.lab : defaultLab;
  FileBytes labFile;
  // One byte beyond kMaxLabProfileBytes is asked for, so that a profile longer than the limit can
  // show as longer.
  if (labPath) labFile = ReadFileBytes(*labPath, kMaxLabProfileBytes + 1);
  // A default profile that is missing is no profile; one that is there but
  // cannot be read is said as such.
  std::error_code noFile;
  // Only the default path is tested for existence, and the error_code keeps exists from throwing.
  // For example, a folder at the default path exists but cannot be read, so it reaches the "cannot
  // read" message below. An unreadable --lab always goes there.
  if (!labPath || (!a.lab && !labFile.bytes && !std::filesystem::exists(*labPath, noFile))) {
    err << "kalvory: there is no lab profile: " << LabProfileHint(defaultLab) << ".\n";
    return kExitRefused;
  }
  if (!labFile.bytes) {
    err << "kalvory: cannot read the lab profile " << Quoted(*labPath) << ": " << labFile.reason
        << ".\n";
    return kExitRefused;
  }
  LabProfileRead lab = ParseLabProfile(*labFile.bytes);
  if (!lab.profile) {
    err << "kalvory: " << Quoted(*labPath) << ": " << lab.error << ".\n";
    return kExitRefused;
  }

  // A logo named relative to the profile lies beside it, wherever the
  // command is run from.
  if (lab.profile->logo && !lab.profile->logo->empty() &&
      std::filesystem::path(*lab.profile->logo).is_relative()) {
    // For example, profile lab/lab.json with logo "logo.png" gives lab/logo.png. An empty or
    // absolute logo is kept as given.
    lab.profile->logo =
        (std::filesystem::path(*labPath).parent_path() / *lab.profile->logo).string();
  }

  // No output may replace an input.
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(a.history, environment.history);
  // Each input carries the words that OutputOverInput's refusal uses for it.
  std::vector<RunInput> inputs = {{"the lab profile", *labPath}};
  // A calibration file is itself an input. history:N or sensor:ID stands for the history, which is
  // added only when a place resolved.
  if (!NamesHistoryCalibration(*a.calibration)) {
    inputs.push_back({"the calibration", *a.calibration});
  } else if (place) {
    inputs.push_back({"the history", place->location});
  }
  if (lab.profile->logo) inputs.push_back({"the lab's logo", *lab.profile->logo});
  // --out is checked first, then --data; an unset output is skipped.
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 2> outputs = {
      {{"--out", &a.out}, {"--data", &a.data}}};
  for (const auto& [option, output] : outputs) {
    if (!*output) continue;
    if (const auto over = OutputOverInput(option, **output, inputs)) {
      err << "kalvory: " << *over << ".\n";
      return kExitRefused;
    }
  }

  NamedCalibrationRead named = ReadNamedCalibration(*a.calibration, place);
  if (!named.calibration) {
    err << "kalvory: " << named.error << "\n";
    // named.failed tells a failure (exit 1) from a refusal (exit 2).
    return named.failed ? kExitFailure : kExitRefused;
  }
  CertificateRequest request{.calibrationText = named.calibration->text,
                             .entry = named.calibration->entry,
                             .lab = *lab.profile,
                             .approver = a.approver,
                             .customer = a.customer,
                             .issued = environment.issued};
  // History facts are added only when the calibration came from a history entry and a history
  // place is known.
  if (request.entry && place) {
    try {
      HistoryFacts facts = FactsOfEntry(
          *request.entry, *place, std::chrono::floor<std::chrono::seconds>(environment.issued));
      request.nextDue = std::move(facts.nextDue);
      request.baseText = std::move(facts.baseText);
    } catch (const HistoryError& error) {
      err << "kalvory: " << error.what() << "\n";
      return error.kind() == HistoryError::Kind::Refused ? kExitRefused : kExitFailure;
    }
  }
  Certificate certificate;
  try {
    // A certificate that cannot be made is a refusal, reported under the calibration's name.
    certificate = MakeCertificate(request);
  } catch (const CertificateError& error) {
    err << "kalvory: " << named.calibration->name << ": " << error.what() << "\n";
    return kExitRefused;
  }

  // Drawn before anything is written, so that a failure writes nothing.
  const CertificatePdf pdf = environment.drawPdf(certificate);
  if (!pdf.bytes) {
    err << "kalvory: cannot draw the certificate: " << pdf.error << "\n";
    return kExitFailure;
  }
  // The JSON goes first and the PDF last. A failed JSON write leaves no PDF, but a failed PDF
  // write leaves the JSON already written.
  if (a.data) {
    if (const auto error = WriteFileAtomically(*a.data, CertificateJsonText(certificate))) {
      err << "kalvory: cannot write " << Quoted(*a.data) << ": " << *error << "\n";
      return kExitFailure;
    }
  }
  if (const auto error = WriteFileAtomically(*a.out, *pdf.bytes)) {
    err << "kalvory: cannot write " << Quoted(*a.out) << ": " << *error << "\n";
    return kExitFailure;
  }
  out << "Certificate " << certificate.number << " written to " << *a.out << ".\n";
  // A failed flush of `out` turns an otherwise written certificate into exit 1.
  return out.flush() ? kExitDone : kExitFailure;
}

}  // namespace kalvory
