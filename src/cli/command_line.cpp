// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "analysis/analysis.h"
#include "base/fit_state.h"
#include "base/numbers.h"
#include "base/text.h"
#include "calibration/temperature_model.h"
#include "cli/entry_facts.h"
#include "cli/mode_arguments.h"
#include "fit/simplex.h"
#include "history/entry_fields.h"

namespace kalvory {
namespace {

constexpr std::string_view kDecimalSeparator = ".";

// The options that take a value (ValueOption, as every mode's), and what the
// value must be (said when the value is itself an option).
constexpr std::array<ValueOption, 22> kValueOptions = {{
    {"--fit", "a file or folder name"},
    {"--read", "a file name"},
    {"--model", "terms of the model catalogue"},
    {"--guess", "numbers separated by commas"},
    {"--tolerance", "a number"},
    {"--max-iters", "a number"},
    {"--range-threshold", "a number"},
    {"--report", "a file name"},
    {"--calibration", "a file name"},
    {"--out-dir", "a folder name"},
    {"--summary", "a file name"},
    {"--jobs", "a number"},
    {"--sensor", "a sensor's name"},
    {"--operator", "a name"},
    {"--note", "a text"},
    {"--at", "a time"},
    {"--history", "a file name or a postgresql:// URI"},
    {"--method", "simplex or lm"},
    {"--temperature", "a temperature in \u00B0C"},
    {"--temperature-u", "a number of \u00B0C"},
    {"--calibration-temperature", "a temperature in \u00B0C"},
    {"--max-temperature-difference", "a number of \u00B0C"},
}};

// What ReadNumber found.
struct NumberText {
  enum class Kind { Number, OutOfRange, NotANumber };
  Kind kind = Kind::NotANumber;
  double value = 0.0;
};

// The whole text as a decimal number with "." as the separator: an optional
// sign, digits with at most one point, an optional exponent, nothing else.
// The fields read their texts with the same correctly rounded conversion, so
// an accepted text means the same number to the fit. A value beyond the
// double range either way is out of range: the fit could not hold it.
NumberText ReadNumber(std::string_view text) {
  std::string_view body = text;
  const bool negative = body.starts_with('-');
  if (negative || body.starts_with('+')) body.remove_prefix(1);
  // The conversion also knows "inf" and "nan", which are no numbers here.
  if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) {
    return {};
  }
  double magnitude = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude,
                                            std::chars_format::general);
  if (end != body.data() + body.size()) return {};
  if (error == std::errc::result_out_of_range) return {NumberText::Kind::OutOfRange};
  if (error != std::errc()) return {};
  return {NumberText::Kind::Number, negative ? -magnitude : magnitude};
}

// A whole number from `lowest` to `highest` (a number such as 1e4 or 500.0
// counts when its value is whole).
std::optional<std::string> CheckWholeNumber(std::string_view option, std::string_view value,
                                            int lowest, int highest) {
  const NumberText number = ReadNumber(value);
  if (number.kind == NumberText::Kind::NotANumber) return Needs(option, "a number", value);
  if (number.kind == NumberText::Kind::OutOfRange || number.value < lowest ||
      number.value > highest || number.value != std::floor(number.value)) {
    return Needs(option,
                 "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest),
                 value);
  }
  return std::nullopt;
}

// A finite number, at least 0 or above 0.
std::optional<std::string> CheckFiniteNumber(std::string_view option, std::string_view value,
                                             bool zeroAllowed) {
  const NumberText number = ReadNumber(value);
  switch (number.kind) {
    case NumberText::Kind::NotANumber:
      return Needs(option, "a number", value);
    case NumberText::Kind::OutOfRange:
      return Needs(option, "a number", value) + " (out of range)";
    case NumberText::Kind::Number:
      break;
  }
  if (zeroAllowed ? !(number.value >= 0.0) : !(number.value > 0.0)) {
    return Needs(option, zeroAllowed ? "a number of at least 0" : "a number above 0", value);
  }
  return std::nullopt;
}

