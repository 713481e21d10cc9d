// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_table.h"

#include <algorithm>
#include <string>

#include "base/code_page.h"
#include "base/file_bytes.h"
#include "base/numbers.h"
#include "base/text.h"
#include "base/utf8.h"
#include "buffers/buffer_catalogue.h"
#include "calibration/temperature_model.h"
#include "data/data_file.h"
#include "temperature/column_names.h"

namespace kalvory {
namespace {

// This is stripped before the UTF-8 test, so a file starting with these bytes reads as the same
// text as one without them.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A field quoted in a message is cut to this many bytes, so that one
// enormous field cannot flood the message.
constexpr size_t kMaxQuotedField = 40;

// The separator is chosen once, from the header line, and used for every line. Blanks merges runs
// of blanks and tabs; Comma and Tab keep empty fields.
enum class Separator { Comma, Tab, Blanks };

// The position of a column the table does not have.
constexpr size_t kNoColumn = static_cast<size_t>(-1);

// `text` views the caller's text, so a Line must not outlive it. `number` counts every line from
// 1, blank ones too; it is what error messages and TemperaturePoint::line report.
struct Line {
  std::string_view text;
  int number = 0;
};

// The lines of the text with their numbers; a line ends with CR LF, LF or a
// lone CR. Lines holding only blanks are left out.
std::vector<Line> NonBlankLines(std::string_view text) {
  std::vector<Line> lines;
  int number = 1;
  size_t start = 0;
  // With `<=`, a last line without a line end is still read. When the text ends in a line end,
  // start reaches the size, the empty remainder is skipped and the loop breaks.
  while (start <= text.size()) {
    // npos, meaning no further line end, is clamped to the text's size so the substring runs to
    // the end.
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back({line, number});
    if (end == text.size()) break;
    start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    ++number;
  }
  return lines;
}

// Only one enclosing pair of quotes is removed; inner quotes and a lone quote stay as they are.
std::string_view Unquoted(std::string_view field) {
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    return field.substr(1, field.size() - 2);
  }
  return field;
}

std::vector<std::string_view> SplitFields(std::string_view line, Separator separator) {
  std::vector<std::string_view> fields;
  // Here a field never comes out empty, and quotes do not protect blanks: "a b" in quotes splits
  // into two fields that each keep one quote mark.
  if (separator == Separator::Blanks) {
    size_t start = line.find_first_not_of(" \t");
    while (start != std::string_view::npos) {
      const size_t end = std::min(line.find_first_of(" \t", start), line.size());
      fields.push_back(Unquoted(line.substr(start, end - start)));
      start = line.find_first_not_of(" \t", end);
    }
    return fields;
  }
  const char mark = separator == Separator::Comma ? ',' : '\t';
  size_t start = 0;
  while (true) {
    // A separator inside quotes still splits the field. A trailing separator yields a final empty
    // field, and "a,,b" yields an empty middle one; the caller reports both as missing values.
    const size_t end = std::min(line.find(mark, start), line.size());
    fields.push_back(Unquoted(TrimBlanks(line.substr(start, end - start))));
    if (end == line.size()) return fields;
    start = end + 1;
  }
}

// The field is cut to kMaxQuotedField bytes and put in single quotes; the tests show a cut field
// ending in "...".
std::string QuotedField(std::string_view text) {
  return Quoted(Excerpt(text, kMaxQuotedField), '\'');
}

// Three names come out as "'a', 'b' and 'c'", two as "'a' and 'b'", and one as just "'a'".
std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += QuotedField(names[i]);
  }
  return list;
}

// The result has no table and one error sentence, so exactly one of the two is set.
TemperatureTableRead Refuse(std::string error) {
  return {std::nullopt, std::move(error)};
}

// Its order is the index order of positions and TemperatureTable::columns: 0 temperature, 1 pH, 2
// raw.
constexpr std::array<TemperatureColumn, 3> kColumns = {
    TemperatureColumn::Temperature, TemperatureColumn::Ph, TemperatureColumn::Raw};

// The positions of the three columns, or why they cannot be found.
struct ColumnSearch {
  // The positions mean something only when `error` is empty.
  std::array<size_t, 3> positions{};
  std::string error;
  bool buffers = false;  // positions[1] is a buffer column
  // This is set only when a buffer column exists.
  std::optional<size_t> salinity;
};

