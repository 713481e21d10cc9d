#include "cli/batch_fit.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/numbers.h"
#include "cli/stream_dialogs.h"
#include "data/check.h"
#include "data/data_file.h"
#include "data/parser.h"
#include "fit/calibration.h"
#include "fit/initial_values.h"
#include "fit/result_text.h"
#include "fit/sigmoid_model.h"
#include "plot/plot.h"

namespace kalvory {
namespace {

constexpr std::string_view kDecimalSeparator = ".";

// A plot area that draws nothing: the plot still decides, as in the window,
// whether the data have an extent and says so when they have none.
class NullSurface : public Surface {
 public:
  float Width() const override { return 7095.0F; }
  float Height() const override { return 4575.0F; }

 protected:
  void RenderClear() override {}
  void RenderDot(float, float, const Pen&) override {}
  void RenderLine(float, float, float, float, const Pen&) override {}
  void RenderArc(float, float, float, std::optional<double>, std::optional<double>,
                 const Pen&) override {}
  void RenderText(float, float, std::string_view) override {}
  float TextWidth(std::string_view) const override { return 0.0F; }
};

// The window as far as a fit needs it: the fit state with the catalogue and
// the sigmoid model, the data box and the plot.
struct Session {
  FitState state;
  std::string box;  // the data box's text
  NullSurface plot;
  Dialogs& dialogs;

  explicit Session(Dialogs& d) : dialogs(d) { SetUpSigmoidModel(state); }

  // The parse of the data loader: the box rewritten, then the points plotted
  // or the message that there are too few.
  void Load(std::string_view text) {
    box = ParseDataTable(text, state);
    if (state.NData >= kMinFitPoints) {
      Plot(std::nullopt);
    } else {
      dialogs.ShowMessage(kNoSignificantDataMessage);
    }
  }

  void Plot(const std::optional<ParamVector>& initial) {
    if (CanPlot(state)) GraphData(state, plot, initial, dialogs);
  }
};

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

int RunBatchFit(const CommandLine& line, const ReportDate& now, std::ostream& out,
                std::ostream& err) {
  StreamDialogs dialogs(err);
  Session session(dialogs);

  // File > Open.
  const DataFileText file = ReadDataFile(line.file);
  if (!file.text) {
    err << file.error << '\n';
    return kExitNotFittable;
  }
  session.Load(*file.text);

  // The click on "Least Square Fit".
  if (const auto problem = CheckInitialValues(line.guess, kDecimalSeparator)) {
    dialogs.ShowMessage(problem->message);
    return kExitNotFittable;
  }
  if (!CheckDataTable(session.box, dialogs)) {
    dialogs.ShowMessage(kNoSignificantDataMessage);
    return kExitNotFittable;
  }
  session.Load(std::string(session.box));
  if (session.state.NData < kMinFitPoints) {
    dialogs.ShowMessage(kNoSignificantDataMessage);
    return kExitNotFittable;
  }
  SetUpSigmoidModel(session.state);

  const FitState& state = session.state;
  std::vector<double> initial(static_cast<size_t>(state.NParams) + 1, 0.0);
  for (int k = 1; k <= state.NParams; ++k) {
    initial[static_cast<size_t>(k)] =
        *ParseRegionalNumber(line.guess[static_cast<size_t>(k - 1)], kDecimalSeparator);
  }
  const CalibrationResult result =
      RunCalibration(state, initial,
                     {.toleranceText = line.tolerance, .maxItersText = line.maxIters}, {}, dialogs);
  if (result.stop == SimplexStop::Refused) {
    err << result.message << '\n';
    return kExitFailure;
  }
  ParamVector shown{};
  std::copy(initial.begin(), initial.end(), shown.begin());
  session.Plot(shown);

  const CalibrationTexts texts = FormatCalibration(result, state.NParams, kDecimalSeparator);
  if (line.json) {
    PrintJson(result, state, out);
  } else {
    PrintText(texts, out);
  }

  if (line.report) {
    std::array<std::string, 4> results;
    std::copy_n(texts.params.begin(), std::min(texts.params.size(), results.size()),
                results.begin());
    if (const auto error = WriteCalibrationReport(*line.report, results, session.box, now,
                                                  ReportFormat{}, dialogs)) {
      err << kReportErrorPrefix << *error << '\n';
      return kExitFailure;
    }
  }
  return kExitFitted;
}

}  // namespace kalvory
