// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// A file-dialog filter written as pairs "description|patterns|..." with the
// patterns separated by ";" (kDataFileFilter in base/dialogs.h) in the form
// Qt's file dialogs take: "description (pattern pattern)", entries joined by
// ";;". Empty patterns are dropped: "Data file txt,dat|*.txt;*.dat;" gives
// "Data file txt,dat (*.txt *.dat)". A description without patterns stands
// for every file ("*").
std::string ToQtFileFilter(std::string_view filter);

}  // namespace kalvory
