// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_options.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numbers.h"
#include "base/text.h"
#include "cli/mode_arguments.h"
#include "logs/log_cells.h"
#include "logs/time_stamp.h"

namespace kalvory {
namespace {

// The options of --convert that take a value, and what the value must be.
constexpr std::array<ValueOption, 15> kValueOptions = {{
    {"--convert", "a calibration file"},
    {"--out", "a file name"},
    {"--time", "a column's name or number"},
    {"--raw", "a column's name or number"},
    {"--temperature", "a column's name or number"},
    {"--temperature-value", "a temperature in \u00B0C"},
    {"--max-temperature-difference", "a number of \u00B0C"},
    {"--skip-lines", "a whole number"},
    {"--delimiter", "one character, or tab"},
    {"--time-format", "a pattern such as %m/%d/%y %H:%M"},
    {"--utc-offset", "an offset such as +01:00"},
    {"--time-zone", "a time zone such as Europe/Berlin"},
    {"--from", "a time such as 2026-03-14T15:20"},
    {"--to", "a time such as 2026-03-14T15:20"},
    {"--on-bad-row", "stop or skip"},
}};

constexpr std::array<std::string_view, 3> kFlags = {"--json", "--no-header", "--decimal-comma"};

// Options of the other modes, refused by name.
constexpr std::array<std::string_view, 12> kOtherModes = {
    "--fit",    "--read",        "--model",   "--guess",   "--tolerance", "--max-iters",
    "--report", "--calibration", "--out-dir", "--summary", "--jobs",      "--range-threshold"};

// The largest --skip-lines: far more instrument lines than any logger writes.
constexpr std::uint64_t kMaxSkipLines = 1'000'000'000;

// Needs with the value cut as a log's cells are quoted (QuoteCell): a value
// of --convert may be a whole line of a log.
std::string NeedsCell(std::string_view option, std::string_view what, std::string_view value) {
  // Excerpt shortens the offending value to at most kQuotedCellChars before Needs builds the
  // refusal, which the tests show in the form "--delimiter needs one character, or tab, not ';;'".
  return Needs(option, what, Excerpt(value, kQuotedCellChars));
}

// ReadModeArguments feeds each argument to one of the three Take methods; a returned text stops
// the reading with that refusal, and nullopt lets it go on. Finish runs once after every argument
// has been taken, checks what only the whole set can show (a log given, options that exclude each
// other), and moves the request out.
class Reader : public ModeArgumentTaker {
 public:
  std::optional<std::string> TakeValue(std::string_view option, std::string_view value) override;
  std::optional<std::string> TakeFlag(std::string_view flag) override;
  std::optional<std::string> TakeOperand(std::string_view operand) override;
  ConvertParse Finish();

