// SPDX-License-Identifier: GPL-3.0-or-later
// A benchmark peer, never part of the program: reads LOG in pieces of 1 MiB
// through ParseFloor (parse_floor.h) and prints the rows and a checksum.
//   parse_floor LOG
#include <cstdio>
#include <vector>

#include "parse_floor.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: parse_floor LOG\n");
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::vector<char> buf(1 << 20);
  peers::ParseFloor floor;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) floor.Feed(buf.data(), n);
  std::fclose(f);
  std::printf("%ld rows, checksum %.6g\n", floor.Rows(), floor.Sum());
}
