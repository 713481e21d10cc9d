// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/file_filter.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dialogs.h"
#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// CaseName builds the test's name from name; filter is the input, and qt is the expected Qt form.
struct FilterCase {
  std::string name;
  std::string filter;
  std::string qt;
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, BecomesQtsForm) {
  EXPECT_EQ(ToQtFileFilter(GetParam().filter), GetParam().qt);
}

// The cases cover the shared data-file filter with its trailing ";", two entries joined by ";;", a
// trailing bar that adds no entry, and a lone description that stands for every file.
INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterTest,
    ::testing::Values(
        FilterCase{"data_files", std::string(kDataFileFilter), "Data file txt,dat (*.txt *.dat)"},
        FilterCase{"two_entries", "Text|*.txt|All files|*.*", "Text (*.txt);;All files (*.*)"},
        FilterCase{"trailing_bar", "Text|*.txt|", "Text (*.txt)"},
        FilterCase{"description_only", "Anything", "Anything (*)"}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