// The model text read as catalogue terms joined by "+", with blanks allowed
// around a joining "+". Several names hold a "+" of their own ("a+b*Ln(x)",
// "1/(a+bx)", the sigmoid), so a "+" joins two terms only where the text on
// both sides is made of catalogue names; where several names fit at one
// place, the longest that lets the rest be read is taken. No catalogue name is
// two others joined, so two terms can be read only one way.
struct ModelSplit {
  std::vector<TermChoice> terms;  // empty when the text cannot be read
  // Then the first part that is no term; empty when a "+" lacks a term.
  std::string_view unknown;
};

ModelSplit SplitModel(std::string_view text) {
  text = TrimSpaces(text);
  const size_t n = text.size();
  const auto skipBlanks = [&](size_t at) {
    while (at < n && text[at] == ' ') ++at;
    return at;
  };
  // After a term that ends at `at`: where the next one starts, behind a
  // joining "+"; none without a "+".
  const auto afterPlus = [&](size_t at) -> std::optional<size_t> {
    at = skipBlanks(at);
    if (at == n || text[at] != '+') return std::nullopt;
    return skipBlanks(at + 1);
  };

  // readTerm[at]: the term read at `at` when the text from there on is terms
  // joined by "+", or -1. Filled from the end.
  std::vector<int> readTerm(n, -1);
  const auto readsFrom = [&](size_t at) { return at < n && readTerm[at] >= 0; };
  for (size_t at = n; at-- > 0;) {
    for (int index = 0; index < kTermKindCount; ++index) {
      const std::string_view name = CatalogName(index);
      if (!text.substr(at).starts_with(name)) continue;
      if (readTerm[at] >= 0 && name.size() <= CatalogName(readTerm[at]).size()) continue;
      const size_t end = at + name.size();
      const std::optional<size_t> next = afterPlus(end);
      if (skipBlanks(end) == n || (next && readsFrom(*next))) readTerm[at] = index;
    }
  }

  ModelSplit split;
  if (readsFrom(0)) {
    for (size_t at = 0; at < n;) {
      const std::string_view name = CatalogName(readTerm[at]);
      split.terms.push_back({readTerm[at], std::string(name)});
      at = afterPlus(at + name.size()).value_or(n);
    }
    return split;
  }
  // The culprit starts behind the terms that can be read from the start, and
  // ends at the first "+" after which the rest reads again.
  size_t start = 0;
  for (bool moved = true; moved;) {
    moved = false;
    const size_t from = start;
    size_t longest = 0;
    for (int index = 0; index < kTermKindCount; ++index) {
      const std::string_view name = CatalogName(index);
      if (!text.substr(from).starts_with(name) || name.size() <= longest) continue;
      if (const std::optional<size_t> next = afterPlus(from + name.size())) {
        longest = name.size();
        start = *next;
        moved = true;
      }
    }
  }
  size_t end = start;
  while (end < n && !(text[end] == '+' && readsFrom(skipBlanks(end + 1)))) ++end;
  split.unknown = TrimSpaces(text.substr(start, end - start));
  return split;
}

// The number of parameters of a model, as the window's model rebuild counts
// them.
int ParameterCount(std::span<const TermChoice> terms) {
  FitState state;
  SetUpSigmoidModel(state);
  RebuildModel(state, terms);
  return state.NParams;
}

// The sigmoid's start-up initial values as the window's boxes show them,
// for the texts that name the default.
std::string StartUpGuessText() {
  std::string text;
  for (const double value : kStartUpInitialValues) {
    if (!text.empty()) text += ',';
    text += FormatNumber(value, kInitialValuePattern, ".");
  }
  return text;
}

// The command line as far as it has been read, and what is left to check
// once every argument is in.
class Reader {
 public:
  Reader(const LocalToUtc& localToUtc, std::optional<UtcTime> now)
      : localToUtc_(localToUtc), now_(now) {}

  // Takes an option with its value; an error when the value cannot be used.
  std::optional<std::string> TakeOption(std::string_view option, std::string_view value);

  void TakeJson() { line_.json = true; }

  void TakeKeepFlagged() {
    line_.keepFlagged = true;
    if (!fitOnlyOption_) fitOnlyOption_ = "--keep-flagged";
  }

  void TakeWithTemperature() {
    line_.withTemperature = true;
    if (!readOnlyOption_) readOnlyOption_ = "--with-temperature";
  }

