// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: a typesetter drawing on a recording surface the way the
// window sets it up (text font named, size left alone).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/recording_surface.h"
#include "equation/recorded_drawing.h"
#include "equation/typesetter.h"

namespace kalvory::testing {

class TypesetterTest : public ::testing::Test {
 protected:
  // A size the typesetter never sets, so that texts at the surface's own size
  // show as such.
  static constexpr float kInitialSize = 12.0F;

  TypesetterTest() {
    surface.SetFontName(kTextFont);
    surface.SetFontSize(kInitialSize);
  }

  void Draw(std::string_view markup) {
    ParseEquation(state, markup);
    DrawEquation(state, surface);
  }

  std::vector<std::string> Texts() const { return TextsOf(surface, kInitialSize); }
  std::vector<std::string> Lines() const { return LinesOf(surface); }
  std::vector<std::string> Arcs() const { return ArcsOf(surface); }

  std::unique_ptr<TypesetState> statePtr = std::make_unique<TypesetState>();
  TypesetState& state = *statePtr;
  RecordingSurface surface{4335, 2415};
};

// One markup and everything its drawing leaves on a fresh surface.
struct DrawCase {
  const char* name;
  const char* markup;
  std::vector<std::string> texts;
  std::vector<std::string> lines = {};
  std::vector<std::string> arcs = {};
};

}  // namespace kalvory::testing
