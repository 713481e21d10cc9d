// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace kalvory {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF): the history's texts (the PostgreSQL database
// refuses anything else, and both databases must keep the same texts) and a
// table file's encoding (else it is read as Windows-1252).
bool IsUtf8(std::string_view text);

}  // namespace kalvory