  // An argument that is no option: a table, or a raw value of --read. One
  // that starts with "-" (a number: other options never get here) can only
  // be a raw value.
  void TakeOperand(std::string_view operand) {
    if (operand.starts_with('-') && operand != "-" && !negativeNumber_) negativeNumber_ = operand;
    operands_.push_back(operand);
  }

  CommandLineParse Finish();

 private:
  std::optional<std::string> TakeModel(std::string_view value);
  std::optional<std::string> TakeHistoryKeeping(std::string_view option, std::string_view value);
  std::optional<std::string> FinishHistoryKeeping();
  std::optional<std::string> TakeGuess(std::string_view value);
  std::optional<std::string> FinishFit();
  std::optional<std::string> FinishRead();

  CommandLine line_;
  bool fitGiven_ = false;
  bool readGiven_ = false;
  std::optional<std::string_view> fitOnlyOption_;   // the first option only a fit uses
  std::optional<std::string_view> negativeNumber_;  // the first operand such as -0.5
  std::vector<std::string_view> operands_;          // with --fit's value, in the given order
  std::optional<std::vector<std::string>> guess_;   // --guess, checked against the model at the end
  HistoryKeeping keep_;                             // --sensor and what goes with it
  std::optional<std::string_view> keepingOption_;   // the first of them given
  std::optional<std::string_view> searchOption_;    // --tolerance or --max-iters, the first given
  bool methodGiven_ = false;                        // --method
  std::optional<std::string_view> readOnlyOption_;  // the first option only --read uses
  const LocalToUtc& localToUtc_;                    // for an --at without an offset
  std::optional<UtcTime> now_;                      // the clock, which an --at may not pass
};

std::optional<std::string> Reader::TakeOption(std::string_view option, std::string_view value) {
  if (option == "--fit") {
    if (fitGiven_) return "--fit is given twice";
    if (readGiven_) return "--fit and --read cannot be given together";
    fitGiven_ = true;
    operands_.push_back(value);
    return std::nullopt;
  }
  if (option == "--read") {
    if (readGiven_) return "--read is given twice";
    if (fitGiven_) return "--fit and --read cannot be given together";
    readGiven_ = true;
    line_.calibrationToRead = value;
    return std::nullopt;
  }
  if (option == "--temperature" || option == "--temperature-u" ||
      option == "--max-temperature-difference") {
    if (!readOnlyOption_) readOnlyOption_ = option;
    const NumberText number = ReadNumber(value);
    if (number.kind != NumberText::Kind::Number) return Needs(option, "a number", value);
    if (option == "--temperature") {
      if (!IsPhysicalTemperature(number.value)) {
        return Needs(option, "a temperature from " + std::string(kPhysicalTemperatures), value);
      }
      line_.readTemperature = number.value;
      return std::nullopt;
    }
    if (!(number.value >= 0.0)) return Needs(option, "a number of at least 0", value);
    if (!(number.value <= kLargestTemperatureDifference)) {
      return Needs(option, "a number of \u00B0C from 0 to 200", value);
    }
    (option == "--temperature-u" ? line_.temperatureU : line_.maxTemperatureDifference) =
        number.value;
    return std::nullopt;
  }
  if (!fitOnlyOption_) fitOnlyOption_ = option;
  if (option == "--model") return TakeModel(value);
  if (option == "--guess") return TakeGuess(value);
  if ((option == "--tolerance" || option == "--max-iters") && !searchOption_)
    searchOption_ = option;
  if (option == "--method") {
    methodGiven_ = true;
    if (value == "simplex") {
      line_.method = FitMethod::Simplex;
    } else if (value == "lm") {
      line_.method = FitMethod::LeastSquares;
    } else {
      return Needs(option, "simplex or lm", value);
    }
  } else if (option == "--tolerance") {
    if (auto error = CheckFiniteNumber(option, value, true)) return error;
    line_.tolerance = value;
  } else if (option == "--max-iters") {
    if (auto error = CheckWholeNumber(option, value, 0, kMaxIterationsOption)) return error;
    line_.maxIters = value;
  } else if (option == "--range-threshold") {
    if (auto error = CheckFiniteNumber(option, value, false)) return error;
    line_.rangeThreshold = ReadNumber(value).value;
  } else if (option == "--jobs") {
    if (auto error = CheckWholeNumber(option, value, 1, kMaxJobs)) return error;
    line_.jobs = static_cast<int>(ReadNumber(value).value);
  } else if (option == "--report") {
    line_.report = value;
  } else if (option == "--calibration") {
    line_.calibration = value;
  } else if (option == "--out-dir") {
    line_.outDir = value;
  } else if (option == "--summary") {
    line_.summary = value;
  } else if (option == "--calibration-temperature") {
    const NumberText number = ReadNumber(value);
    if (number.kind != NumberText::Kind::Number || !IsPhysicalTemperature(number.value)) {
      return Needs(option, "a temperature from " + std::string(kPhysicalTemperatures), value);
    }
    line_.calibrationTemperature = number.value;
  } else {
    return TakeHistoryKeeping(option, value);
  }
  return std::nullopt;
}

