// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kalvory {

// The compact text of a JSON value, as nlohmann-json writes it except for
// numbers with a fraction: those get 17 significant digits, so that they read
// back exactly and keep the bytes the command line has always printed. A
// number that is not finite is written as null.
std::string CompactJson(const nlohmann::ordered_json& value);

}  // namespace kalvory
