// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/history_command.h"

#include <stdexcept>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/same_file.h"
#include "calibration/calibration_file.h"
#include "cli/history_arguments.h"
#include "cli/history_output.h"
#include "history/drift.h"
#include "history/history_changes.h"
#include "history/location/history_location.h"
#include "history/measured_parameters.h"

namespace kalvory {
namespace {

using Action = HistoryCommand::Action;

// A refusal of the user's input, said on one line.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the value as compact JSON on a single line, since an indent of -1 adds no line breaks.
// This is what makes `list --json` print one object per line. Text that is not valid UTF-8 is
// replaced rather than thrown on, and non-ASCII characters are kept as they are instead of being
// escaped.
std::string Json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The refusal text for an entry number the store does not hold. The store's own name says which
// history was searched, as in "there is no entry 4 in the history file ...".
std::string NoEntry(const HistoryStore& store, EntryId id) {
  return "there is no entry " + std::to_string(id) + " in " + store.Name();
}

// The refusal text shared by `list --sensor`, `latest` and `drift` when the named sensor has
// nothing in the store.
std::string NoSensor(const HistoryStore& store, std::string_view sensor) {
  return store.Name() + " has no calibration of the sensor '" + std::string(sensor) + "'";
}

// Writes a stored calibration file; a file that cannot be written is a
// failure, the history itself as the target a refusal.
void WriteCalibration(const HistoryPlace& place, const std::string& path,
                      const std::string& bytes) {
  // Compared as files, not as path strings, so a second spelling of the history's path is caught
  // too. This check runs before any write, so an export or latest can never replace the database;
  // it is refused with exit status 2.
  if (SameFile(path, place.location)) {
    throw Refusal(path + " is the history itself; it is not overwritten");
  }
  // WriteFileAtomically returns an error text only on failure. This is a Failed history error,
  // exit status 1, as when the target is a folder.
  if (const std::optional<std::string> error = WriteFileAtomically(path, bytes)) {
    throw HistoryError(HistoryError::Kind::Failed, "cannot write " + path + ": " + *error);
  }
}

// An empty list for a named sensor is taken to mean the sensor is unknown. A `list` without
// --sensor may still print an empty table, because it does not come through here.
std::vector<Entry> SensorEntries(HistoryStore& store, std::string_view sensor) {
  std::vector<Entry> entries = store.List(sensor);
  if (entries.empty()) throw Refusal(NoSensor(store, sensor));
  return entries;
}

// Runs every action except add and help, which RunHistory handles before calling here; those two
// cases do nothing. The store is opened with create and makeFolder both false, so a reading
// command never makes a history or its folder. Every refusal leaves as a thrown Refusal or
// HistoryError, which RunHistory turns into an exit status.
void Run(const HistoryCommand& command, const HistoryPlace& place, UtcTime now, std::ostream& out) {
  const std::unique_ptr<HistoryStore> store =
      OpenHistoryStore(place.location, {.create = false, .makeFolder = false});
  switch (command.action) {
    case Action::List: {
      const std::vector<Entry> entries =
          command.sensor ? SensorEntries(*store, *command.sensor) : store->List(std::nullopt);
      // --csv is checked before --json, so if both were set the CSV would be printed.
      if (command.csv) {
        out << EntriesCsv(entries);
      } else if (command.json) {
        for (const Entry& entry : entries) out << Json(EntryJson(entry)) << '\n';
      } else {
        out << EntriesText(entries);
      }
      return;
    }
    case Action::Show: {
      // Show returns no entry for an unknown number. A retired entry is still shown, with its
      // retirement.
      const std::optional<Entry> entry = store->Show(command.entry);
      if (!entry) throw Refusal(NoEntry(*store, command.entry));
      out << (command.json ? Json(EntryDetailJson(*entry)) + "\n" : EntryText(*entry));
      return;
    }
    case Action::Export: {
      // Export yields the stored file text, so the written file matches the kept calibration byte
      // for byte. A retired entry can still be exported.
      const std::optional<std::string> text = store->Export(command.entry);
      if (!text) throw Refusal(NoEntry(*store, command.entry));
      WriteCalibration(place, command.output, *text);
      return;
    }
    case Action::Latest: {
      // Latest skips retired entries. When it finds nothing, the full list tells the two reasons
      // apart: no calibrations at all means an unknown sensor, while calibrations that exist but
      // are all retired get a message of their own.
      const std::optional<Entry> latest = store->Latest(*command.sensor);
      if (!latest && store->List(*command.sensor).empty()) {
        throw Refusal(NoSensor(*store, *command.sensor));
      }
      if (!latest) {
        throw Refusal("every calibration of the sensor '" + *command.sensor + "' in " +
                      store->Name() + " is retired");
      }
      WriteCalibration(place, command.output, store->Export(latest->id).value_or(""));
      return;
    }
    case Action::Retire: {
      // The retirement is stamped with `now`. The tests check it against the clock passed to
      // RunHistory.
      switch (RetireCalibration(*store, command.entry, command.reason, now)) {
        case RetireOutcome::Retired:
          out << "Entry " << command.entry << " is retired.\n";
          return;
        case RetireOutcome::UnknownEntry:
          throw Refusal(NoEntry(*store, command.entry));
        case RetireOutcome::AlreadyRetired: {
          // Reads the entry again to quote when and why it was first retired. The value_or
          // defaults keep this line from throwing if the entry cannot be read back.
          const Retirement earlier =
              store->Show(command.entry).value_or(Entry{}).retired.value_or(Retirement{});
          throw Refusal("entry " + std::to_string(command.entry) + " was retired already, " +
                        FormatIsoUtc(earlier.at) + ": " + earlier.reason);
        }
      }
      return;
    }
    case Action::Sensors:
      out << SensorsText(store->Sensors());
      return;
    case Action::Drift: {
      // An empty result is reported as the sensor having no calibration, the same refusal that
      // `latest` gives.
      const std::vector<Entry> entries = ListWithMeasurements(*store, *command.sensor);
      if (entries.empty()) throw Refusal(NoSensor(*store, *command.sensor));
      // --now replaces the clock only for the drift's judgement of what is due or expired. Without
      // it, the present moment is used.
      const DriftReport report = AnalyseDrift(entries, {.maxDriftPerDay = command.maxDriftPerDay,
                                                        .intervalDays = command.intervalDays,
                                                        .tolerance = command.tolerance,
                                                        .now = command.now.value_or(now)});
      out << (command.json ? Json(DriftJson(*command.sensor, report)) + "\n"
                           : DriftText(*command.sensor, report));
      return;
    }
    case Action::Add:
    case Action::Help:
      return;
  }
}

}  // namespace

// DescribeCalibration parses the file before the store is opened. A file that is not a calibration
// therefore throws CalibrationFileError while no history exists yet, and nothing is made. The
// store is created if missing, but its folder is made only for the default place.
int AddToHistory(const HistoryPlace& place, const CalibrationToAdd& calibration,
                 std::string_view fileName, std::ostream& out, std::ostream& err,
                 EntryNumberLine numberLine) {
  try {
    NewEntry entry = DescribeCalibration(calibration);
    const std::unique_ptr<HistoryStore> store =
        OpenHistoryStore(place.location, {.create = true, .makeFolder = place.isDefault});
    const AddedCalibration outcome = AddEntry(*store, std::move(entry), calibration.baseName);
    switch (outcome.result) {
      case AddOutcome::Result::Added:
        // Both forms are flushed at once, so a failed write is seen here, while the new entry's
        // number is still known.
        if (numberLine == EntryNumberLine::Alone) {
          out << outcome.id << '\n' << std::flush;
        } else {
          out << "Kept as entry " << outcome.id << " in " << outcome.databaseName << ".\n"
              << std::flush;
        }
        // The entry is already kept at this point. Only its number was lost, so this is a failure,
        // reported on `err`, and not a refusal.
        if (!out) {
          err << "kalvory: entry " << outcome.id << " was added, but its number cannot be "
              << "printed\n";
          return kExitFailure;
        }
        return kExitDone;
      case AddOutcome::Result::Duplicate: {
        // The earlier entry's details may be missing. When present, they add its sensor, its
        // creation time and whether it is retired, as in "(sensor 'S1', ...)".
        const std::optional<Entry>& earlier = outcome.entry;
        err << "kalvory: " << fileName << " is in " << outcome.databaseName << " already, as entry "
            << outcome.id;
        if (earlier) {
          err << " (sensor '" << earlier->sensor << "', " << FormatIsoUtc(earlier->created)
              << (earlier->Active() ? "" : ", retired") << ")";
        }
        err << "; nothing was added\n";
        return kExitRefused;
      }
      case AddOutcome::Result::UnknownBase:
        err << "kalvory: the base of " << fileName << ", entry " << outcome.id << ", is not in "
            << outcome.databaseName << "; nothing was added\n";
        return kExitRefused;
    }
  } catch (const CalibrationFileError& error) {
    err << "kalvory: \"" << fileName << "\": " << error.what() << '\n';
    return kExitRefused;
  } catch (const HistoryError& error) {
    err << "kalvory: " << error.what() << '\n';
    // The kind decides the status: Refused means the input was at fault (2), anything else means
    // the history failed (1).
    return error.kind() == HistoryError::Kind::Refused ? kExitRefused : kExitFailure;
  }
  return kExitFailure;
}

// Steps, in order: parse, help, finding the place, then either an add or one of the other actions,
// and last a check that the output was written.
int RunHistory(std::span<const std::string_view> args, const HistoryEnvironment& environment,
               UtcTime now, const LocalToUtc& localToUtc, std::ostream& out, std::ostream& err) {
  const HistoryParse parse = ParseHistoryArguments(args, localToUtc, now);
  if (!parse.command) {
    err << "kalvory: " << parse.error << "\nTry 'kalvory history --help'.\n";
    return kExitRefused;
  }
  const HistoryCommand& command = *parse.command;
  // Help is answered before the place is resolved, so it works even when there is no HOME and no
  // history.
  if (command.action == Action::Help) {
    out << HistoryUsageText();
    return kExitDone;
  }
  // --history wins over KALVORY_HISTORY, which wins over the default under HOME. With none of them
  // there is no place, and the status is a failure (1).
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(command.history, environment);
  if (!place) {
    err << "kalvory: " << kNoHistoryPlace << '\n';
    return kExitFailure;
  }
  if (command.action == Action::Add) {
    // The read is capped at kMaxCalibrationFileBytes. An unreadable or oversized file is refused
    // (2) before any history is touched.
    const FileBytes file = ReadFileBytes(command.calibrationFile, kMaxCalibrationFileBytes);
    if (!file.bytes) {
      err << "kalvory: cannot read the calibration file \"" << command.calibrationFile
          << "\": " << file.reason << '\n';
      return kExitRefused;
    }
    // Without --at, the entry is dated `now`. baseName is the phrase used in messages about the
    // file's base.
    return AddToHistory(*place,
                        {.fileText = *file.bytes,
                         .sensor = *command.sensor,
                         .created = command.facts.at.value_or(now),
                         .operatorName = command.facts.operatorName,
                         .note = command.facts.note,
                         .baseName = "the base of \"" + command.calibrationFile + "\""},
                        command.calibrationFile, out, err);
  }
  try {
    Run(command, *place, now, out);
  } catch (const Refusal& refusal) {
    err << "kalvory: " << refusal.what() << '\n';
    return kExitRefused;
  } catch (const HistoryError& error) {
    err << "kalvory: " << error.what() << '\n';
    return error.kind() == HistoryError::Kind::Refused ? kExitRefused : kExitFailure;
  }
  // Flushing before the check catches a write that failed only at the end, for example into a
  // closed pipe. The action has already been done, but the output was lost.
  out.flush();
  if (!out) {
    err << "kalvory: the output cannot be written\n";
    return kExitFailure;
  }
  return kExitDone;
}

}  // namespace kalvory
