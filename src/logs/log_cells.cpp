// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_cells.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "base/text.h"

namespace kalvory {
namespace {

// Longer number texts are copied through a buffer of this size only when
// they hold a decimal comma; a number has far fewer significant characters.
constexpr size_t kMaxCommaNumber = 128;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 16> kExactPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common cell, digits with a separator and no exponent ("0.9183",
// "21,52"), read without the general conversion. With at most 15 digits the
// digits as an integer and the power of ten are both exact doubles, so one
// division rounds once, correctly: the same double as from_chars. None when
// the text is of another form.
std::optional<double> ReadShortDecimal(std::string_view text, char separator) {
  if (text.size() > 16) return std::nullopt;
  std::uint64_t digits = 0;
  size_t count = 0;
  size_t fraction = 0;
  bool separated = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      if (separated) ++fraction;
    } else if (c == separator && !separated) {
      separated = true;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0 || count > 15) return std::nullopt;
  return static_cast<double>(digits) / kExactPowersOfTen[fraction];
}

}  // namespace

std::string_view TrimCell(std::string_view cell) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
  return cell;
}

std::string QuoteCell(std::string_view text, size_t maxChars) {
  return Quoted(Excerpt(text, maxChars), '\'');
}

std::optional<double> ReadLogNumber(std::string_view cell, bool decimalComma) {
  std::string_view text = TrimCell(cell);
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // from_chars also reads "inf", "nan" and a sign of its own, none of which
  // is a measured value; a number starts with a digit or its separator.
  const char separator = decimalComma ? ',' : '.';
  if (text.empty() || !(IsDigit(text.front()) || text.front() == separator)) return std::nullopt;
  if (text.size() >= 2 && text[0] == separator && !IsDigit(text[1])) return std::nullopt;

  if (const std::optional<double> value = ReadShortDecimal(text, separator)) {
    return negative ? -*value : *value;
  }
  std::array<char, kMaxCommaNumber> copy{};
  if (decimalComma) {
    if (text.find('.') != std::string_view::npos) return std::nullopt;
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
      if (text.size() > copy.size()) return std::nullopt;
      text.copy(copy.data(), text.size());
      copy[comma] = '.';
      text = std::string_view(copy.data(), text.size());
    }
  }
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace kalvory