// Names given outright skip the unit check and the buffer columns. A given temperature name must
// be found, so options.temperature plays no part on this path.
ColumnSearch FindGivenColumns(const std::vector<std::string>& header,
                              const TemperatureColumnNames& given) {
  ColumnSearch search;
  const std::array<const std::string*, 3> names = {&given.temperature, &given.ph, &given.raw};
  for (size_t c = 0; c < kColumns.size(); ++c) {
    std::vector<size_t> found;
    for (size_t i = 0; i < header.size(); ++i) {
      if (SameColumnName(header[i], *names[c])) found.push_back(i);
    }
    if (found.empty()) {
      search.error = "The header line has no column named " + QuotedField(*names[c]) + " for the " +
                     std::string(ColumnDescription(kColumns[c])) + "; its names are " +
                     NameList(header) + ".";
      return search;
    }
    // Only the first two matches are named in the message.
    if (found.size() > 1) {
      search.error = "The header line has two columns named " + QuotedField(*names[c]) +
                     " (columns " + std::to_string(found[0] + 1) + " and " +
                     std::to_string(found[1] + 1) + ").";
      return search;
    }
    search.positions[c] = found[0];
  }
  return search;
}

// `temperatureGiven`: a table without a temperature column is read at the
// temperature the caller gives (positions[0] is then kNoColumn).
ColumnSearch RecogniseColumns(const std::vector<std::string>& header, bool temperatureGiven) {
  ColumnSearch search;
  // `found` is indexed by the enum's value, and the loop below reads found[c] as kColumns[c]'s
  // column, so TemperatureColumn's values must follow kColumns' order.
  std::array<std::vector<size_t>, 3> found;
  for (size_t i = 0; i < header.size(); ++i) {
    if (const auto column = MatchColumnName(header[i])) {
      found[static_cast<size_t>(*column)].push_back(i);
    }
  }
  // A buffer column stands in for a missing pH column; a table with both
  // would say two things of each point's pH.
  std::array<std::vector<size_t>, 2> bufferFound;
  for (size_t i = 0; i < header.size(); ++i) {
    if (const auto column = MatchBufferColumnName(header[i])) {
      bufferFound[static_cast<size_t>(*column)].push_back(i);
    }
  }
  const std::vector<size_t>& buffer = bufferFound[static_cast<size_t>(BufferColumn::Buffer)];
  // Salinity columns count only next to a buffer column; without one they are ignored like any
  // further column.
  if (!buffer.empty()) {
    const auto twice = [&](const std::vector<size_t>& at, std::string_view what) {
      return "The header line names two " + std::string(what) +
             " columns: " + QuotedField(header[at[0]]) + " (column " + std::to_string(at[0] + 1) +
             ") and " + QuotedField(header[at[1]]) + " (column " + std::to_string(at[1] + 1) + ").";
    };
    const std::vector<size_t>& salinity = bufferFound[static_cast<size_t>(BufferColumn::Salinity)];
    if (buffer.size() > 1) {
      search.error = twice(buffer, "buffer");
      return search;
    }
    if (salinity.size() > 1) {
      search.error = twice(salinity, "salinity");
      return search;
    }
    const size_t ph = static_cast<size_t>(TemperatureColumn::Ph);
    // A pH column together with a buffer column is refused outright, whatever the rows hold.
    if (!found[ph].empty()) {
      search.error = "The header line names both a pH column, " +
                     QuotedField(header[found[ph][0]]) + ", and a buffer column, " +
                     QuotedField(header[buffer[0]]) +
                     ": a point's pH is typed or comes from its buffer, not both.";
      return search;
    }
    // The buffer column takes the pH slot, so columns[1] then holds the buffer's position, and the
    // duplicate check below sees just one column there.
    found[ph] = buffer;
    search.buffers = true;
    if (!salinity.empty()) search.salinity = salinity[0];
  }
  std::vector<std::string_view> missing;
  for (size_t c = 0; c < kColumns.size(); ++c) {
    if (found[c].size() > 1) {
      search.error = "The header line names two " + std::string(ColumnDescription(kColumns[c])) +
                     " columns: " + QuotedField(header[found[c][0]]) + " (column " +
                     std::to_string(found[c][0] + 1) + ") and " + QuotedField(header[found[c][1]]) +
                     " (column " + std::to_string(found[c][1] + 1) + ").";
      return search;
    }
    // Only the temperature may be absent, and only when the caller gives one.
    if (found[c].empty() && c == 0 && temperatureGiven)
      search.positions[c] = kNoColumn;
    else if (found[c].empty())
      missing.push_back(ColumnDescription(kColumns[c]));
    else
      search.positions[c] = found[c][0];
  }
  if (missing.empty()) {
    // A temperature supplied by the caller has no header name, so it gets no unit check.
    if (search.positions[0] == kNoColumn) return search;
    const std::string& temperature = header[search.positions[0]];
    if (IsOtherTemperatureUnit(temperature)) {
      search.error = "The temperature column " + QuotedField(temperature) +
                     " is not in \u00B0C; temperatures are read in \u00B0C.";
    }
    return search;
  }
  // This is reached only when a column is missing. A first line such as "10.0 4.0 1.2" matches no
  // name and every field parses, so the reader is told the header is absent rather than which
  // columns are missing.
  if (std::all_of(header.begin(), header.end(),
                  [](const std::string& name) { return ParseDecimal(name).has_value(); })) {
    search.error =
        "The first line holds numbers, not the names of the columns: a temperature table starts "
        "with a header line such as \"temperature,pH,raw\".";
    return search;
  }
  std::string what;
  // With temperature and raw missing, this builds "temperature and no raw value", which follows
  // "names no".
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) what += i + 1 == missing.size() ? " and no " : ", no ";
    what += missing[i];
  }
  search.error = "The header line names no " + what +
                 " column (temperature, temp or T; pH; raw or signal; a unit may follow); its "
                 "names are " +
                 NameList(header) + ".";
  return search;
}

}  // namespace