// Each text is checked as the history checks it, so that a name it would
// refuse stops the command before the fit.
std::optional<std::string> Reader::TakeHistoryKeeping(std::string_view option,
                                                      std::string_view value) {
  if (!keepingOption_ || option == "--sensor") keepingOption_ = option;
  std::optional<std::string> error;
  if (option == "--sensor") {
    error = CheckSensorName(value);
    keep_.sensor = value;
  } else if (IsEntryFactOption(option)) {
    EntryFacts facts{keep_.operatorName, keep_.note, keep_.at};
    const std::optional<std::string> refused =
        TakeEntryFact(facts, option, value, localToUtc_, now_);
    keep_.operatorName = std::move(facts.operatorName);
    keep_.note = std::move(facts.note);
    keep_.at = facts.at;
    return refused;
  } else if (option == "--history") {
    keep_.history = value;
  }
  if (error) return std::string(option) + ": " + *error;
  return std::nullopt;
}

std::optional<std::string> Reader::FinishHistoryKeeping() {
  if (!keepingOption_) return std::nullopt;
  if (*keepingOption_ != "--sensor") return std::string(*keepingOption_) + " needs --sensor ID";
  line_.keep = std::move(keep_);
  return std::nullopt;
}

std::optional<std::string> Reader::TakeModel(std::string_view value) {
  if (TrimSpaces(value).empty()) return Needs("--model", "terms of the model catalogue", value);
  const ModelSplit split = SplitModel(value);
  if (split.terms.empty() && split.unknown.empty()) {
    return "--model: a '+' needs a term on each side";
  }
  if (split.terms.empty()) {
    return "--model: unknown term " + Quoted(split.unknown, '\'') + " (see --help for the list)";
  }
  if (split.terms.size() > static_cast<size_t>(kMaxTerms)) {
    return "--model has " + std::to_string(split.terms.size()) + " terms; a model has at most " +
           std::to_string(kMaxTerms);
  }
  const int count = ParameterCount(split.terms);
  if (count > kMaxSimplexParams) {
    return "--model has " + std::to_string(count) + " parameters; the fit handles 1 to " +
           std::to_string(kMaxSimplexParams);
  }
  line_.modelTerms = split.terms;
  return std::nullopt;
}

std::optional<std::string> Reader::TakeGuess(std::string_view value) {
  const std::vector<std::string_view> values = SplitAt(value, ",");
  for (size_t i = 0; i < values.size(); ++i) {
    // The initial-value boxes' own rule, so that the fit takes every value
    // that passes here.
    if (!IsRegionalNumber(values[i], kDecimalSeparator)) {
      return Needs("--guess", "a number as value " + std::to_string(i + 1), values[i]);
    }
  }
  guess_.emplace(values.begin(), values.end());
  return std::nullopt;
}

