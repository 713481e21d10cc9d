// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// Windows-1252, the 8-bit code page of data files and reports. The core keeps
// text as UTF-8; these convert at the file boundary.
//
// Decoding maps every byte to one character: 0x00-0x7F and 0xA0-0xFF are the
// Latin-1 characters of the same number, 0x80-0x9F the Windows-1252 letters and
// signs (0x80 the euro sign, 0x93 and 0x94 the curly double quotes, ...). The
// five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// decode to the control characters U+0081 etc., as Windows itself does, so that
// no byte is lost and encoding gives the same bytes back.
std::string Cp1252ToUtf8(std::string_view bytes);

// Encoding writes each character as its Windows-1252 byte. A character that has
// none, and every byte of a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view text);

// Appends a character of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace kalvory
