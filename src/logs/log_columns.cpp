// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_columns.h"

#include <array>
#include <vector>

#include "logs/log_cells.h"

namespace kalvory {
namespace {

// A role a column plays, and the words that find it by name.
struct Role {
  // The option that chooses this role's column by hand; every error about the role names it, so
  // the user sees what to pass.
  std::string_view option;
  // The role as a phrase inside messages, such as "the time" in "2 columns could be the time".
  std::string_view what;
  std::array<std::string_view, 2> words;  // an empty word finds nothing
  // Only a required role without a choice and without a matching name is an error; a role that is
  // not required is simply left without a column.
  bool required;
};

// The order (time, raw, temperature) must match ChoicesOf and the `picked` arrays, since Found
// reads index 0 as the time, 1 as the raw value and 2 as the temperature. The temperature's empty
// second word never matches, so only "temp" finds it.
constexpr std::array<Role, 3> kRoles = {{
    {"--time", "the time", {"time", "date"}, true},
    {"--raw", "the raw value", {"raw", "signal"}, true},
    {"--temperature", "the temperature", {"temp", ""}, false},
}};

// Columns listed in a message; a logger rarely writes more.
constexpr size_t kListedColumns = 20;
// The width limit handed to QuoteCell for each column name in a listing.
constexpr size_t kListedNameChars = 40;

// Folds only the ASCII letters A to Z; every other byte, including those of multi-byte characters,
// compares as it is.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Different lengths can never match, so the per-byte loop only runs on equal sizes.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (LowerAscii(a[k]) != LowerAscii(b[k])) return false;
  }
  return true;
}

// An empty word returns false here, which keeps the empty slot in Role::words from matching every
// column. Each start position is tried: "Date Time, GMT-05:00" contains "time" at offset 5.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.empty() || word.size() > text.size()) return false;
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (SameIgnoringCase(text.substr(at, word.size()), word)) return true;
  }
  return false;
}

// A column as messages list it: its 1-based number, then its trimmed, quoted name, such as index 1
// giving "2 'Raw'".
std::string Column(std::span<const std::string_view> header, size_t index) {
  return std::to_string(index + 1) + " " + QuoteCell(TrimCell(header[index]), kListedNameChars);
}

std::string Columns(std::span<const std::string_view> header, const std::vector<size_t>& indices) {
  std::string text;
  for (size_t k = 0; k < indices.size(); ++k) {
    if (k > 0) text += ", ";
    text += Column(header, indices[k]);
  }
  return text;
}

// ". The header's columns: 1 '#', 2 'Date Time', ..."
std::string HeaderList(std::span<const std::string_view> header) {
  // Begins with ". " because it is appended to the end of another sentence.
  std::string text = ". The header's columns: ";
  for (size_t k = 0; k < header.size() && k < kListedColumns; ++k) {
    if (k > 0) text += ", ";
    text += Column(header, k);
  }
  // Beyond kListedColumns only the total is given: 25 columns list 1 to 20, then ", ... (25
  // columns)".
  if (header.size() > kListedColumns) {
    text += ", ... (" + std::to_string(header.size()) + " columns)";
  }
  // Fewer than two columns cannot hold both the time and the raw value, so the line read as the
  // header is likely not one.
  if (header.size() < 2) {
    text += " (when the logger writes lines before the header, pass over them with --skip-lines)";
  }
  return text;
}

// A whole number of digits from 1.
std::optional<size_t> ColumnNumber(std::string_view text) {
  // Nine digits at most keep `number * 10 + digit` within size_t even where it is 32 bits. Zero
  // passes here; callers turn it away with their `>= 1` check.
  if (text.empty() || text.size() > 9) return std::nullopt;
  size_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number;
}

struct OneColumn {
  std::optional<size_t> index;
  std::string error;
};

// The column named by `choice`: its name, letter case ignored when that
// leaves one, or else its number.
OneColumn ChosenColumn(const Role& role, std::string_view choice,
                       std::span<const std::string_view> header) {
  const std::string_view wanted = TrimCell(choice);
  const std::string named = std::string(role.option) + " " + QuoteCell(wanted);
  // An exact name is sought first, and the case-blind pass runs only when that finds none, so with
  // "Raw|raw|time" the choice "raw" takes column 2. Names come before numbers: with "2|time|raw",
  // raw "2" is column 1.
  for (const bool ignoreCase : {false, true}) {
    std::vector<size_t> matches;
    for (size_t k = 0; k < header.size(); ++k) {
      const std::string_view name = TrimCell(header[k]);
      if (ignoreCase ? SameIgnoringCase(name, wanted) : name == wanted) matches.push_back(k);
    }
    if (matches.size() == 1) return {matches.front(), {}};
    // Several matches in one pass are refused at once; the case-blind pass is not tried to settle
    // them.
    if (matches.size() > 1) {
      return {std::nullopt, named + " names more than one column: " + Columns(header, matches) +
                                "; give the column's number"};
    }
  }
  if (const std::optional<size_t> number = ColumnNumber(wanted)) {
    // The 1-based number becomes an index; 0 or a number past the header falls to the error below.
    if (*number >= 1 && *number <= header.size()) return {*number - 1, {}};
    return {std::nullopt, named + ": the header has " + std::to_string(header.size()) +
                              " columns, numbered from 1" + HeaderList(header)};
  }
  return {std::nullopt, named + ": no column of that name" + HeaderList(header)};
}