TemperatureTableRead ParseTemperatureTable(std::string_view text,
                                           const TemperatureTableOptions& options) {
  const std::vector<Line> lines = NonBlankLines(text);
  if (lines.empty()) {
    return Refuse(
        "The table is empty: it needs a header line naming the columns temperature, pH and raw, "
        "then one point a line.");
  }
  const std::string_view headerLine = lines.front().text;
  // A comma anywhere in the header wins over a tab, so a tab-separated header whose names hold a
  // comma is split at the commas. Data lines never decide the separator.
  const Separator separator = headerLine.find(',') != std::string_view::npos    ? Separator::Comma
                              : headerLine.find('\t') != std::string_view::npos ? Separator::Tab
                                                                                : Separator::Blanks;
  TemperatureTable table;
  for (const std::string_view name : SplitFields(headerLine, separator)) {
    table.header.emplace_back(name);
  }
  // options.temperature reaches only the recognising path.
  const ColumnSearch search = options.columns
                                  ? FindGivenColumns(table.header, *options.columns)
                                  : RecogniseColumns(table.header, options.temperature.has_value());
  if (!search.error.empty()) return Refuse(search.error);
  table.columns = search.positions;
  table.namesBuffers = search.buffers;
  table.salinityColumn = search.salinity;

  // The columns are checked in the order of the line, so that the first
  // culprit a reader meets is the one named.
  std::array<size_t, 3> byPosition = {0, 1, 2};
  // For header "raw,pH,T", columns is {2,1,0}, so the order is raw, pH, temperature, and a bad raw
  // field in column 1 is the one reported. kNoColumn is the largest size_t, so a given temperature
  // sorts last.
  std::sort(byPosition.begin(), byPosition.end(),
            [&](size_t a, size_t b) { return table.columns[a] < table.columns[b]; });
  // Index 0 is the header line, so points start at index 1. A text with only a header falls
  // through to the empty-table refusal below.
  for (size_t l = 1; l < lines.size(); ++l) {
    const std::vector<std::string_view> fields = SplitFields(lines[l].text, separator);
    const std::string where = "line " + std::to_string(lines[l].number) + ", column ";
    std::array<double, 3> values{};
    for (const size_t c : byPosition) {
      const size_t position = table.columns[c];
      // kNoColumn occurs only when RecogniseColumns saw options.temperature set, so the
      // dereference has a value.
      if (position == kNoColumn) {
        values[c] = *options.temperature;
        continue;
      }
      const std::string at = where + std::to_string(position + 1) + ": ";
      const bool bufferName = table.namesBuffers && kColumns[c] == TemperatureColumn::Ph;
      // A short line shows up as too few fields when blanks separate, and as an empty field with
      // commas or tabs; both are reported as missing.
      if (position >= fields.size() || fields[position].empty()) {
        return Refuse(
            at + "the " +
            (bufferName ? std::string("buffer") : std::string(ColumnDescription(kColumns[c]))) +
            " is missing.");
      }
      // Only the buffer's presence is checked here. Every numeric column, including one to the
      // right of the buffer, is validated before any lookup.
      if (bufferName) continue;  // looked up below, once the temperature is known
      const std::optional<double> value = ParseDecimal(fields[position]);
      if (!value) return Refuse(at + QuotedField(fields[position]) + " is not a number.");
      // Only a temperature read from a column is checked against the physical range here.
      if (c == 0 && !IsPhysicalTemperature(*value)) {
        return Refuse(at + "the temperature " + QuotedField(fields[position]) + " lies outside " +
                      std::string(kPhysicalTemperatures) + " (temperatures are read in \u00B0C).");
      }
      values[c] = *value;
    }
    std::optional<NamedBuffer> named;
    if (table.namesBuffers) {
      std::optional<double> salinity;
      // A missing or empty salinity cell means no salinity, which the buffers in pure water need.
      // A cell that is there must parse.
      if (const std::optional<size_t> s = table.salinityColumn;
          s && *s < fields.size() && !fields[*s].empty()) {
        salinity = ParseDecimal(fields[*s]);
        if (!salinity) {
          return Refuse(where + std::to_string(*s + 1) + ": " + QuotedField(fields[*s]) +
                        " is not a number.");
        }
      }
      const size_t position = table.columns[1];
      // The lookup runs after the loop because the temperature may sit to the right of the buffer
      // column or come from the options.
      const BufferPhLookup lookup = LookUpBufferPh(
          {.name = fields[position], .temperature = values[0], .salinity = salinity});
      if (!lookup.value) {
        // The catalogue's sentence follows this table's line and column prefix.
        return Refuse(where + std::to_string(position + 1) + ": " + lookup.error);
      }
      values[1] = lookup.value->ph;
      named = NamedBuffer{.name = lookup.value->buffer,
                          .equation = lookup.value->equation,
                          .source = lookup.value->source,
                          .salinity = salinity,
                          .u = lookup.value->u};
    }
    // Each point keeps its text line number, which counts blank lines too.
    table.points.push_back({values[0], values[1], values[2], lines[l].number, std::move(named)});
  }
  // This is the only place a header-only table is refused, after every line has been read.
  if (table.points.empty()) return Refuse("The table has a header line but no points.");
  return {std::move(table), {}};
}