std::optional<std::string> Reader::FinishFit() {
  line_.mode = CommandLine::Mode::Fit;
  line_.fitPaths.assign(operands_.begin(), operands_.end());
  line_.file = line_.fitPaths.front();
  const auto count = static_cast<size_t>(ParameterCount(line_.modelTerms));
  if (!methodGiven_) {
    // The sigmoid is fitted by least squares from the table's own start; the
    // search's own settings (--tolerance, --max-iters, --guess) ask for the
    // search, so that a script written for it gets the numbers it always got.
    // Other models have no self-start and keep the search.
    const bool searchAskedFor = searchOption_ || guess_;
    line_.method = !searchAskedFor && IsSigmoidModel(line_.modelTerms) ? FitMethod::LeastSquares
                                                                       : FitMethod::Simplex;
  }
  if (line_.method == FitMethod::LeastSquares) {
    if (searchOption_) {
      return std::string(*searchOption_) +
             " sets the simplex search; --method lm stops by its own tolerances";
    }
    line_.selfStart = !guess_ && IsSigmoidModel(line_.modelTerms);
  }
  if (guess_) {
    if (guess_->size() != count) {
      if (IsSigmoidModel(line_.modelTerms)) {
        return "--guess needs four values separated by commas, such as " + StartUpGuessText();
      }
      return "--guess needs " + std::to_string(count) +
             " values separated by commas, one for each parameter of the model";
    }
    line_.guess = *guess_;
  } else if (line_.modelTerms.size() == 1) {
    // A one-term model reads its initial values from the first boxes, as the
    // window would with that model chosen.
    line_.guess.resize(count);
  } else {
    return "--model with more than one term needs --guess with its " + std::to_string(count) +
           " initial values";
  }
  return std::nullopt;
}

std::optional<std::string> Reader::FinishRead() {
  line_.mode = CommandLine::Mode::Read;
  if (line_.withTemperature && line_.readTemperature) {
    return "--temperature and --with-temperature cannot be given together";
  }
  if (line_.withTemperature && !operands_.empty()) {
    return "--with-temperature reads pairs of a raw value and a temperature from standard input, "
           "not raw values given as arguments";
  }
  if (line_.temperatureU && !line_.withTemperature && !line_.readTemperature) {
    return "--temperature-u needs --temperature T or --with-temperature";
  }
  if (line_.maxTemperatureDifference && !line_.withTemperature && !line_.readTemperature) {
    return "--max-temperature-difference needs --temperature T or --with-temperature";
  }
  for (size_t i = 0; i < operands_.size(); ++i) {
    const NumberText number = ReadNumber(operands_[i]);
    if (number.kind != NumberText::Kind::Number) {
      // Worded as a value read from standard input is: one bad value, one
      // message, wherever it came from.
      return "--read: value " + std::to_string(i + 1) + " " + Quoted(operands_[i], '"') +
             " is not a number" +
             (number.kind == NumberText::Kind::OutOfRange ? " (out of range)" : "");
    }
    line_.rawValues.push_back(number.value);
  }
  return std::nullopt;
}

CommandLineParse Reader::Finish() {
  const auto refuse = [](std::string reason) -> CommandLineParse {
    return {std::nullopt, std::move(reason)};
  };
  if (negativeNumber_ && !readGiven_) {
    return refuse("unknown option " + std::string(*negativeNumber_));
  }
  if (readGiven_ && keep_.history) {
    return refuse(
        "--history cannot be used with --read: history:N and sensor:ID name the history of "
        "KALVORY_HISTORY, else the default file $XDG_DATA_HOME/kalvory/history.sqlite; set "
        "KALVORY_HISTORY to read from another");
  }
  if (fitOnlyOption_ && !fitGiven_) {
    return refuse(std::string(*fitOnlyOption_) + " needs --fit FILE");
  }
  if (readOnlyOption_ && !readGiven_) {
    return refuse(std::string(*readOnlyOption_) + " needs --read CAL.json");
  }
  if (line_.json && !fitGiven_ && !readGiven_) {
    return refuse("--json needs --fit FILE or --read CAL.json");
  }
  std::optional<std::string> error;
  if (fitGiven_) {
    error = FinishFit();
    if (!error) error = FinishHistoryKeeping();
  } else if (readGiven_) {
    error = FinishRead();
  } else if (operands_.size() > 1) {
    error = "only one table can be given: " + std::string(operands_[1]);
  } else if (!operands_.empty()) {
    line_.file = operands_.front();
  }
  if (error) return refuse(std::move(*error));
  return {std::move(line_), {}};
}

const ValueOption* FindValueOption(std::string_view name) {
  const auto found = std::ranges::find(kValueOptions, name, &ValueOption::name);
  return found == kValueOptions.end() ? nullptr : &*found;
}

}  // namespace

