// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/simplex.h"

#include <cmath>
#include <utility>

namespace kalvory {

// Every comparison is written in the form that decides what a NaN value does.
SimplexRanking RankVertices(const VertexValues& y, int n) {
  SimplexRanking r;
  if (y[1] > y[2]) {
    r.ihi = 1;
    r.inhi = 2;
  }
  for (int k = 1; k <= n + 1; ++k) {
    // The last of equal lows wins; true when either is NaN.
    if (!(y[k] > y[r.ilo])) r.ilo = k;
    if (y[k] > y[r.ihi]) {
      // Strictly greater only: among equal highs the earlier pick stays worst.
      r.inhi = r.ihi;
      r.ihi = k;
    } else if (y[k] > y[r.inhi] && k != r.ihi) {
      r.inhi = k;
    }
  }
  return r;
}

namespace {

void ColumnSums(const SimplexMatrix& p, int n, ParamVector& psum) {
  for (int j = 1; j <= n; ++j) {
    double sum = 0.0;
    for (int k = 1; k <= n + 1; ++k) sum += p[k][j];
    psum[j] = sum;
  }
}

void ReportCount(const SimplexOptions& options, int32_t count) {
  if (options.onCount) options.onCount(count);
}

}  // namespace

double SimplexMove(SimplexMatrix& p, VertexValues& y, ParamVector& psum, int n, int ihi, double fac,
                   const Objective& objective) {
  const double fac1 = (1.0 - fac) / n;
  const double fac2 = fac1 - fac;
  ParamVector ptry{};
  for (int j = 1; j <= n; ++j) ptry[j] = psum[j] * fac1 - p[ihi][j] * fac2;
  const double ytry = objective(ptry);
  // Accepted unless no better; a NaN trial is accepted.
  if (!(ytry >= y[ihi])) {
    y[ihi] = ytry;
    for (int j = 1; j <= n; ++j) {
      psum[j] = psum[j] - p[ihi][j] + ptry[j];
      p[ihi][j] = ptry[j];
    }
  }
  return ytry;
}

SimplexResult SimplexFit(SimplexMatrix& p, VertexValues& y, int n, const Objective& objective,
                         const SimplexOptions& options) {
  SimplexResult result;
  if (n < 1 || n > kMaxSimplexParams) {
    result.stop = SimplexStop::Refused;
    result.message = kTooManyParamsMessage;
    return result;
  }
  int32_t& count = result.count;
  ParamVector psum{};
  ColumnSums(p, n, psum);
  for (;;) {
    const SimplexRanking r = RankVertices(y, n);
    const double rtol =
        2.0 * std::fabs(y[r.ihi] - y[r.ilo]) / (std::fabs(y[r.ihi]) + std::fabs(y[r.ilo]) + 1e-10);
    // Converged also when the spread is NaN.
    if (!(rtol >= options.ftol)) {
      std::swap(y[1], y[r.ilo]);
      for (int j = 1; j <= n; ++j) std::swap(p[1][j], p[r.ilo][j]);
      result.stop = SimplexStop::Converged;
      return result;
    }
    // The limit is tested only here, so the count may overshoot it by n + 1.
    if (count >= options.limit) {
      result.stop = SimplexStop::LimitReached;
      result.message = kLimitMessage;
      return result;
    }
    count += 2;
    ReportCount(options, count);
    double ytry = SimplexMove(p, y, psum, n, r.ihi, -1.0, objective);
    if (!(ytry > y[r.ilo])) {
      // The reflection is the new best: try going further.
      SimplexMove(p, y, psum, n, r.ihi, 2.0, objective);
    } else if (ytry >= y[r.inhi]) {
      // Still no better than the second worst: contract.
      const double ysave = y[r.ihi];
      ytry = SimplexMove(p, y, psum, n, r.ihi, 0.5, objective);
      if (ytry >= ysave) {
        // Shrink every vertex towards the best one.
        for (int k = 1; k <= n + 1; ++k) {
          if (k == r.ilo) continue;
          for (int j = 1; j <= n; ++j) {
            psum[j] = (p[r.ilo][j] + p[k][j]) * 0.5;
            p[k][j] = psum[j];
          }
          y[k] = objective(psum);
        }
        count += n;
        ColumnSums(p, n, psum);
      }
    } else {
      // Only the reflection was evaluated: give one back.
      count -= 1;
      ReportCount(options, count);
    }
  }
}

std::string RunningCountText(int32_t count) {
  return " " + std::to_string(count);
}

}  // namespace kalvory
