// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/named_calibration.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "base/file_bytes.h"
#include "calibration/calibration_file.h"
#include "history/history_store.h"
#include "history/location/history_location.h"

namespace kalvory {
namespace {

constexpr std::string_view kEntryPrefix = "history:";
constexpr std::string_view kSensorPrefix = "sensor:";

NamedCalibrationRead Refused(std::string error) {
  return {std::nullopt, std::move(error), false};
}

std::optional<EntryId> EntryNumber(std::string_view text) {
  EntryId id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id < 1) return std::nullopt;
  return id;
}

NamedCalibrationRead FromHistory(std::string_view argument, const HistoryPlace& place) {
  const std::unique_ptr<HistoryStore> store =
      OpenHistoryStore(place.location, {.create = false, .makeFolder = false});
  std::optional<Entry> entry;
  if (argument.starts_with(kEntryPrefix)) {
    const std::string_view number = argument.substr(kEntryPrefix.size());
    const std::optional<EntryId> id = EntryNumber(number);
    if (!id) {
      return Refused(std::string(argument) + ": an entry is named by its number, such as " +
                     "history:3");
    }
    entry = store->Show(*id);
    if (!entry) {
      return Refused("there is no entry " + std::to_string(*id) + " in " + store->Name());
    }
  } else {
    const std::string_view sensor = argument.substr(kSensorPrefix.size());
    entry = store->Latest(sensor);
    if (!entry) {
      return Refused(store->Name() + " has no active calibration of the sensor '" +
                     std::string(sensor) + "'");
    }
  }
  std::optional<std::string> text = store->Export(entry->id);
  if (!text)
    return Refused("there is no entry " + std::to_string(entry->id) + " in " + store->Name());
  NamedCalibration named{.text = std::move(*text),
                         .name = "entry " + std::to_string(entry->id) + " of " + store->Name(),
                         .entry = std::move(entry)};
  return {std::move(named), {}, false};
}

}  // namespace

bool NamesHistoryCalibration(std::string_view argument) {
  return argument.starts_with(kEntryPrefix) || argument.starts_with(kSensorPrefix);
}

NamedCalibrationRead ReadCalibrationFileAt(const std::string& path) {
  FileBytes file = ReadFileBytes(path, kMaxCalibrationFileBytes);
  if (!file.bytes) {
    return Refused("Cannot read the calibration file \"" + path + "\": " + file.reason + ".");
  }
  return {
      NamedCalibration{.text = std::move(*file.bytes), .name = "\"" + path + "\"", .path = path},
      {},
      false};
}

NamedCalibrationRead ReadNamedCalibration(std::string_view argument,
                                          const std::optional<HistoryPlace>& place) {
  if (!NamesHistoryCalibration(argument)) return ReadCalibrationFileAt(std::string(argument));
  if (!place) {
    return Refused(std::string(argument) +
                   " names the history, and there is no place for one: HOME is not set; set "
                   "KALVORY_HISTORY");
  }
  try {
    return FromHistory(argument, *place);
  } catch (const HistoryError& error) {
    return {std::nullopt, error.what(), error.kind() != HistoryError::Kind::Refused};
  }
}

Calibration ParseNamedCalibration(const NamedCalibration& named) {
  try {
    return ParseCalibrationFile(named.text);
  } catch (const CalibrationFileError& error) {
    throw CalibrationFileError(named.name + ": " + error.what());
  }
}

NamedReaderRead OpenNamedReader(std::string_view argument,
                                const std::optional<HistoryPlace>& place) {
  NamedCalibrationRead named = ReadNamedCalibration(argument, place);
  if (!named.calibration) return {std::nullopt, std::move(named.error), named.failed};
  try {
    return {PhReader(ParseNamedCalibration(*named.calibration)), {}, false};
  } catch (const CalibrationFileError& error) {
    return {std::nullopt, error.what(), false};
  } catch (const std::invalid_argument& error) {
    return {std::nullopt,
            "the calibration file " + std::string(argument) + " cannot be used: " + error.what(),
            false};
  }
}

}  // namespace kalvory