// Quotes the role's words for a message, leaving out an empty second word.
std::string WordsOf(const Role& role) {
  std::string text = "'" + std::string(role.words[0]) + "'";
  if (!role.words[1].empty()) text += " or '" + std::string(role.words[1]) + "'";
  return text;
}

// The columns of `picked` must differ.
std::optional<std::string> SameColumnTwice(const std::array<std::optional<size_t>, 3>& picked,
                                           std::span<const std::string_view> header) {
  // Pairs are checked in role order and the first clash is reported. A role without a column, such
  // as a missing temperature, never clashes.
  for (size_t a = 0; a < picked.size(); ++a) {
    for (size_t b = a + 1; b < picked.size(); ++b) {
      if (picked[a] && picked[b] && *picked[a] == *picked[b]) {
        const std::string column =
            header.empty() ? std::to_string(*picked[a] + 1) : Column(header, *picked[a]);
        return "column " + column + " would be both " + std::string(kRoles[a].what) + " and " +
               std::string(kRoles[b].what) + "; choose with " + std::string(kRoles[a].option) +
               " and " + std::string(kRoles[b].option);
      }
    }
  }
  return std::nullopt;
}

// Relies on the time and the raw value both holding an index: both callers return an error before
// this whenever a required role has none.
ColumnsFound Found(const std::array<std::optional<size_t>, 3>& picked) {
  return {LogColumns{*picked[0], *picked[1], picked[2]}, {}};
}

// Pointers in kRoles order, so `given[r]` is the user's choice for `kRoles[r]`.
std::array<const std::optional<std::string>*, 3> ChoicesOf(const ColumnChoices& choices) {
  return {&choices.time, &choices.raw, &choices.temperature};
}

}  // namespace

ColumnsFound FindColumns(const ColumnChoices& choices, std::span<const std::string_view> header) {
  const auto given = ChoicesOf(choices);
  std::array<std::optional<size_t>, 3> picked;
  for (size_t r = 0; r < kRoles.size(); ++r) {
    // Explicit choices are resolved first, so they hold their columns whatever the name search
    // would find.
    if (!*given[r]) continue;
    OneColumn one = ChosenColumn(kRoles[r], **given[r], header);
    if (!one.index) return {std::nullopt, std::move(one.error)};
    picked[r] = one.index;
  }
  // Found by name among the columns that no choice took.
  std::array<std::optional<size_t>, 3> chosen = picked;
  // The search excludes only the columns held by explicit choices (`chosen`). A column found by
  // words for one role stays open to the next; SameColumnTwice refuses it afterwards.
  for (size_t r = 0; r < kRoles.size(); ++r) {
    if (*given[r]) continue;
    const Role& role = kRoles[r];
    std::vector<size_t> candidates;
    for (size_t k = 0; k < header.size(); ++k) {
      // An empty optional never equals `k`, so a role without a choice takes no column.
      const bool taken = chosen[0] == k || chosen[1] == k || chosen[2] == k;
      const std::string_view name = TrimCell(header[k]);
      if (!taken && (ContainsIgnoringCase(name, role.words[0]) ||
                     ContainsIgnoringCase(name, role.words[1]))) {
        candidates.push_back(k);
      }
    }
    // Ambiguity is refused even for the optional temperature, rather than picking one.
    if (candidates.size() > 1) {
      return {std::nullopt, std::to_string(candidates.size()) + " columns could be " +
                                std::string(role.what) + ": " + Columns(header, candidates) +
                                "; choose one with " + std::string(role.option)};
    }
    if (candidates.size() == 1) {
      picked[r] = candidates.front();
    } else if (role.required) {
      return {std::nullopt, "no column's name contains " + WordsOf(role) + "; name " +
                                std::string(role.what) + " column with " +
                                std::string(role.option) + " NAME or NUMBER" + HeaderList(header)};
    }
  }
  if (auto error = SameColumnTwice(picked, header)) return {std::nullopt, std::move(*error)};
  return Found(picked);
}

// Without a header there are no names to search, so each given choice must be a number.
ColumnsFound NumberedColumns(const ColumnChoices& choices, size_t fieldCount) {
  const auto given = ChoicesOf(choices);
  std::array<std::optional<size_t>, 3> picked;
  for (size_t r = 0; r < kRoles.size(); ++r) {
    const Role& role = kRoles[r];
    if (!*given[r]) {
      // An unchosen temperature is simply absent; an unchosen time or raw column ends the search
      // with an error.
      if (!role.required) continue;
      return {std::nullopt, "without a header, " + std::string(role.what) +
                                " column needs its number: " + std::string(role.option) + " N"};
    }
    const std::string_view text = TrimCell(**given[r]);
    const std::optional<size_t> number = ColumnNumber(text);
    if (!number) {
      return {std::nullopt, std::string(role.option) + " " + QuoteCell(text) +
                                ": without a header, columns are named by number"};
    }
    // `fieldCount` comes from the first row, so a number must fall within that row's fields.
    if (*number < 1 || *number > fieldCount) {
      return {std::nullopt, std::string(role.option) + " " + std::string(text) +
                                ": the first row has " + std::to_string(fieldCount) +
                                " fields, numbered from 1"};
    }
    picked[r] = *number - 1;
  }
  if (auto error = SameColumnTwice(picked, {})) return {std::nullopt, std::move(*error)};
  return Found(picked);
}

}  // namespace kalvory