 private:
  // Built up field by field as options arrive; Finish moves it out, so the Reader is not used
  // after Finish.
  ConvertRequest request_;
  // Remembers every option and flag seen, so that Once can refuse a repeat such as "--raw is given
  // twice".
  GivenOptions given_;
  // A view into the caller's argument, so the arguments must outlive the Reader until Finish
  // copies it into request_.log; "-" is kept as is and means standard input.
  std::optional<std::string_view> log_;
};

std::optional<std::string> Reader::TakeFlag(std::string_view flag) {
  if (auto error = given_.Once(flag)) return error;
  if (flag == "--json") request_.json = true;
  if (flag == "--no-header") request_.settings.header = false;
  if (flag == "--decimal-comma") request_.settings.decimalComma = true;
  return std::nullopt;
}

std::optional<std::string> Reader::TakeOperand(std::string_view operand) {
  // The calibration is the value of --convert, not an operand, so a second operand is always a
  // second log; "a.csv b.csv" is refused with "only one log can be given: b.csv".
  if (log_) return "only one log can be given: " + std::string(operand);
  log_ = operand;
  return std::nullopt;
}

std::optional<std::string> Reader::TakeValue(std::string_view option, std::string_view value) {
  // Checked before the value is read, so a repeated option is refused even when its second value
  // is valid.
  if (auto error = given_.Once(option)) return error;
  LogSettings& settings = request_.settings;
  if (option == "--convert") {
    request_.calibration = value;
  } else if (option == "--out") {
    request_.out = value;
  } else if (option == "--time") {
    settings.timeColumn = value;
  } else if (option == "--raw") {
    settings.rawColumn = value;
  } else if (option == "--temperature") {
    settings.temperatureColumn = value;
  } else if (option == "--temperature-value") {
    // Any number ParseDecimal accepts is kept; no range is imposed on the temperature here.
    const std::optional<double> celsius = ParseDecimal(value);
    if (!celsius) return NeedsCell(option, "a temperature in \u00B0C such as 21.5", value);
    request_.temperatureValue = *celsius;
  } else if (option == "--max-temperature-difference") {
    const std::optional<double> difference = ParseDecimal(value);
    // Written as !(x >= 0) so that NaN, which compares false, is refused too; isfinite refuses
    // infinity. "-1" and "inf" are refused, "0" and "2.5" pass.
    if (!difference || !(*difference >= 0.0) || !std::isfinite(*difference)) {
      return NeedsCell(option, "a number of \u00B0C of at least 0", value);
    }
    request_.maxTemperatureDifference = *difference;
  } else if (option == "--skip-lines") {
    std::uint64_t count = 0;
    // At most 10 digits keeps the count below 10^10, so the loop below cannot overflow a uint64.
    // "2.5", "+3" and "" fail here; "9999999999" passes this test, then is refused by the bound as
    // larger than kMaxSkipLines.
    const bool digits = !value.empty() && value.size() <= 10 &&
                        std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      // Ordinary decimal accumulation: "42" gives 4, then 4*10+2 = 42.
      for (const char c : value) count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || count > kMaxSkipLines) {
      return NeedsCell(option, "a whole number from 0 to " + std::to_string(kMaxSkipLines), value);
    }
    settings.skipLines = count;
  } else if (option == "--delimiter") {
    // Accepts the word, the two characters backslash-t as often typed in a shell, or a literal tab
    // character.
    if (value == "tab" || value == "\\t" || value == "\t") {
      settings.delimiter = '\t';
    } else if (value.size() == 1) {
      settings.delimiter = value.front();
    } else {
      return NeedsCell(option, "one character, or tab", value);
    }
  } else if (option == "--time-format") {
    // Only the presence of at least one % field is checked here; "mm/dd/yy" is refused, while a
    // wrong field is found only when stamps are read.
    if (value.find('%') == std::string_view::npos) {
      return NeedsCell(option, "a pattern with % fields such as %m/%d/%y %H:%M", value);
    }
    settings.timeFormat = value;
  } else if (option == "--utc-offset") {
    // Stored first and tested after, since ParseUtcOffset gives no value when it fails; the tests
    // show "+0530" read as 330 minutes and "5" refused.
    settings.placement.utcOffset = ParseUtcOffset(value);
    if (!settings.placement.utcOffset) {
      return NeedsCell(option, "an offset from UTC such as +01:00 or -05:00", value);
    }
  } else if (option == "--time-zone") {
    // The name is looked up only when the conversion runs, so an empty name is all that can be
    // refused here.
    if (value.empty()) return NeedsCell(option, "a time zone such as Europe/Berlin", value);
    request_.timeZone = value;
  } else if (option == "--from") {
    // --from and --to are kept as text; the tests accept "2026-03-14" and "03/20/26 12:00" alike.
    settings.from = value;
  } else if (option == "--to") {
    settings.to = value;
  } else if (option == "--on-bad-row") {
    if (value == "stop") {
      settings.onBadRow = LogSettings::BadRows::Stop;
    } else if (value == "skip") {
      settings.onBadRow = LogSettings::BadRows::Skip;
    } else {
      return NeedsCell(option, "stop or skip", value);
    }
  }
  return std::nullopt;
}

ConvertParse Reader::Finish() {
  // Reached when --convert had its calibration but no operand followed; a --convert with no value
  // at all is refused earlier by ReadModeArguments.
  if (!log_) {
    return {std::nullopt,
            "--convert needs a calibration file and a log: kalvory --convert CAL.json LOG.csv "
            "(- for standard input)"};
  }
  // These conflicts are checked here rather than in TakeValue because the two options may arrive
  // in either order.
  if (request_.settings.placement.utcOffset && request_.timeZone) {
    return {std::nullopt, "--utc-offset and --time-zone cannot be given together"};
  }
  if (request_.temperatureValue && request_.settings.temperatureColumn) {
    return {std::nullopt, "--temperature and --temperature-value cannot be given together"};
  }
  // Copies the viewed operand into the owned string before the request leaves the Reader.
  request_.log = *log_;
  return {std::move(request_), {}};
}

}  // namespace

