// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/reading_text.h"

#include "base/numbers.h"

namespace kalvory {

// A text that is no number never reaches the reader.
PhReading ReadItem(const PhReader& reader, const RawItem& item) {
  if (!item.value) return {.reason = kReasonNotANumber};
  return reader.Read(*item.value);
}

std::vector<std::string_view> ReadingFlags(const PhReading& reading, FlagSpelling spelling,
                                           bool temperatureExtrapolated) {
  std::vector<std::string_view> flags;
  // A reading without a pH has no flags. FormatReading shows its reason in their place.
  if (!reading.ph) return flags;
  if (reading.extrapolated) flags.push_back(kFlagExtrapolated);
  // Only this flag is spelled differently in the two spellings. The other four are the same in
  // words and as tokens.
  if (!reading.usable) {
    flags.push_back(spelling == FlagSpelling::Words ? kFlagOutsideUsableRange
                                                    : "outside-usable-range");
  }
  // Either source sets this one flag, and it is added once even when both do.
  if (reading.temperatureExtrapolated || temperatureExtrapolated) {
    flags.push_back(kFlagTemperatureExtrapolated);
  }
  if (reading.temperatureDiffers) flags.push_back(kFlagTemperatureDiffers);
  if (reading.temperatureUnknown) flags.push_back(kFlagTemperatureUnknown);
  return flags;
}

std::string FormatReadingNumber(double value) {
  // Per the tests, 1e20 keeps every digit, DBL_MAX gives 313 characters, and NaN gives "nan".
  return FixedText(value, 3);
}

ReadingTexts FormatReading(std::string_view rawText, const PhReading& reading) {
  // Every text but raw starts empty. A reading without a pH fills only flags.
  ReadingTexts texts{.raw = std::string(rawText), .ph = {}, .u95 = {}, .flags = {}, .flagList = {}};
  if (!reading.ph) {
    // The reason takes the flags column, so the reason and the flags never appear together.
    texts.flags = std::string(reading.reason);
    return texts;
  }
  texts.ph = FormatReadingNumber(*reading.ph);
  // With no U95 the column stays empty, not a bare "±".
  if (reading.u95) texts.u95 = "\u00b1" + FormatReadingNumber(*reading.u95);
  texts.flagList = ReadingFlags(reading, FlagSpelling::Words);
  for (const std::string_view flag : texts.flagList) {
    if (!texts.flags.empty()) texts.flags += ", ";
    texts.flags += flag;
  }
  return texts;
}

}  // namespace kalvory
