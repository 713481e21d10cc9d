// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a run-time TermKind into the compile-time term formula, through one
// table built from the formulas themselves.

#include <array>
#include <utility>

#include "fit/terms.h"

namespace kalvory::terms {

using ValueFunction = bool (*)(const double*, double, double&);

template <size_t... I>
constexpr std::array<ValueFunction, sizeof...(I)> MakeValueTable(std::index_sequence<I...>) {
  return {&Value<static_cast<TermKind>(I)>...};
}

inline constexpr auto kValueTable =
    MakeValueTable(std::make_index_sequence<static_cast<size_t>(kTermKindCount)>());

// The term value of a catalogue entry (not Missing); false when it fails.
inline bool ValueOf(TermKind kind, const double* q, double x, double& v) {
  return kValueTable[static_cast<size_t>(kind)](q, x, v);
}

}  // namespace kalvory::terms
