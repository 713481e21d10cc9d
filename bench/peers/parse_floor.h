// SPDX-License-Identifier: GPL-3.0-or-later
// A benchmark peer, never part of the program: the floor of a log
// conversion. Reads a CSV of ISO 8601 time, raw value and temperature (one
// header line), parses each stamp's fields and both numbers with fast_float
// (MIT or Apache-2.0, used from Debian's libfast-float-dev) and sums them so
// that nothing is optimised away. No pH and no output: whatever a converter
// does beyond this is its own cost.
#pragma once

#include <fast_float/fast_float.h>

#include <string>

namespace peers {

class ParseFloor {
 public:
  // Pieces of the file in order, of any size.
  void Feed(const char* data, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] != '\n') continue;
      if (!carry_.empty()) {
        carry_.append(data + start, i - start);
        Line(carry_.data(), carry_.data() + carry_.size());
        carry_.clear();
      } else {
        Line(data + start, data + i);
      }
      start = i + 1;
    }
    carry_.append(data + start, n - start);
  }
  long Rows() const { return rows_; }
  double Sum() const { return sum_; }

 private:
  void Line(const char* p, const char* e) {
    if (header_) {
      header_ = false;
      return;
    }
    // 2026-03-01T00:00:00Z,1.2345,12.5
    auto num = [](const char* a, int k) {
      int v = 0;
      for (int i = 0; i < k; ++i) v = v * 10 + (a[i] - '0');
      return v;
    };
    const int y = num(p, 4), mo = num(p + 5, 2), d = num(p + 8, 2), h = num(p + 11, 2),
              mi = num(p + 14, 2), s = num(p + 17, 2);
    const char* q = p;
    while (q < e && *q != ',') ++q;
    double raw = 0, t = 0;
    auto r = fast_float::from_chars(q + 1, e, raw);
    fast_float::from_chars(r.ptr + 1, e, t);
    sum_ += raw + t + y + mo + d + h + mi + s;
    ++rows_;
  }

  std::string carry_;
  double sum_ = 0;
  long rows_ = 0;
  bool header_ = true;
};

}  // namespace peers
