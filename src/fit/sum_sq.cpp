#include "fit/sum_sq.h"

#include <algorithm>
#include <array>
#include <utility>

#include "fit/term_dispatch.h"

namespace kalvory {
namespace {

struct Points {
  const double* x;
  const double* y;
  int32_t count;
};

// Adds a squared residual; false when the square is not a finite number.
inline bool AddSquare(double residual, double& sum) {
  double square = 0.0;
  if (!terms::FailingPow(residual, 2.0, square)) return false;
  sum += square;
  return true;
}

// The loop for a model of one known term: the formula is inlined and no
// dispatch happens per point. It does exactly what the general loop does.
template <TermKind K>
double SingleTermSumSq(const Points& points, const double* q) {
  double sum = 0.0;
  for (int32_t i = 1; i <= points.count; ++i) {
    double value = 0.0;
    if (!terms::Value<K>(q, points.x[i], value)) value = kFailedEvaluation;
    if (!AddSquare(points.y[i] - (0.0 + value), sum)) return kFailedSumSq;
  }
  return sum;
}

using SingleTermFunction = double (*)(const Points&, const double*);

template <size_t... I>
constexpr std::array<SingleTermFunction, sizeof...(I)> MakeSingleTermTable(
    std::index_sequence<I...>) {
  return {&SingleTermSumSq<static_cast<TermKind>(I)>...};
}

constexpr auto kSingleTermTable =
    MakeSingleTermTable(std::make_index_sequence<static_cast<size_t>(kTermKindCount)>());

}  // namespace

double SumSq(const FitState& state, const Model& model, const ParamVector& p, Dialogs& dialogs) {
  // The arrays may be shorter than NData claims only through a caller's
  // fault; never read beyond them.
  const int32_t count = std::min<int32_t>(
      state.NData, static_cast<int32_t>(std::min(state.XData.size(), state.YData.size())) - 1);
  const Points points{state.XData.data(), state.YData.data(), count};
  const ModelTerm& first = model.terms[1];
  if (model.nTerms == 1 && first.kind != TermKind::Missing) {
    return kSingleTermTable[static_cast<size_t>(first.kind)](points, p.data() + first.start);
  }
  double sum = 0.0;
  for (int32_t i = 1; i <= points.count; ++i) {
    if (!AddSquare(points.y[i] - EvalFunction(model, p, points.x[i], dialogs), sum)) {
      return kFailedSumSq;
    }
  }
  return sum;
}

}  // namespace kalvory
