// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/result_text.h"

#include "base/numbers.h"

namespace kalvory {

CalibrationTexts FormatCalibration(const CalibrationResult& result, int nParams,
                                   std::string_view decimalSeparator) {
  CalibrationTexts texts;
  // result.params is read from slot 1, so parameter k lands at texts.params[k-1]; with nParams 4,
  // slots 1 to 4 become entries 0 to 3.
  for (int k = 1; k <= nParams; ++k) {
    texts.params.push_back(FormatNumber(result.params[k], kResultPattern, decimalSeparator));
  }
  texts.iterations = std::to_string(result.iterations);
  // An absent rms stays absent in the texts rather than becoming an empty string.
  if (result.rms) texts.rms = FormatNumber(*result.rms, kRmsPattern, decimalSeparator);
  texts.message = result.message;
  return texts;
}

}  // namespace kalvory
