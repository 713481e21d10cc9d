// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_tables.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "base/same_file.h"
#include "base/text.h"

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// Turns the paths given to --fit into the ordered list of a batch's tables and decides up front
// whether the batch must be refused. ListBatchTables expands each folder through FolderTables,
// which filters names with IsTableName and sorts them, and turns a missing path into an entry
// carrying its error. Refusal then checks the whole list in order: one file given twice, then two
// tables sharing output names or the summary sharing a table's output, then an output that would
// overwrite a table. The output name helpers build file names from a table's stem, and Refusal
// uses them so its checks match the files actually written.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsTableName(const std::string& name) {
  // A leading dot marks a hidden file, refused even when the rest ends in .txt. The extension is
  // lowered so ".TXT" counts, while "p01.txt.bak" has the extension ".bak" and does not.
  if (name.empty() || name.front() == '.') return false;
  const std::string extension = AsciiLower(fs::path(name).extension().string());
  return extension == ".txt" || extension == ".dat";
}

// The tables directly in a folder, sorted by name, or the entry that says
// why there are none.
std::vector<BatchTable> FolderTables(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The loop stops at the first error from opening or advancing, and the names gathered until then
  // are dropped below in favour of a single error entry.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    const std::string name = it->path().filename().string();
    // typeError is not looked at: when the type cannot be read, is_directory gives false, so the
    // entry is kept and left to its reader.
    if (IsTableName(name) && !it->is_directory(typeError)) names.push_back(name);
  }
  if (error) {
    return {{folder, "Cannot read the folder " + Quoted(folder) + ": " + error.message() + "."}};
  }
  if (names.empty()) {
    return {{folder, "The folder " + Quoted(folder) + " holds no *.txt or *.dat table."}};
  }
  std::sort(names.begin(), names.end());  // byte order: char_traits<char> compares unsigned
  std::vector<BatchTable> tables;
  // Each path is the folder as given joined with the name; a folder given as "run/" yields
  // "run/a.txt" without a doubled separator.
  for (const std::string& name : names) tables.push_back({(fs::path(folder) / name).string(), {}});
  return tables;
}

// The first reason why these tables must not be fitted in one batch.
std::string Refusal(const std::vector<BatchTable>& tables, const BatchOutputs& outputs) {
  std::map<FileIdentity, const std::string*> tableAt;
  for (const BatchTable& table : tables) {
    // Entries that carry an error are skipped by every check here, so two missing paths never
    // count as one table given twice.
    if (!table.error.empty()) continue;
    const auto identity = IdentityOf(table.path);
    if (!identity) continue;  // its reader will say why
    // The first path seen for a file is kept, so the message names the earlier spelling first and
    // the later one as the other.
    const auto [seen, isNew] = tableAt.emplace(*identity, &table.path);
    if (isNew) continue;
    // Equal spellings get the shorter message; a folder and one of its files given separately also
    // spell alike, since the folder's entry is the folder joined with the file name.
    if (*seen->second == table.path) {
      return "The table " + Quoted(table.path) + " is given twice; give each table once.";
    }
    return "The table " + Quoted(*seen->second) + " is given twice (also as " + Quoted(table.path) +
           "); give each table once.";
  }

  // Each output of the run with what it is, for a message that names both.
  std::vector<std::pair<std::string, std::string>> outputPaths;
  // The summary, when given, is always entry 0, which the summary check below skips so it is not
  // compared with itself.
  if (outputs.summary) outputPaths.emplace_back("the summary", *outputs.summary);
  std::map<std::string, const std::string*> tableNamed;
  for (const BatchTable& table : tables) {
    if (!outputs.outDir || !table.error.empty()) continue;
    const std::string name = OutputBaseName(table.path);
    // Keys are lowered base names, so "P01.txt" and "p01.dat" both become "p01" and collide.
    const auto [seen, isNew] = tableNamed.emplace(AsciiLower(name), &table.path);
    if (!isNew) {
      return "The tables " + Quoted(*seen->second) + " and " + Quoted(table.path) +
             " would both be written as " + ReportFileName(name) + " and " +
             CalibrationFileName(name) + " in the output folder; rename one of them or fit them " +
             "in separate batches.";
    }
    TableOutputPaths paths = OutputPaths(*outputs.outDir, table.path);
    outputPaths.emplace_back("the report of " + Quoted(table.path), std::move(paths.report));
    outputPaths.emplace_back("the calibration file of " + Quoted(table.path),
                             std::move(paths.calibration));
  }

  // The summary must not replace a table's report or calibration file.
  if (outputs.summary) {
    for (size_t k = 1; k < outputPaths.size(); ++k) {
      const auto& [what, path] = outputPaths[k];
      if (SameOutput(*outputs.summary, path)) {
        return "The summary " + Quoted(*outputs.summary) + " and " + what + ", " + Quoted(path) +
               ", are one file; write the summary to another place.";
      }
    }
  }

  // Every output, the summary included, is compared with the tables' file identities from the
  // first pass, so a table reached by another spelling or a link is still found.
  for (const auto& [what, output] : outputPaths) {
    const auto identity = IdentityOf(output);
    if (!identity) continue;  // a new file replaces no table
    if (const auto table = tableAt.find(*identity); table != tableAt.end()) {
      return "Writing " + Quoted(output) + " would replace the table " + Quoted(*table->second) +
             "; write the results to another place.";
    }
  }
  return {};
}

}  // namespace

std::string OutputBaseName(std::string_view tablePath) {
  // stem drops only the last extension: "p01.raw.dat" gives "p01.raw", and a name with none is
  // kept whole.
  return fs::path(tablePath).stem().string();
}

std::string ReportFileName(std::string_view baseName) {
  return std::string(baseName) + "-report.txt";
}

TableOutputPaths OutputPaths(std::string_view outDir, std::string_view tablePath) {
  const std::string name = OutputBaseName(tablePath);
  return {(fs::path(outDir) / ReportFileName(name)).string(),
          (fs::path(outDir) / CalibrationFileName(name)).string()};
}

std::string CalibrationFileName(std::string_view baseName) {
  return std::string(baseName) + ".json";
}

BatchTableList ListBatchTables(std::span<const std::string> fitPaths, const BatchOutputs& outputs) {
  BatchTableList list;
  for (const std::string& path : fitPaths) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status)) {
      std::vector<BatchTable> tables = FolderTables(path);
      std::move(tables.begin(), tables.end(), std::back_inserter(list.tables));
    } else if (!fs::exists(status)) {
      // A path that fs::status could not read for another reason reports that error; when no error
      // code was set, the standard no-such-file message is used.
      const std::string reason =
          error ? error.message()
                : std::make_error_code(std::errc::no_such_file_or_directory).message();
      list.tables.push_back(
          {path, "Cannot read the data file " + Quoted(path) + ": " + reason + "."});
    } else {
      // A path that exists and is not a folder is a table whatever its name; no extension check
      // applies.
      list.tables.push_back({path, {}});
    }
  }
  list.refusal = Refusal(list.tables, outputs);
  return list;
}

}  // namespace kalvory