bool AsksToConvert(std::span<const std::string_view> args) {
  // An exact match anywhere in the arguments, so a log or flag may come before --convert.
  return std::ranges::find(args, "--convert") != args.end();
}

ConvertParse ParseConvertArguments(std::span<const std::string_view> args) {
  Reader reader;
  // dashIsOperand makes "-" a log operand rather than an option; needs gives ReadModeArguments the
  // same shortened refusal text as the Reader's own checks.
  const ModeArgumentsRead read = ReadModeArguments(args,
                                                   {.mode = "--convert",
                                                    .valueOptions = kValueOptions,
                                                    .flags = kFlags,
                                                    .otherModes = kOtherModes,
                                                    .dashIsOperand = true,
                                                    .needs = NeedsCell},
                                                   reader);
  // Help and version are tested before any refusal and Finish is skipped for them, so "--convert c
  // --help" asks for help even without a log.
  if (read.help) return {.help = true};
  if (read.version) return {.version = true};
  if (read.refusal) return {std::nullopt, *read.refusal};
  return reader.Finish();
}

std::string_view ConvertUsageText() {
  // Fixed text for --help; the option test looks for each option's name in UsageText, so renaming
  // an option here must follow its name in kValueOptions or kFlags.
  return "  kalvory --convert CAL.json LOG [options]\n"
         "                                   read each row of a logger's file (LOG, or -\n"
         "                                   for standard input) as pH; writes CSV\n"
         "                                   line,time,raw,temperature,ph,u95,flags,reason\n"
         "                                   (CAL.json may be history:N or sensor:ID)\n"
         "    --out OUT                      write to OUT (atomically) instead of standard\n"
         "                                   output\n"
         "    --json                         one JSON object a line instead of CSV\n"
         "    --time COL, --raw COL, --temperature COL\n"
         "                                   the columns, by header name or number from 1\n"
         "                                   (default: the one name holding time or date,\n"
         "                                   raw or signal, temp)\n"
         "    --temperature-value T          read every row at T \u00B0C (a calibration over\n"
         "                                   temperatures, a log without temperatures)\n"
         "    --max-temperature-difference D flag rows more than D \u00B0C from the\n"
         "                                   calibration temperature (default 2)\n"
         "    --skip-lines N                 pass over N lines before the header\n"
         "    --no-header                    the first line is a row; columns by number\n"
         "    --delimiter C                  the field delimiter, or tab (default , or ;\n"
         "                                   with --decimal-comma)\n"
         "    --decimal-comma                numbers are written 7,25\n"
         "    --time-format FMT              the stamps' strftime pattern, such as\n"
         "                                   '%m/%d/%y %H:%M', or %s for Unix seconds\n"
         "                                   (default: ISO 8601)\n"
         "    --utc-offset +HH:MM            where stamps without an offset were written\n"
         "    --time-zone ZONE               ... or an IANA time zone (Europe/Berlin)\n"
         "    --from TIME, --to TIME         keep the rows of this window\n"
         "    --on-bad-row stop|skip         stop at a row that cannot be read (default),\n"
         "                                   or skip it and count it\n";
}

}  // namespace kalvory
