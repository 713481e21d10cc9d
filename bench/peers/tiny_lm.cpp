// SPDX-License-Identifier: GPL-3.0-or-later
// A benchmark peer, never part of the program: one table fitted by Ceres
// Solver's TinySolver (tiny_lm_sigmoid.h) R times; prints the parameters and
// the median time per fit.
//   tiny_lm TABLE [R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tiny_lm_sigmoid.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tiny_lm TABLE [R]\n");
    return 2;
  }
  std::vector<double> xs, ys;
  double u, v;
  FILE* fp = std::fopen(argv[1], "r");
  if (fp == nullptr) return 1;
  while (std::fscanf(fp, "%lf %lf", &u, &v) == 2) {
    xs.push_back(u);
    ys.push_back(v);
  }
  std::fclose(fp);
  const int R = argc > 2 ? std::atoi(argv[2]) : 20000;
  std::vector<double> t(R);
  Eigen::Vector4d out;
  for (int k = 0; k < R; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    const Eigen::Vector4d p = peers::TinySolverFit(xs, ys);
    auto t1 = std::chrono::steady_clock::now();
    t[k] = std::chrono::duration<double>(t1 - t0).count();
    out = p;
  }
  std::sort(t.begin(), t.end());
  std::printf("params %.10g %.10g %.10g %.10g\nmedian %.3f us per fit\n", out[0], out[1], out[2],
              out[3], t[R / 2] * 1e6);
}
