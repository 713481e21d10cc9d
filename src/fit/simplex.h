// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/fit_state.h"

namespace kalvory {

// The downhill simplex works with at most this many parameters.
inline constexpr int kMaxSimplexParams = 9;

// Row k is vertex k (1..N+1), column j parameter j (1..N); row 0 and
// column 0 are not used. Each row is a parameter vector.
using SimplexMatrix = std::array<ParamVector, kMaxParams + 1>;
// Y(k): the objective at vertex k, 1..N+1.
using VertexValues = std::array<double, kMaxParams + 1>;

inline constexpr std::string_view kLimitMessage = "No conversion after Max Iters";
inline constexpr std::string_view kTooManyParamsMessage = "The fit handles 1 to 9 parameters";

using Objective = std::function<double(const ParamVector&)>;
using CountCallback = std::function<void(int32_t count)>;

struct SimplexOptions {
  double ftol = 0.0;      // fractional tolerance on the vertex values
  int32_t limit = 0;      // on counted evaluations; tested only before a step
  CountCallback onCount;  // the running count, after each change of it
};

enum class SimplexStop {
  Converged,     // vertex 1 holds the best vertex found
  LimitReached,  // the simplex is left as it stood, vertex 1 not necessarily the best
  Refused,       // the parameter count is outside 1..kMaxSimplexParams; nothing ran
};

struct SimplexResult {
  SimplexStop stop = SimplexStop::Converged;
  int32_t count = 0;    // objective evaluations made by the search
  std::string message;  // kLimitMessage or kTooManyParamsMessage, else empty
};

// The best (ilo), worst (ihi) and second-worst (inhi) of the vertices 1..n+1.
// Among equal lowest values the last is the best; among equal highest values
// the first stays the worst; a NaN value counts as a low.
struct SimplexRanking {
  int ilo = 1;
  int ihi = 2;
  int inhi = 1;
};
SimplexRanking RankVertices(const VertexValues& y, int n);

// One trial along the line through the worst vertex ihi and the centroid of
// the others (fac -1 reflects, 2 expands, 0.5 contracts). The trial replaces
// vertex ihi unless it is no better; its value is returned either way.
double SimplexMove(SimplexMatrix& p, VertexValues& y, ParamVector& psum, int n, int ihi, double fac,
                   const Objective& objective);

// Nelder-Mead downhill simplex over the n + 1 vertices of p, whose values y
// the caller has evaluated. Stops when the fractional spread of the values is
// below ftol (or is NaN), or when the count has reached the limit.
SimplexResult SimplexFit(SimplexMatrix& p, VertexValues& y, int n, const Objective& objective,
                         const SimplexOptions& options);

// The running count as the iteration field shows it during a search: " 42".
std::string RunningCountText(int32_t count);

}  // namespace kalvory
