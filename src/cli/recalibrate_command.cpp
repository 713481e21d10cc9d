// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_command.h"

#include <sstream>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/same_file.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "cli/buffer_table.h"
#include "cli/named_calibration.h"
#include "cli/output_over_input.h"
#include "cli/recalibrate_output.h"
#include "history/content_hash.h"
#include "history/entry_fields.h"
#include "history/history_changes.h"
#include "history/history_store.h"
#include "history/location/history_location.h"
#include "recalibration/recalibration_file.h"

namespace kalvory {
namespace {

// The entry of the sensor's history that holds the base, for a base given as
// a file: found by its content hash, with the history's name. None when the
// history or the entry is not there, which leaves the recalibration without a
// link.
std::optional<std::pair<Entry, std::string>> BaseEntryOfFile(const HistoryPlace& place,
                                                             const std::string& sensor,
                                                             const std::string& hash) {
  try {
    const std::unique_ptr<HistoryStore> store =
        OpenHistoryStore(place.location, {.create = false, .makeFolder = false});
    for (const Entry& entry : store->List(sensor)) {
      if (entry.contentHash == hash) return std::pair(entry, store->Name());
    }
  } catch (const HistoryError&) {
    // No history yet, or none that can be read: the add says so if it fails too.
  }
  return std::nullopt;
}

}  // namespace

int RunRecalibrate(const RecalibrateRequest& request, const RecalibrateEnvironment& environment,
                   std::ostream& out, std::ostream& err) {
  // A name the history would refuse is said before anything is printed or written.
  if (request.sensor) {
    if (const std::optional<std::string> problem = CheckSensorName(*request.sensor)) {
      err << "kalvory: --sensor: " << *problem << '\n';
      return kExitRefused;
    }
  }
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(std::nullopt, environment.history);
  const NamedCalibrationRead named = ReadNamedCalibration(request.base, place);
  if (!named.calibration) {
    err << "kalvory: " << named.error << '\n';
    return named.status;
  }
  const NamedCalibration& baseFile = *named.calibration;
  std::optional<std::string> sensor = request.sensor;
  if (baseFile.entry) {
    if (sensor && *sensor != baseFile.entry->sensor) {
      err << "kalvory: --sensor '" << *sensor << "' is not the sensor of the base, "
          << baseFile.name << ", which is '" << baseFile.entry->sensor << "'\n";
      return kExitRefused;
    }
    sensor = baseFile.entry->sensor;
  }
  // The entry the result is linked to when it is added; a retired one is
  // refused before anything is written.
  const std::string hash = ContentHash(baseFile.text);
  std::optional<EntryId> linkedBase;
  if (baseFile.entry) {
    if (const std::optional<std::string> problem =
            CheckRecalibrationBase(*baseFile.entry, baseFile.name)) {
      err << "kalvory: " << *problem << '\n';
      return kExitRefused;
    }
    linkedBase = baseFile.entry->id;
  } else if (sensor && place) {
    if (const auto found = BaseEntryOfFile(*place, *sensor, hash)) {
      const std::string entryName = "the base " + baseFile.name + ", entry " +
                                    std::to_string(found->first.id) + " of " + found->second + ",";
      if (const std::optional<std::string> problem =
              CheckRecalibrationBase(found->first, entryName)) {
        err << "kalvory: " << *problem << '\n';
        return kExitRefused;
      }
      linkedBase = found->first.id;
    }
  }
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

  const BufferTableRead table = ReadBufferTable(request.buffers);
  if (!table.buffers) {
    err << "kalvory: " << table.error << '\n';
    return kExitRefused;
  }
  std::optional<Recalibration> recalibration;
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

  const std::string fileText =
      RecalibrationFileText(*recalibration, {.baseText = baseFile.text,
                                             .baseHash = hash,
                                             .created = environment.created,
                                             .programVersion = kVersion});
  RecalibrationReport report{
      .recalibration = *recalibration,
      .baseName = baseFile.name,
      .baseHash = hash,
      .baseEntry = baseFile.entry ? std::optional(baseFile.entry->id) : std::nullopt,
      .calibrationFile = request.calibration};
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
  if (sensor && status == kExitDone) {
    if (!place) {
      failure =
          "kalvory: there is no place for the history: HOME is not set; set "
          "KALVORY_HISTORY\n";
      status = kExitFailure;
    } else {
      const std::optional<EntryId> base = linkedBase;
      std::ostringstream number, problem;
      status = AddToHistory(*place,
                            {.fileText = fileText,
                             .sensor = *sensor,
                             .created = request.facts.at.value_or(environment.now),
                             .operatorName = request.facts.operatorName,
                             .note = request.facts.note,
                             .recalibration = true,
                             .base = base},
                            "the recalibration", number, problem);
      failure = problem.str();
      if (status == kExitDone) {
        report.historyEntry = std::stoll(number.str());
        report.sensor = sensor;
        report.linkedBase = base;
      }
    }
  }
  out << (request.json ? RecalibrationJsonText(report) : RecalibrationText(report));
  out.flush();
  err << failure;
  if (!out) {
    err << "kalvory: the output cannot be written\n";
    return kExitFailure;
  }
  return status;
}

}  // namespace kalvory
