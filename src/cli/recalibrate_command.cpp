// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_command.h"

#include <sstream>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/same_file.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "cli/output_over_input.h"
#include "cli/recalibrate_output.h"
#include "history/content_hash.h"
#include "history/entry_fields.h"
#include "history/history_changes.h"
#include "history/history_store.h"
#include "history/location/history_location.h"
#include "history/location/named_calibration.h"
#include "recalibration/buffer_table.h"
#include "recalibration/recalibration_file.h"

namespace kalvory {
namespace {

// The history's rule for the base of a recalibration of `sensor`
// (LinkRecalibrationBase), applied before anything is written. A history
// that is not there yet, or cannot be read, links nothing: the add says so if
// it fails too.
RecalibrationBaseLink LinkBase(const HistoryPlace& place, const std::string& sensor,
                               const RecalibrationBaseOrigin& origin) {
  // The store is opened with create and makeFolder both false, so this check never makes a history
  // or its folder. A HistoryError from opening or from linking gives an empty link, with neither a
  // refusal nor a base.
  try {
    const std::unique_ptr<HistoryStore> store =
        OpenHistoryStore(place.location, {.create = false, .makeFolder = false});
    // A refusal returned here becomes kExitRefused in RunRecalibrate, before the output file is
    // written.
    return LinkRecalibrationBase(*store, sensor, origin);
  } catch (const HistoryError&) {
    return {};
  }
}

}  // namespace

// Refusals come in a fixed order: the sensor's name, the base, the sensor against the base's, the
// history's link rule, the output path against the inputs, the table, then the computation. Each
// of them returns before anything is printed on `out` or written, so a refused run leaves no file
// and no entry.
int RunRecalibrate(const RecalibrateRequest& request, const RecalibrateEnvironment& environment,
                   std::ostream& out, std::ostream& err) {
  // A name the history would refuse is said before anything is printed or written.
  if (request.sensor) {
    // An empty --sensor is refused here; the test expects "the sensor's name is empty".
    if (const std::optional<std::string> problem = CheckSensorName(*request.sensor)) {
      err << "kalvory: --sensor: " << *problem << '\n';
      return kExitRefused;
    }
  }
  // `place` can be empty. Then no link is checked and nothing is added, and a run that wanted a
  // sensor ends with kExitFailure after the result is printed.
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(std::nullopt, environment.history);
  const NamedCalibrationRead named = ReadNamedCalibration(request.base, place);
  if (!named.calibration) {
    err << "kalvory: " << named.error << '\n';
    // `failed` separates a read that broke (kExitFailure) from a name that cannot be used
    // (kExitRefused).
    return named.failed ? kExitFailure : kExitRefused;
  }
  const NamedCalibration& baseFile = *named.calibration;
  std::optional<std::string> sensor = request.sensor;
  // A base from the history fixes the sensor. A different --sensor is refused; otherwise the
  // entry's sensor is taken, so a history base is added to its sensor's history even without
  // --sensor.
  if (baseFile.entry) {
    if (sensor && *sensor != baseFile.entry->sensor) {
      err << "kalvory: --sensor '" << *sensor << "' is not the sensor of the base, "
          << baseFile.name << ", which is '" << baseFile.entry->sensor << "'\n";
      return kExitRefused;
    }
    sensor = baseFile.entry->sensor;
  }
  // The entry the result is linked to when it is added; a base the history
  // refuses (another sensor's, a retired one) is refused before anything is
  // written.
  const std::string hash = ContentHash(baseFile.text);
  // Only a history base names its entry. A file base is matched by the hash of its text, and its
  // name gets the prefix "the base ", which messages quote.
  const RecalibrationBaseOrigin origin{
      .entry = baseFile.entry ? std::optional(baseFile.entry->id) : std::nullopt,
      .hash = hash,
      .name = baseFile.entry ? baseFile.name : "the base " + baseFile.name};
  // Stays empty without a sensor or a place, when the history cannot be read, or when no entry
  // matches.
  std::optional<EntryId> linkedBase;
  if (sensor && place) {
    const RecalibrationBaseLink link = LinkBase(*place, *sensor, origin);
    if (link.refusal) {
      err << "kalvory: " << *link.refusal << '\n';
      return kExitRefused;
    }
    if (link.base) linkedBase = link.base->id;
  }
  // The base file counts as an input only when it is not from the history, and the history's
  // location only when there is a place.
  if (request.calibration) {
    // No input of the run is replaced by its output.
    std::vector<RunInput> inputs = {{"the buffers' table", request.buffers}};
    if (!baseFile.entry) inputs.push_back({"the base calibration", request.base});
    if (place) inputs.push_back({"the history", place->location});
    if (const auto refusal = OutputOverInput("--calibration", *request.calibration, inputs)) {
      err << "kalvory: " << *refusal << '\n';
      return kExitRefused;
    }
  }

  // The table is read only after the output path has passed, so a damaged table still writes
  // nothing.
  const BufferTableRead table = ReadBufferTable(request.buffers);
  if (!table.buffers) {
    err << "kalvory: " << table.error << '\n';
    return kExitRefused;
  }
  std::optional<Recalibration> recalibration;
  // Each of three exceptions refuses the run: a base file that cannot be parsed, buffers the mode
  // refuses, and an invalid_argument. The last is reported as the base being unusable, for example
  // a model other than the sigmoid.
  try {
    const Calibration base = ParseNamedCalibration(baseFile);
    recalibration =
        Recalibrate(base, *table.buffers, {.mode = request.mode, .rawSd = request.rawSd});
  } catch (const CalibrationFileError& error) {
    err << "kalvory: " << error.what() << '\n';
    return kExitRefused;
  } catch (const RecalibrationRefused& refused) {
    err << "kalvory: " << refused.what() << '\n';
    return kExitRefused;
  } catch (const std::invalid_argument& error) {
    err << "kalvory: " << baseFile.name << " cannot be used: " << error.what() << '\n';
    return kExitRefused;
  }

  // The same text is written to --calibration and added to the history, so an exported entry
  // matches the written file byte for byte.
  const std::string fileText =
      RecalibrationFileText(*recalibration, {.baseText = baseFile.text,
                                             .baseHash = hash,
                                             .created = environment.created,
                                             .programVersion = kVersion});
  // baseEntry is set only for a history base. calibrationFile is cleared below if writing fails,
  // so the report never names a file that was not written.
  RecalibrationReport report{
      .recalibration = *recalibration,
      .baseName = baseFile.name,
      .baseHash = hash,
      .baseEntry = baseFile.entry ? std::optional(baseFile.entry->id) : std::nullopt,
      .calibrationFile = request.calibration};
  // From here on, failures do not return early. Their message waits in `failure` and is printed
  // after the report, so the result still reaches `out`.
  int status = kExitDone;
  std::string failure;
  if (request.calibration) {
    if (const std::optional<std::string> error =
            WriteFileAtomically(*request.calibration, fileText)) {
      failure = "kalvory: cannot write " + *request.calibration + ": " + *error + '\n';
      report.calibrationFile.reset();
      status = kExitFailure;
    }
  }
  // The history add is skipped when writing the file failed, so no entry stands for a file that
  // does not exist.
  if (sensor && status == kExitDone) {
    if (!place) {
      failure =
          "kalvory: there is no place for the history: HOME is not set; set "
          "KALVORY_HISTORY\n";
      status = kExitFailure;
    } else {
      const std::optional<EntryId> base = linkedBase;
      std::ostringstream number, problem;
      // AddToHistory prints the new entry's number on `number` and any reason on `problem`; it can
      // also refuse, for example a date before the base's. The entry's date is --at if given, else
      // `now`.
      status = AddToHistory(*place,
                            {.fileText = fileText,
                             .sensor = *sensor,
                             .created = request.facts.at.value_or(environment.now),
                             .operatorName = request.facts.operatorName,
                             .note = request.facts.note,
                             .recalibration = true,
                             .base = base,
                             .baseName = origin.name},
                            "the recalibration", number, problem);
      failure = problem.str();
      if (status == kExitDone) {
        // std::stoll reads the leading digits, so a newline after the number does not matter.
        report.historyEntry = std::stoll(number.str());
        report.sensor = sensor;
        report.linkedBase = base;
      }
    }
  }
  // The report is printed even when the write or the add failed; the reason follows on `err`.
  out << (request.json ? RecalibrationJsonText(report) : RecalibrationText(report));
  out.flush();
  err << failure;
  // `out` is checked after the flush, so a stream that could not take the report turns any status
  // into kExitFailure.
  if (!out) {
    err << "kalvory: the output cannot be written\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace kalvory
