// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/csv_lines.h"

#include <algorithm>
#include <cstring>

namespace kalvory {
namespace {

// The marks are looked for only at the very start of the input; the same bytes later in a line are
// ordinary text.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

// An empty head is a prefix of every mark, so this is true before any byte is seen.
bool MayBeMark(std::string_view head) {
  return kUtf8Mark.starts_with(head) || kUtf16LittleMark.starts_with(head) ||
         kUtf16BigMark.starts_with(head);
}

bool IsUtf16Mark(std::string_view head) {
  return head == kUtf16LittleMark || head == kUtf16BigMark;
}

const char* Find(std::string_view text, char c) {
  return static_cast<const char*>(std::memchr(text.data(), c, text.size()));
}

}  // namespace

// Once stopped, later pieces are ignored, so a sink that returned false, or one that got Broken,
// is not called again.
void CsvLineSplitter::Feed(std::string_view piece, CsvLineSink& sink) {
  if (stopped_) return;
  if (!started_) {
    // The first bytes are held until they cannot be a mark any more, so that
    // a mark cut between pieces is still recognised.
    const auto whole = [&] { return head_ == kUtf8Mark || IsUtf16Mark(head_); };
    // Bytes move one at a time into head_ until they complete a mark or stop matching one: a first
    // piece "a,b" moves only "a", which matches no mark, and leaves ",b" in the piece.
    while (!piece.empty() && MayBeMark(head_) && !whole()) {
      head_ += piece.front();
      piece.remove_prefix(1);
    }
    if (IsUtf16Mark(head_)) {
      Stop();
      sink.Broken(1,
                  "the log is UTF-16 text (it starts with a UTF-16 byte order mark); save it as "
                  "UTF-8 or plain text");
      return;
    }
    // A piece used up while head_ is still part of a mark is held whole; the next Feed or Finish
    // decides.
    if (MayBeMark(head_) && !whole()) return;  // wait for more
    started_ = true;
    // Held bytes that are not the UTF-8 mark begin the first line and are split before the rest of
    // the piece, keeping their order.
    if (head_ != kUtf8Mark) {
      const std::string head = std::move(head_);
      Split(head, sink);
    }
    head_.clear();
  }
  Split(piece, sink);
}

// Bytes still held as a possible mark, such as a lone first byte of one, are text and are split
// before the last line is flushed.
void CsvLineSplitter::Finish(CsvLineSink& sink) {
  if (!started_) {
    started_ = true;
    const std::string head = std::move(head_);
    Split(head, sink);
  }
  if (stopped_) return;
  // A last line that passed the limit and never got an LF is counted and reported here, since
  // Split reports one only on seeing its LF.
  if (overlong_) {
    overlong_ = false;
    ++line_;
    if (!sink.BadLine(line_, "longer than " + std::to_string(kMaxLogLineBytes) + " bytes")) Stop();
    return;
  }
  // A final line without LF is split from carry_; input ending with LF leaves carry_ empty, so no
  // extra empty line is reported.
  if (!carry_.empty()) {
    const std::string last = std::move(carry_);
    carry_.clear();
    SplitLine(last, sink);
  }
}

void CsvLineSplitter::Split(std::string_view piece, CsvLineSink& sink) {
  while (!piece.empty() && !stopped_) {
    const char* end = Find(piece, '\n');
    // While overlong, bytes up to the next LF are dropped unheld; the line is counted only when
    // its end arrives.
    if (overlong_) {
      if (end == nullptr) return;
      overlong_ = false;
      ++line_;
      piece.remove_prefix(static_cast<size_t>(end - piece.data()) + 1);
      if (!sink.BadLine(line_, "longer than " + std::to_string(kMaxLogLineBytes) + " bytes")) {
        Stop();
      }
      continue;
    }
    if (end == nullptr) {
      // The limit counts the line end, so once held and new bytes exceed it no LF can bring the
      // line back within it; a line of 1048575 bytes plus LF is still read.
      if (carry_.size() + piece.size() > kMaxLogLineBytes) {
        if (RefuseBinary(carry_, piece, sink)) return;
        carry_.clear();
        carry_.shrink_to_fit();
        overlong_ = true;
      } else {
        carry_.append(piece);
      }
      return;
    }
    const auto length = static_cast<size_t>(end - piece.data());
    if (carry_.size() + length + 1 > kMaxLogLineBytes) {
      if (RefuseBinary(carry_, piece.substr(0, length), sink)) return;
      ++line_;
      carry_.clear();
      if (!sink.BadLine(line_, "longer than " + std::to_string(kMaxLogLineBytes) + " bytes")) {
        Stop();
      }
    } else if (carry_.empty()) {
      // A line wholly inside the piece is split in place without copying; only a line begun in an
      // earlier piece is joined in carry_.
      SplitLine(piece.substr(0, length), sink);
    } else {
      carry_.append(piece.substr(0, length));
      const std::string line = std::move(carry_);
      carry_.clear();
      SplitLine(line, sink);
    }
    piece.remove_prefix(length + 1);
  }
}

bool CsvLineSplitter::RefuseBinary(std::string_view held, std::string_view rest,
                                   CsvLineSink& sink) {
  // Only overlong lines are checked here; a NUL in a line within the limit makes one bad line in
  // SplitLine and reading goes on.
  if (Find(held, '\0') == nullptr && Find(rest, '\0') == nullptr) return false;
  // Over a megabyte without a line end and with NUL bytes in it is not a
  // log: stop here rather than read a file of gigabytes to its end to report
  // one bad line.
  Stop();
  // line_ + 1 because the overlong line is not counted yet.
  sink.Broken(line_ + 1, "longer than " + std::to_string(kMaxLogLineBytes) +
                             " bytes and holds NUL bytes: the file is binary, not a log");
  return true;
}

bool CsvLineSplitter::SplitLine(std::string_view text, CsvLineSink& sink) {
  ++line_;
  // Only one CR right before the LF is removed; a CR elsewhere stays text.
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto bad = [&](std::string reason) {
    if (!sink.BadLine(line_, std::move(reason))) Stop();
    return !stopped_;
  };
  if (Find(text, '\0') != nullptr) {
    return bad("a NUL byte (is the file binary, or UTF-16 text?)");
  }
  fields_.clear();
  // Lines without a quote take this path: the fields are views into text itself, with no copy.
  if (Find(text, '"') == nullptr) {
    // No quotes: the fields lie between the delimiters as they are.
    for (std::string_view rest = text;;) {
      const char* at = Find(rest, delimiter_);
      if (at == nullptr) {
        fields_.push_back(rest);
        break;
      }
      fields_.emplace_back(rest.data(), static_cast<size_t>(at - rest.data()));
      rest.remove_prefix(static_cast<size_t>(at - rest.data()) + 1);
    }
  } else {
    // Unquoted text of a quoted field never grows, so the views into
    // `unquoted_` stay valid while it is filled.
    unquoted_.clear();
    unquoted_.reserve(text.size());
    // A tab delimiter is never a blank, so empty tab-separated fields are not swallowed as
    // padding.
    const auto isBlank = [&](char c) { return (c == ' ' || c == '\t') && c != delimiter_; };
    size_t at = 0;
    for (;;) {
      size_t start = at;
      while (start < text.size() && isBlank(text[start])) ++start;
      // Blanks before an opening quote are skipped; blanks before an unquoted field are kept,
      // since that field starts at at, not start.
      if (start < text.size() && text[start] == '"') {
        const size_t from = unquoted_.size();
        size_t k = start + 1;
        for (;;) {
          // Reaching the line's end inside quotes means the field holds a line break that is not
          // joined, so later lines would be misread: the whole input is broken.
          if (k >= text.size()) {
            Stop();
            sink.Broken(line_,
                        "a quoted field goes on past the end of the line; fields with line "
                        "breaks are not read");
            return false;
          }
          if (text[k] == '"') {
            if (k + 1 < text.size() && text[k + 1] == '"') {
              unquoted_ += '"';
              k += 2;
              continue;
            }
            break;
          }
          unquoted_ += text[k++];
        }
        fields_.emplace_back(unquoted_.data() + from, unquoted_.size() - from);
        k += 1;  // the closing quote
        while (k < text.size() && isBlank(text[k])) ++k;
        // A delimiter right after a closing quote leaves at at the line's end, which adds one
        // empty trailing field: "a", splits into a and an empty field.
        if (k == text.size()) break;
        if (text[k] != delimiter_) {
          return bad("text after the closing quote of field " + std::to_string(fields_.size()));
        }
        at = k + 1;
        continue;
      }
      // An unquoted field runs to the next delimiter; a quote inside it is
      // an ordinary character.
      const size_t next = text.find(delimiter_, at);
      if (next == std::string_view::npos) {
        fields_.push_back(text.substr(at));
        break;
      }
      fields_.push_back(text.substr(at, next - at));
      at = next + 1;
    }
  }
  if (!sink.Line(line_, text, fields_)) Stop();
  return !stopped_;
}

}  // namespace kalvory
