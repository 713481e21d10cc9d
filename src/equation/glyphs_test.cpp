// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "equation/typesetter_fixture.h"

namespace kalvory {
namespace {

using testing::DrawCase;
using testing::PrintTo;
using testing::TypesetterTest;
using Strings = std::vector<std::string>;

// Each case draws its markup through the fixture and lists, in order, every text, line and circle
// or arc the recording surface received; an empty list means that nothing of that kind was drawn.
class GlyphCase : public TypesetterTest, public ::testing::WithParamInterface<DrawCase> {};

// The root cases trace the saved pen. In "sqr x esqr y" the root saves (190, 390), strokes from
// 490 = 190 + 300 and leaves the pen at 340; " x" moves the pen to 540, and esqr draws the bar
// from 490 to 540. In "sqr a int b esqr" the integral saves 540 in the same first pair, so the bar
// starts at 840 = 540 + 300, not at 490. With no root open, "a esqr b" draws from the fixture
// state's (0, 0) and prints " b" on y 0.
TEST_P(GlyphCase, DrawsFromTheSavedPen) {
  const DrawCase& c = GetParam();
  Draw(c.markup);
  EXPECT_EQ(Texts(), c.texts);
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(Arcs(), c.arcs);
}

// Texts read `x,y "printed"`, lines `x1,y1 x2,y2`, circles `c x,y r radius`
// and arcs add `start..end` (radians, counter-clockwise). In "a <glyph> b"
// the glyph starts at the pen after " a", (390, 390).
INSTANTIATE_TEST_SUITE_P(
    Roots, GlyphCase,
    ::testing::Values(
        DrawCase{"root",
                 "sqr x esqr y",
                 {R"(340,390 " x")", R"(540,390 " y")"},
                 {"490,390 640,390", "490,390 390,590", "390,590 340,490", "490,390 540,390"}},
        DrawCase{"tall_root",
                 "tsqr x esqr y",
                 {R"(490,558 " x")", R"(690,390 " y")"},
                 {"490,390 640,390", "490,390 390,990", "390,990 340,790", "490,390 690,390"}},
        DrawCase{"nested_roots_have_their_own_bars",
                 "sqr a sqr2 b esqr2 esqr",
                 {R"(340,390 " a")", R"(690,390 " b")"},
                 {"490,390 640,390", "490,390 390,590", "390,590 340,490", "840,390 990,390",
                  "840,390 740,590", "740,590 690,490", "840,390 890,390", "490,390 890,390"}},
        DrawCase{"tall_root_inside_a_root",
                 "sqr a tsqr2 b esqr2 esqr",
                 {R"(340,390 " a")", R"(840,558 " b")"},
                 {"490,390 640,390", "490,390 390,590", "390,590 340,490", "840,390 990,390",
                  "840,390 740,990", "740,990 690,790", "840,390 1040,390", "490,390 1040,390"}},
        DrawCase{"glyph_inside_a_root_moves_the_bar_start",
                 "sqr a int b esqr",
                 {R"(340,390 " a")", R"(840,390 " b")"},
                 {"490,390 640,390", "490,390 390,590", "390,590 340,490", "790,390 790,700",
                  "840,390 1040,390"},
                 {"c 840,390 r50 0..3.454", "c 740,690 r50 3.14..6.2486"}},
        DrawCase{"closing_root_without_opening_uses_the_start_of_the_run",
                 "a esqr b",
                 {R"(190,390 " a")", R"(390,0 " b")"},
                 {"300,0 390,0"}}),
    testing::CaseName());

// Each glyph here starts from the pen at (390, 390), and the pen afterwards need not pass the
// drawing. After "sum", " b" prints at 540 although the strokes reach 898. "ssubinf" saves x 90 =
// 390 - 300 and leaves the pen at 340 = 90 + 250, while its circles, placed from the pen, sit at
// 390, 365 and 425. In "inf" each circle moves the pen: the dot is at (615, 540), the first loop
// 25 left of it at 590, and the second 115 right of that at 705.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphCase,
    ::testing::Values(DrawCase{"tall_left_parenthesis",
                               "a tparl b",
                               {R"(190,390 " a")", R"(540,390 " b")"},
                               {},
                               {"c 1590,690 r1200 2.8888..3.3912"}},
                      DrawCase{"tall_right_parenthesis_crosses_angle_zero",
                               "a tparr b",
                               {R"(190,390 " a")", R"(540,390 " b")"},
                               {},
                               {"c -810,690 r1200 6.0288..0.2512"}},
                      DrawCase{"tall_left_bracket",
                               "a tbktl b",
                               {R"(190,390 " a")", R"(540,390 " b")"},
                               {"390,390 390,990", "390,390 470,390", "390,990 470,990"}},
                      DrawCase{"tall_right_bracket",
                               "a tbktr b",
                               {R"(190,390 " a")", R"(540,390 " b")"},
                               {"390,390 390,990", "390,390 310,390", "390,990 310,990"}},
                      DrawCase{"centred_dot",
                               "a times2 b",
                               {R"(190,390 " a")", R"(440,390 " b")"},
                               {},
                               {"c 490,540 r8"}},
                      DrawCase{"integral_leaves_the_pen_inside_the_sign",
                               "a int b",
                               {R"(190,390 " a")", R"(690,390 " b")"},
                               {"640,390 640,700"},
                               {"c 690,390 r50 0..3.454", "c 590,690 r50 3.14..6.2486"}},
                      DrawCase{"summation_lies_right_of_the_pen",
                               "a sum b",
                               {R"(190,390 " a")", R"(540,390 " b")"},
                               {"690,440 890,440", "690,640 890,640", "890,440 898,475",
                                "890,640 898,605", "690,440 810,548", "690,640 810,532"}},
                      DrawCase{"infinity",
                               "a inf b",
                               {R"(190,390 " a")", R"(840,390 " b")"},
                               {},
                               {"c 615,540 r5", "c 590,540 r50", "c 705,540 r50"}},
                      DrawCase{"raised_infinity",
                               "a supinf b",
                               {R"(190,390 " a")", R"(840,390 " b")"},
                               {},
                               {"c 615,440 r5", "c 590,440 r27", "c 650,440 r27"}},
                      DrawCase{"lowered_infinity",
                               "a subinf b",
                               {R"(190,390 " a")", R"(840,390 " b")"},
                               {},
                               {"c 615,640 r5", "c 590,640 r27", "c 650,640 r27"}},
                      DrawCase{"infinity_above",
                               "a ssupinf b",
                               {R"(190,390 " a")", R"(640,390 " b")"},
                               {},
                               {"c 390,240 r5", "c 365,240 r27", "c 425,240 r27"}},
                      DrawCase{"infinity_below_ends_left_of_its_keyword",
                               "a ssubinf b",
                               {R"(190,390 " a")", R"(340,390 " b")"},
                               {},
                               {"c 390,890 r5", "c 365,890 r27", "c 425,890 r27"}}),
    testing::CaseName());

// Only the saved x takes savedDx; the saved y is the pen's own y.
TEST_F(TypesetterTest, InfinityBelowSavesAPointLeftOfThePen) {
  Draw("a ssubinf");
  EXPECT_EQ(state.SavedX, 90);
  EXPECT_EQ(state.SavedY, 390);
}

// sqr2 saves 390 in Saved2X and sets the pen to 540. " b" then moves the pen to 740, where sum
// saves into the first pair and leaves Saved2X as it was.
TEST_F(TypesetterTest, GlyphsAreCommandsAndRootPairsStayApart) {
  Draw("a sqr2 b sum c");
  EXPECT_EQ(state.Saved2X, 390);
  EXPECT_EQ(state.SavedX, 740);
  EXPECT_EQ(Texts().size(), 3U);  // " a", " b", " c": no keyword printed
}

// Near misses of glyph keywords all return false: a capital letter, an extra character, a longer
// word, a keyword of the symbol table ("inf2") and the empty token.
TEST(DrawGlyph, TextIsNoGlyph) {
  TypesetState state;
  testing::RecordingSurface surface(100, 100);
  for (const char* token : {"Sqr", "sqr3", "integral", "inf2", ""}) {
    EXPECT_FALSE(DrawGlyph(state, surface, token)) << token;
  }
  // Texts are not checked here, since DrawGlyph itself prints nothing.
  EXPECT_TRUE(surface.lines.empty());
  EXPECT_TRUE(surface.arcs.empty());
}

}  // namespace
}  // namespace kalvory