TemperatureTableText ReadTemperatureTableText(const std::string& path) {
  // Read as data tables are: without blocking on a named pipe, and counting
  // the bytes, so that a file chosen by mistake cannot exhaust memory.
  const FileBytes file = ReadFileBytes(path, kMaxDataFileBytes);
  // A file that is too large keeps ReadFileBytes' reason and gets a phrase added; other failures
  // use the reason as it is.
  if (!file.bytes) {
    const std::string reason =
        file.tooLarge ? file.reason + ", too large for a temperature table" : file.reason;
    return {std::nullopt, "Cannot read the temperature table \"" + path + "\": " + reason + "."};
  }
  std::string_view content = *file.bytes;
  // The mark is removed before IsUtf8 runs, on the view only, without copying.
  if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  // Header names such as "T [°C]" are written in UTF-8 by current programs
  // and in 8-bit text by older ones; text that is not UTF-8 is the latter.
  return {IsUtf8(content) ? std::string(content) : Cp1252ToUtf8(content), {}};
}

TemperatureTableRead ReadTemperatureTableFile(const std::string& path,
                                              const TemperatureTableOptions& options) {
  const TemperatureTableText file = ReadTemperatureTableText(path);
  // A read error already names the file, so it is passed on without a second prefix.
  if (!file.text) return Refuse(file.error);
  TemperatureTableRead read = ParseTemperatureTable(*file.text, options);
  // Only parse errors get the quoted path in front, as the test expects.
  if (!read.table) read.error = "\"" + path + "\": " + read.error;
  return read;
}

}  // namespace kalvory
