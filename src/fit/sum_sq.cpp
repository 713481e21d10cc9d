// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/sum_sq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "fit/model_builder.h"
#include "fit/term_dispatch.h"

namespace kalvory {
namespace {

using Points = SumSqObjective::Points;

// Adds a squared residual; false when the square is not a finite number.
inline bool AddSquare(double residual, double& sum) {
  double square = 0.0;
  if (!terms::TryPow(residual, 2.0, square)) return false;
  sum += square;
  return true;
}

// One pass of the loop for a model of one known term: the formula is inlined
// and no dispatch happens per point. With kCheckEachSquare it does exactly
// what the general loop does; without, it adds every square unchecked.
template <TermKind K, bool kCheckEachSquare>
double SingleTermPass(const Points& points, const double* q) {
  // Locals, so that the call of exp does not make the loop reload them.
  const double* const x = points.x;
  const double* const y = points.y;
  const int32_t count = points.count;
  std::array<double, kSlotsPerTerm> p{};
  std::copy_n(q, kSlotsPerTerm, p.begin());
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    double value = 0.0;
    if (!terms::Value<K>(p.data(), x[i], value)) value = kFailedEvaluation;
    // The general loop adds the term to a sum starting at 0; that only turns
    // -0 into +0, which changes no square, so it is left out here.
    if constexpr (kCheckEachSquare) {
      if (!AddSquare(y[i] - value, sum)) return kFailedSumSq;
    } else {
      double square = 0.0;
      terms::TryPow(y[i] - value, 2.0, square);
      sum += square;
    }
  }
  return sum;
}

// The sum of squares of a one-term model. A square that is not finite leaves
// the sum infinite or NaN, so a finite unchecked sum is the checked one, and
// only a sum that is not finite needs the checked pass to tell a failed square
// from a sum that overflowed.
template <TermKind K>
double SingleTermSumSq(const Points& points, const double* q) {
  const double sum = SingleTermPass<K, false>(points, q);
  return std::isfinite(sum) ? sum : SingleTermPass<K, true>(points, q);
}

template <size_t... I>
constexpr std::array<SumSqObjective::SingleTermLoop, sizeof...(I)> MakeSingleTermTable(
    std::index_sequence<I...>) {
  return {&SingleTermSumSq<static_cast<TermKind>(I)>...};
}

constexpr auto kSingleTermTable =
    MakeSingleTermTable(std::make_index_sequence<static_cast<size_t>(kTermKindCount)>());

}  // namespace

SumSqObjective::SumSqObjective(const FitState& state, const Model& model, Dialogs& dialogs)
    : SumSqObjective(StatePoints(state.XData, state.NData), StatePoints(state.YData, state.NData),
                     model, dialogs) {}

SumSqObjective::SumSqObjective(std::span<const double> x, std::span<const double> y,
                               const Model& model, Dialogs& dialogs)
    : model_(model),
      dialogs_(dialogs),
      points_{x.data(), y.data(), static_cast<int32_t>(std::min(x.size(), y.size()))},
      singleTermLoop_(nullptr) {
  const ModelTerm& first = model.terms[1];
  if (model.nTerms == 1 && first.kind != TermKind::Missing) {
    singleTermLoop_ = kSingleTermTable[static_cast<size_t>(first.kind)];
  }
}

double SumSqObjective::operator()(const ParamVector& p) const {
  if (singleTermLoop_ != nullptr) return singleTermLoop_(points_, p.data() + model_.terms[1].start);
  double sum = 0.0;
  for (int32_t i = 0; i < points_.count; ++i) {
    if (!AddSquare(points_.y[i] - EvalFunction(model_, p, points_.x[i], dialogs_), sum)) {
      return kFailedSumSq;
    }
  }
  return sum;
}

std::span<const double> StatePoints(const std::vector<double>& data, int32_t nData) {
  if (data.empty() || nData < 1) return {};
  return std::span(data).subspan(1, std::min(static_cast<size_t>(nData), data.size() - 1));
}

double SumSq(const FitState& state, const Model& model, const ParamVector& p, Dialogs& dialogs) {
  return SumSqObjective(state, model, dialogs)(p);
}

}  // namespace kalvory
