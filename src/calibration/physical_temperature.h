// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// The temperatures a sample, a table or an option may give, in °C: an
// optical pH sensor works in water between a deep freeze and an autoclave.
// A value outside is a typing error or another unit (kelvin, °F), and would
// otherwise be read as a pH far out on the temperature lines.
inline constexpr double kLowestPhysicalTemperature = -50.0;
inline constexpr double kHighestPhysicalTemperature = 150.0;
// "-50 to 150 °C", for messages.
inline constexpr std::string_view kPhysicalTemperatures = "-50 to 150 \u00B0C";
// The largest difference of two such temperatures: a tolerance or an
// uncertainty in °C beyond it means nothing.
inline constexpr double kLargestTemperatureDifference =
    kHighestPhysicalTemperature - kLowestPhysicalTemperature;

// Why a reading at such a temperature gives no pH (a PhReading reason).
inline constexpr std::string_view kReasonTemperatureNotPhysical =
    "The temperature is outside -50 to 150 \u00b0C, the range a sample can have.";

// Whether `celsius` lies in [kLowestPhysicalTemperature,
// kHighestPhysicalTemperature]; a value that is not finite does not.
bool IsPhysicalTemperature(double celsius);

// Why `celsius` is not a temperature to read at, naming `what` ("the
// temperature -300 °C is outside -50 to 150 °C"); none when it is one.
std::optional<std::string> PhysicalTemperatureProblem(std::string_view what, double celsius);

}  // namespace kalvory
