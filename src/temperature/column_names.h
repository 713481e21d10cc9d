// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// The three columns a temperature table needs.
enum class TemperatureColumn { Temperature, Ph, Raw };

// What a header name says once its unit is dropped: "T [°C]", "Temp (°C)",
// "T_C" and "temperature" are temperatures; "pH" is the pH; "raw" and
// "signal" are raw values. Case does not count. The unit is a trailing part
// in square brackets or parentheses, or whatever follows the first
// underscore. None for any other name.
std::optional<TemperatureColumn> MatchColumnName(std::string_view name);

// Whether a header name's unit says the temperature is not in °C: kelvin
// ("T [K]", "Temp_K") or Fahrenheit ("T (°F)"). A name without a unit, or
// with °C, is taken as °C.
bool IsOtherTemperatureUnit(std::string_view name);

// The name without its unit and surrounding blanks, as MatchColumnName
// compares it (case kept): "Temp (°C)" gives "Temp".
std::string_view DropUnit(std::string_view name);

// Whether a header name is the name given outright for a column: equal once
// both are trimmed of blanks, case not counting.
bool SameColumnName(std::string_view headerName, std::string_view given);

// The columns of a table that names its buffers: the buffer's name in place
// of the pH ("buffer"), and the salinity of a buffer in seawater
// ("salinity", "sal", "S"), matched as MatchColumnName matches. None for any
// other name.
enum class BufferColumn { Buffer, Salinity };
std::optional<BufferColumn> MatchBufferColumnName(std::string_view name);

// How the column is described to the user: "temperature", "pH", "raw value".
std::string_view ColumnDescription(TemperatureColumn column);

}  // namespace kalvory
