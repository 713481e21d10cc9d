// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "fit/model_builder.h"

namespace kalvory {

// The sigmoid's own start read off a data table (SelfStartOf), as the texts
// that the four initial-value fields take, in slot order, with six
// significant digits and the regional decimal separator: a good start for
// the downhill search, whatever the units of the raw values.
struct TableStart {
  std::optional<std::array<std::string, kSlotsPerTerm>> texts;
  std::string problem;  // why the table gives no start; empty otherwise
};

// The table as the data box holds it; it is parsed as the fit parses it.
TableStart TableStartTexts(std::string_view tableText, std::string_view decimalSeparator);

}  // namespace kalvory
