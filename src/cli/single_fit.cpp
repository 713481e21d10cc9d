#include "cli/single_fit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "cli/stream_dialogs.h"
#include "cli/table_fit.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

constexpr std::string_view kDecimalSeparator = ".";

int ExitStatus(FitCommandStop stop) {
  switch (stop) {
    case FitCommandStop::Fitted:
      return kExitFitted;
    case FitCommandStop::InitialValue:
    case FitCommandStop::DataTable:
    case FitCommandStop::TooFewPoints:
    case FitCommandStop::NoInitialValue:
      return kExitNotFittable;
    case FitCommandStop::Refused:
      break;
  }
  return kExitFailure;
}

std::string JsonNumber(double value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::general, 17);
  return {buffer.data(), result.ptr};
}

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      quoted += "\\u00";
      quoted += kHex[(c >> 4) & 0xF];
      quoted += kHex[c & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

void PrintJson(const CalibrationResult& result, const FitState& state, std::ostream& out) {
  out << "{\"params\":[";
  for (int k = 1; k <= state.NParams; ++k) {
    out << (k > 1 ? "," : "") << JsonNumber(result.params[k]);
  }
  out << "],\"sum_of_squares\":" << JsonNumber(result.sumOfSquares)
      << ",\"rms\":" << (result.rms ? JsonNumber(*result.rms) : "null")
      << ",\"evaluations\":" << result.count << ",\"iterations\":" << result.iterations
      << ",\"message\":" << JsonString(result.message) << ",\"points\":" << state.NData << "}\n";
}

void PrintText(const CalibrationTexts& texts, std::ostream& out) {
  for (size_t k = 0; k < texts.params.size() && k < kParameterCaptions.size(); ++k) {
    out << kParameterCaptions[k] << ": " << texts.params[k] << '\n';
  }
  if (texts.rms) out << "RMS Error: " << *texts.rms << '\n';
  out << "Number of Iterations: " << texts.iterations << '\n';
  if (!texts.message.empty()) out << texts.message << '\n';
}

}  // namespace

int RunSingleFit(const CommandLine& line, const ReportDate& now, std::ostream& out,
                 std::ostream& err) {
  StreamDialogs dialogs(err);
  const TermChoice sigmoid = SigmoidTerm();
  const TableFit fit = FitTableFile(line.file, std::span(&sigmoid, 1),
                                    {.initialValueTexts = line.guess,
                                     .toleranceText = line.tolerance,
                                     .maxItersText = line.maxIters,
                                     .decimalSeparator = kDecimalSeparator},
                                    dialogs);
  if (!fit.outcome) return kExitNotFittable;
  if (fit.outcome->stop != FitCommandStop::Fitted) return ExitStatus(fit.outcome->stop);
  const CalibrationResult& result = *fit.outcome->result;
  const CalibrationTexts& texts = *fit.outcome->texts;
  if (line.json) {
    PrintJson(result, fit.state, out);
  } else {
    PrintText(texts, out);
  }

  if (line.report) {
    std::array<std::string, 4> results;
    std::copy_n(texts.params.begin(), std::min(texts.params.size(), results.size()),
                results.begin());
    if (const auto error = WriteCalibrationReport(*line.report, results, fit.table, now,
                                                  ReportFormat{}, dialogs)) {
      err << kReportErrorPrefix << *error << '\n';
      return kExitFailure;
    }
  }
  return kExitFitted;
}

}  // namespace kalvory
