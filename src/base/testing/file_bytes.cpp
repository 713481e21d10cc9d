// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/testing/file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kalvory::testing {

std::string ReadBytes(const std::string& path) {
  // Binary mode keeps each CR LF byte as it is in the file.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Each CR LF found closes a line, and the next search starts just after its two bytes.
  for (size_t end = text.find("\r\n"); end != std::string_view::npos;
       end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  // Bytes after the last CR LF form an unterminated line and are refused; an empty text gives no
  // lines and no error.
  if (start != text.size()) throw std::invalid_argument("the last line has no CR LF");
  return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string text;
  // For lines that hold no CR LF, CrLfLines undoes this and gives the same lines back.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace kalvory::testing