CommandLineParse ParseCommandLine(std::span<const std::string_view> args,
                                  const LocalToUtc& localToUtc, std::optional<UtcTime> now) {
  // --recalibrate and --convert read every argument with their own options.
  if (AsksToRecalibrate(args)) {
    RecalibrateParse recalibrate = ParseRecalibrateArguments(args, localToUtc, now);
    if (recalibrate.help) return {CommandLine{.mode = CommandLine::Mode::Help}, {}};
    if (recalibrate.version) return {CommandLine{.mode = CommandLine::Mode::Version}, {}};
    if (!recalibrate.request) return {std::nullopt, std::move(recalibrate.error)};
    return {CommandLine{.mode = CommandLine::Mode::Recalibrate,
                        .recalibrate = std::move(*recalibrate.request)},
            {}};
  }
  if (AsksToConvert(args)) {
    ConvertParse convert = ParseConvertArguments(args);
    if (convert.help) return {CommandLine{.mode = CommandLine::Mode::Help}, {}};
    if (convert.version) return {CommandLine{.mode = CommandLine::Mode::Version}, {}};
    if (!convert.request) return {std::nullopt, std::move(convert.error)};
    return {CommandLine{.mode = CommandLine::Mode::Convert, .convert = std::move(*convert.request)},
            {}};
  }
  // So does --fit-temperature.
  if (AsksToFitTemperature(args)) {
    FitTemperatureParse temperature = ParseFitTemperatureArguments(args, localToUtc, now);
    if (temperature.help) return {CommandLine{.mode = CommandLine::Mode::Help}, {}};
    if (temperature.version) return {CommandLine{.mode = CommandLine::Mode::Version}, {}};
    if (!temperature.request) return {std::nullopt, std::move(temperature.error)};
    return {CommandLine{.mode = CommandLine::Mode::FitTemperature,
                        .fitTemperature = std::move(*temperature.request)},
            {}};
  }
  Reader reader(localToUtc, now);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") return {CommandLine{.mode = CommandLine::Mode::Help}, {}};
    if (arg == "--version") return {CommandLine{.mode = CommandLine::Mode::Version}, {}};
    if (arg == "--json") {
      reader.TakeJson();
      continue;
    }
    if (arg == "--with-temperature") {
      reader.TakeWithTemperature();
      continue;
    }
    if (arg == "--keep-flagged") {
      reader.TakeKeepFlagged();
      continue;
    }
    if (const ValueOption* option = FindValueOption(arg)) {
      if (i + 1 >= args.size()) return {std::nullopt, std::string(arg) + " needs a value"};
      const std::string_view value = args[++i];
      // A value that is itself an option is a forgotten value, never a name.
      if (value.starts_with("--")) return {std::nullopt, Needs(arg, option->valueNeeded, value)};
      if (auto error = reader.TakeOption(arg, value)) return {std::nullopt, std::move(*error)};
      continue;
    }
    const bool looksLikeOption = arg.starts_with('-') && arg != "-";
    if (looksLikeOption && ReadNumber(arg).kind == NumberText::Kind::NotANumber) {
      return {std::nullopt, "unknown option " + std::string(arg)};
    }
    reader.TakeOperand(arg);
  }
  return reader.Finish();
}

std::string UsageText() {
  std::string text =
      "Usage:\n"
      "  kalvory                          open the window\n"
      "  kalvory FILE                     open the window and load FILE\n"
      "  kalvory --fit FILE... [options]  calibrate each table without a window and\n"
      "                                   print its result; a folder stands for its\n"
      "                                   *.txt and *.dat tables\n"
      "    --model TERM[+TERM...]         the model: terms listed below joined by +\n"
      "                                   (default: the sigmoid)\n"
      "    --guess A,B,...                initial values, one per parameter, for the\n"
      "                                   search (default " +
      StartUpGuessText() +
      ")\n"
      "                                   or, with --method lm, in place of the\n"
      "                                   table's own start\n"
      "    --tolerance T                  convergence tolerance (default " +
      std::string(kDefaultToleranceText) +
      ")\n"
      "    --max-iters N                  maximum number of iterations (default " +
      std::string(kDefaultMaxItersText) +
      ")\n"
      "    --range-threshold U            largest U95 (pH) in the usable range\n"
      "                                   (default " +
      ShortestText(AnalysisOptions{}.rangeThreshold) +
      ")\n"
      "    --report OUT                   also write the calibration report to OUT\n"
      "    --calibration OUT.json         also write the calibration file to OUT.json\n"
      "    --out-dir DIR                  write each table's report and calibration\n"
      "                                   file to DIR\n"
      "    --summary OUT.csv              write one summary row per table to OUT.csv\n"
      "    --jobs N                       fit N tables at once (default: one per core)\n"
      "    --method lm|simplex            least squares (Levenberg-Marquardt), which\n"
      "                                   starts the sigmoid from the table itself\n"
      "                                   and takes replicates (the sigmoid's\n"
      "                                   default), or the downhill simplex search\n"
      "                                   (the default of other models, and of the\n"
      "                                   sigmoid with --guess, --tolerance or\n"
      "                                   --max-iters)\n"
      "    --keep-flagged                 write the calibration file and keep the\n"
      "                                   history entry of a fit flagged\n"
      "                                   better-fit-exists or ill-conditioned,\n"
      "                                   which are held back otherwise\n"
      "    --json                         print each result as one JSON line\n"
      "    --calibration-temperature T    the table was measured at T \u00B0C: kept in\n"
      "                                   the calibration file, checked when reading\n"
      "    --sensor ID                    keep the calibration in the sensor's history\n"
      "                                   (one table); the entry's number on stderr\n"
      "    --operator NAME, --note TEXT   who made it and a note, kept with it\n"
      "    --at TIME                      when it was made (default: the fit's moment)\n"
      "    --history PATH|URI             the history, as for 'kalvory history'\n"
      "  kalvory --read CAL.json [--json] [RAW...]\n"
      "                                   print the pH of each raw value, read from\n"
      "                                   standard input when none is given\n"
      "                                   (CAL.json may be history:N or sensor:ID)\n"
      "    --temperature T                read at T \u00B0C (a calibration over\n"
      "                                   temperatures, or one that records its\n"
      "                                   calibration temperature)\n"
      "    --with-temperature             read pairs 'RAW T' from standard input\n"
      "    --temperature-u U              standard uncertainty of T, \u00B0C (default 0)\n"
      "    --max-temperature-difference D flag readings more than D \u00B0C from the\n"
      "                                   calibration temperature (default 2)\n" +
      std::string(FitTemperatureUsageText()) + std::string(ConvertUsageText()) +
      std::string(RecalibrateUsageText()) +
      "  kalvory history COMMAND ...      keep each sensor's calibrations and measure\n"
      "                                   its drift: see 'kalvory history --help'\n"
      "  kalvory buffer --list | NAME --temperature T [--salinity S] [--json]\n"
      "                                   a reference buffer's pH with its uncertainty:\n"
      "                                   see 'kalvory buffer --help'\n"
      "  kalvory certificate CAL --out CERT.pdf [--lab LAB.json] [--data CERT.json]\n"
      "                                   the calibration certificate as a PDF/A:\n"
      "                                   see 'kalvory certificate --help'\n"
      "  kalvory --help | --version\n"
      "\n"
      "Exit status: 0 when every table was fitted (converged or stopped at its limit)\n"
      "or every raw value was read or the log converted, 2 for input that cannot be\n"
      "used, 1 for any other failure, a flagged fit's calibration held back included.\n"
      "\n"
      "Model terms, with their number of parameters (quote them for the shell):\n";
  // Two columns of the catalogue's names, as the window's lists show them.
  FitState catalogue;
  SetUpSigmoidModel(catalogue);
  constexpr size_t kColumnWidth = 36;
  for (int index = 0; index < kTermKindCount; ++index) {
    std::string entry = "'" + std::string(CatalogName(index)) + "' (" +
                        std::to_string(CatalogParamCount(catalogue, index)) + ")";
    if (index % 2 == 0) {
      entry.resize(std::max(entry.size() + 1, kColumnWidth), ' ');
      text += "  " + entry;
    } else {
      text += entry + "\n";
    }
  }
  if (kTermKindCount % 2 != 0) text += "\n";
  return text;
}

}  // namespace kalvory
