// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/case_name.h"
#include "equation/pen.h"
#include "equation/typesetter_fixture.h"

namespace kalvory {
namespace {

using testing::DrawCase;
using testing::PrintTo;
using testing::TypesetterTest;
using Strings = std::vector<std::string>;

class DrawEquationCase : public TypesetterTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawEquationCase, DrawsAsLaidOut) {
  const DrawCase& c = GetParam();
  Draw(c.markup);
  EXPECT_EQ(Texts(), c.texts);
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(Arcs(), c.arcs);
  // DrawEquation calls Clear once before it lays anything out, so the surface should record
  // exactly one clear per drawing.
  EXPECT_EQ(surface.clears, 1);
  // PrintToken switches back to the text font after every token it prints, so a drawing that ends
  // on a Greek letter still leaves the text font selected.
  EXPECT_EQ(surface.FontName(), kTextFont);
}

// Texts read `x,y "printed"` (font and size added where they are not the
// text font at the surface's own size); lines read `x1,y1 x2,y2`. Every
// character is 100 twips wide.
INSTANTIATE_TEST_SUITE_P(
    Layout, DrawEquationCase,
    ::testing::Values(
        DrawCase{"equals_then_empty_token",
                 "y = ",
                 {R"(190,390 " y")", R"(390,390 " =")", R"(590,370 " ")"}},
        DrawCase{"default_model",
                 "y = sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)",
                 {R"~(190,350 " y")~", R"~(390,350 " =")~", R"~(590,220 " (I(R")~",
                  R"~(1090,220 " min)")~", R"~(1515,220 " -")~", R"~(1640,220 " I(R")~",
                  R"~(2040,220 " max))")~", R"~(590,520 " 1+Exp((X-pH0)/dpH)")~",
                  R"~(2640,370 " +")~", R"~(2765,370 " I(R")~", R"~(3165,370 " max)")~"},
                 {"740,490 2490,490"}},
        DrawCase{"stacked_fraction",
                 "y = a over b",
                 {R"(190,550 " y")", R"(390,550 " =")", R"(590,370 " a")", R"(690,710 " b")"},
                 {"840,710 890,710"}},
        DrawCase{"stacked_fraction_with_fractions_above_and_below",
                 "y = sinv num inv den einv over sinv up inv low einv",
                 {R"(190,780 " y")", R"(390,780 " =")", R"(590,220 " num")", R"(590,520 " den")",
                  R"(690,1060 " up")", R"(690,1360 " low")"},
                 {"740,490 990,490", "840,1330 1090,1330", "840,910 1090,910"}},
        DrawCase{"second_fraction_below_the_bar_returns_to_the_line",
                 "y = a over sinv b inv c einv + sinv d inv e einv",
                 {R"(190,800 " y")", R"(390,800 " =")", R"(590,370 " a")", R"(690,860 " b")",
                  R"(690,1160 " c")", R"(1040,1010 " +")", R"(1165,860 " d")", R"(1165,1160 " e")"},
                 {"840,1130 890,1130", "1315,1130 1365,1130", "840,760 1365,760"}},
        DrawCase{"fraction_inside_a_fraction",
                 "y = sinv 1 inv 1 + sinv2 a inv2 b einv2 einv",
                 {R"(190,350 " y")", R"(390,350 " =")", R"(590,220 " 1")", R"(590,520 " 1")",
                  R"(790,520 " +")", R"(915,370 " a")", R"(915,670 " b")"},
                 {"1065,640 1115,640", "740,490 1265,490"}},
        DrawCase{"numerator_ending_in_a_script_lowers_the_denominator",
                 "sinv x sup 2 inv y einv z",
                 {R"(190,200 " x")", R"(320,150 " 2" 8pt)", R"(190,556 " y" 10pt)",
                  R"(540,406 " z" 10pt)"},
                 {"340,526 390,526"}},
        DrawCase{"einv_without_sinv_uses_the_last_start",
                 "a einv b",
                 {R"(190,390 " a")", R"(540,240 " b")"},
                 {"0,360 390,360"}},
        DrawCase{"superscript",
                 "x sup 2 + 1",
                 {R"(190,390 " x")", R"(320,340 " 2" 8pt)", R"(395,390 " +" 10pt)",
                  R"(520,390 " 1" 10pt)"}},
        DrawCase{"minus_after_a_subscript_moves_right",
                 "x sub i - 1",
                 {R"(190,390 " x")", R"(320,490 " i" 8pt)", R"(470,390 " -" 10pt)",
                  R"(595,390 " 1" 10pt)"}},
        DrawCase{"far_scripts_without_pull_back",
                 "e ssup x + ssub y z",
                 {R"(190,390 " e")", R"(140,160 " x" 8pt)", R"(340,390 " +" 10pt)",
                  R"(165,790 " y" 8pt)", R"(365,390 " z" 10pt)"}},
        DrawCase{"keywords_are_case_sensitive_whole_tokens",
                 "Sup SUP xsup2 Over",
                 {R"(190,390 " Sup")", R"(590,390 " SUP")", R"(990,390 " xsup2")",
                  R"(1590,390 " Over")"}},
        DrawCase{"hidden_section", "@ a b @ c", {R"(190,390 " c")"}},
        DrawCase{"comment_on_its_own_line",
                 "cmmt note cmmt x",
                 {R"(150,1500 " note")", R"(190,390 " x")"}},
        DrawCase{
            "comment_takes_line_moves_and_prints_other_commands",
            "cmmt a crlf nospc tab5 b cmmt c",
            {R"(150,1500 " a")", R"(150,1780 " nospc")", R"(1500,1780 " b")", R"(190,390 " c")"}},
        DrawCase{"hidden_equals_still_sets_the_line",
                 "a @ = @ b",
                 {R"(190,390 " a")", R"(390,370 " b")"}},
        DrawCase{"equals_in_a_comment_leaves_the_line",
                 "a cmmt = cmmt b",
                 {R"(190,390 " a")", R"(150,1500 " =")", R"(390,390 " b")"}},
        DrawCase{"plus_minus_is_text_and_pulls_back",
                 "a +/- b",
                 {R"(190,390 " a")", "390,390 \" \xB1\"", R"(440,390 " b")"}},
        DrawCase{
            "plus_minus_in_a_comment_stays_as_written", "cmmt +/- cmmt", {R"(150,1500 " +/-")"}},
        DrawCase{"greek_letters_and_text",
                 "alpha Alpha ALPHA",
                 {R"(115,390 " a" Symbol)", R"(165,390 " Alpha")", R"(690,390 " A" Symbol)"}},
        DrawCase{"times_prints_two_spaces",
                 "a times b",
                 {R"(190,390 " a")", "315,390 \"  \xB4\" Symbol", R"(465,390 " b")"}},
        DrawCase{"symbol_after_a_sign",
                 "a + beta",
                 {R"(190,390 " a")", R"(390,390 " +")", R"(665,390 " b" Symbol)"}},
        DrawCase{"symbol_as_script_keeps_its_shift_past_the_next_token",
                 "x sup alpha y z",
                 {R"(190,390 " x")", R"(245,340 " a" Symbol 8pt)", R"(320,390 " y" 10pt)",
                  R"(370,390 " z" 10pt)"}},
        DrawCase{"symbol_after_a_script",
                 "x sup 2 alpha",
                 {R"(190,390 " x")", R"(320,340 " 2" 8pt)", R"(470,390 " a" Symbol 10pt)"}},
        DrawCase{"semieql_opens_no_hidden_section",
                 "a semieql b",
                 {R"(190,390 " a")", R"(315,390 " @" Symbol)", R"(365,390 " b")"}},
        DrawCase{"degree_sign",
                 "20 deg C",
                 {R"(190,390 " 20")", "365,390 \" \xB0\" Symbol", R"(415,390 " C")"}}),
    testing::CaseName());

// Each case puts one command between "a" and "b"; the expected position is the pen after " a"
// (390, 390) moved by that command's table entry.
struct MoveCase {
  const char* name;
  const char* command;
  float x, y;  // where the token after the command is printed
};

class PenMoveCommand : public TypesetterTest, public ::testing::WithParamInterface<MoveCase> {};

// "a" ends at (390, 390); the command moves the pen from there.
TEST_P(PenMoveCommand, MovesThePenOnly) {
  const MoveCase& c = GetParam();
  // For example, "tab5" adds 750 to x, giving 1140. "crlf" sets x to 150 and adds 280 to y, giving
  // (150, 670). Because "a" is printed, "b" is printed and the command itself is consumed, exactly
  // two texts come out.
  Draw(std::string("a ") + c.command + " b");
  EXPECT_EQ(Texts(),
            (Strings{R"(190,390 " a")", testing::Num(c.x) + "," + testing::Num(c.y) + R"( " b")"}));
  // None of the spacing commands strokes anything, so any line here would come from somewhere
  // other than the move tables.
  EXPECT_TRUE(Lines().empty());
}

// Further worked values: "stbkspc" moves -37, so 390 becomes 353. "upaline" moves y by -300,
// giving 90. "bkspc" and "upspc" both move 450 and land on -60, since negative pen positions are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Spacing, PenMoveCommand,
    ::testing::Values(
        MoveCase{"crlf", "crlf", 150, 670}, MoveCase{"upaline", "upaline", 150, 90},
        MoveCase{"tab5", "tab5", 1140, 390}, MoveCase{"tab10", "tab10", 1890, 390},
        MoveCase{"tab20", "tab20", 3390, 390}, MoveCase{"nospc", "nospc", 240, 390},
        MoveCase{"qspc", "qspc", 465, 390}, MoveCase{"ebkspc", "ebkspc", 315, 390},
        MoveCase{"qbkspc", "qbkspc", 240, 390}, MoveCase{"hbkspc", "hbkspc", 90, 390},
        MoveCase{"bkspc", "bkspc", -60, 390}, MoveCase{"stbkspc", "stbkspc", 353, 390},
        MoveCase{"back10", "back10", -1860, 390}, MoveCase{"back20", "back20", -4110, 390},
        MoveCase{"dnspc", "dnspc", 390, 840}, MoveCase{"upspc", "upspc", 390, -60},
        MoveCase{"dnhspc", "dnhspc", 390, 615}, MoveCase{"uphspc", "uphspc", 390, 165},
        MoveCase{"dnqspc", "dnqspc", 390, 502}, MoveCase{"upqspc", "upqspc", 390, 278},
        MoveCase{"dnespc", "dnespc", 390, 446}, MoveCase{"upespc", "upespc", 390, 334},
        MoveCase{"dnstspc", "dnstspc", 390, 418}, MoveCase{"upstspc", "upstspc", 390, 362},
        MoveCase{"dntsspc", "dntsspc", 390, 404}, MoveCase{"uptsspc", "uptsspc", 390, 376}),
    testing::CaseName());

// Each case gives a markup and the y that FirstLineY should choose for its first printed token,
// based on the flags PreScan sets.
struct FirstLineCase {
  const char* name;
  const char* markup;
  float y;  // of the first token
};

class FirstLine : public TypesetterTest, public ::testing::WithParamInterface<FirstLineCase> {};

TEST_P(FirstLine, MakesRoomForFractions) {
  Draw(GetParam().markup);
  ASSERT_FALSE(surface.texts.empty());
  // SetPenY changes only y, so the first token keeps the start x of 190 whatever line is chosen.
  EXPECT_EQ(surface.texts[0].x, 190.0F);
  EXPECT_EQ(surface.texts[0].y, GetParam().y);
}

// For example, "y = a over sinv b inv c einv" sets HasOver, then sees "inv" after "over" and sets
// LowerHasFraction with no upper fraction, so the first line is 800. Keywords inside "@" or "cmmt"
// sections are skipped by PreScan, which keeps the last two cases at 390.
INSTANTIATE_TEST_SUITE_P(
    PreScan, FirstLine,
    ::testing::Values(FirstLineCase{"plain", "y = a", 390},
                      FirstLineCase{"fraction", "y = sinv a inv b einv", 350},
                      FirstLineCase{"second_level_fraction", "y = sinv2 a inv2 b einv2", 350},
                      FirstLineCase{"stacked", "y = a over b", 550},
                      FirstLineCase{"stacked_over_fraction", "y = a over sinv b inv c einv", 800},
                      FirstLineCase{"fraction_over_stacked", "y = sinv a inv b einv over c", 500},
                      FirstLineCase{"fractions_on_both_sides",
                                    "y = sinv a inv b einv over sinv c inv d einv", 780},
                      FirstLineCase{"hidden_keywords_do_not_count", "y = a @ over inv @", 390},
                      FirstLineCase{"commented_keywords_do_not_count", "y = a cmmt inv over cmmt",
                                    390}),
    testing::CaseName());

TEST_F(TypesetterTest, RecordsWhereEqualsBeganAndTheWidestPoint) {
  // " y" is 200 twips wide from x 190, so "=" begins at 390, which becomes EqualsX. "sinv" opens
  // at 590 + 150 = 740. The last text, " max)", starts at 3165 and is 500 wide, so MaxX and the
  // pen both end at 3665.
  Draw("y = sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)");
  EXPECT_EQ(state.EqualsX, 390);
  EXPECT_EQ(state.FracStartX, 740);
  EXPECT_EQ(state.MaxX, 3665);
  EXPECT_EQ(surface.PenX(), 3665.0F);
  // The final y comes from the line that the loop in DrawEquation sets after "=".
  EXPECT_EQ(surface.PenY(), 370.0F);
  EXPECT_EQ(surface.FontSize(), kInitialSize);  // no script ended
}

TEST_F(TypesetterTest, EqualsInsideACommentSetsNoEqualsX) {
  // DrawToken returns before it reaches the "=" check while InComment is set, so the preset 777
  // must survive.
  state.EqualsX = 777;
  Draw("a cmmt = cmmt b");
  EXPECT_EQ(state.EqualsX, 777);
}

// The spacing flags, the font size, EqualsX and the saved positions carry
// over from one drawing into the next.
TEST_F(TypesetterTest, SymbolAtTheEndPullsBackTheNextDrawing) {
  // "alpha" follows "=", not a sign, so it moves 75 left, from 590 to 515, and sets SymbolShift.
  // The next drawing's first text token takes back 150: 190 - 150 = 40. That clears the shift.
  Draw("a = alpha");
  EXPECT_EQ(Texts(), (Strings{R"(190,390 " a")", R"(390,390 " =")", R"(515,370 " a" Symbol)"}));
  Draw("y");
  EXPECT_EQ(Texts(), (Strings{R"(40,390 " y")"}));
  EXPECT_FALSE(state.SymbolShift);
}

TEST_F(TypesetterTest, SignAtTheEndMovesTheNextSymbol) {
  // The "+" that ends this drawing leaves PrevWasSign set, so the next drawing's symbol moves 150
  // right instead of 75 left: 190 + 150 = 340.
  Draw("a +");
  Draw("alpha");
  EXPECT_EQ(Texts(), (Strings{R"(340,390 " a" Symbol)"}));
}

TEST_F(TypesetterTest, ScriptAtTheEndKeepsSizeAndSpacingForTheNextDrawing) {
  // The drawing ends on the scripted "2", so no later token ends the script. The size stays 8 and
  // LastWasScript stays set.
  Draw("x sup 2");
  EXPECT_EQ(surface.FontSize(), 8.0F);
  EXPECT_TRUE(state.LastWasScript);
  // With LastWasScript set, "-" moves 75 right to 265. Its 200-twip print plus the sign's
  // pull-back of 75 puts "a" at 390. Both are still at 8pt from the previous drawing.
  Draw("- a sub i b");
  EXPECT_EQ(Texts(), (Strings{R"(265,390 " -" 8pt)", R"(390,390 " a" 8pt)", R"(520,490 " i" 8pt)",
                              R"(595,390 " b" 10pt)"}));
}

TEST_F(TypesetterTest, OverWithoutEqualsUsesTheLastEqualsX) {
  // Only the first drawing sets EqualsX, to 390. The second drawing has no "=", so StartLowerPart
  // uses that 390 for the lower line: x 690, y 710.
  Draw("y = a");
  Draw("c over d");
  EXPECT_EQ(Texts(), (Strings{R"(190,550 " c")", R"(690,710 " d")"}));
  // The bar runs from EqualsX + 450 = 840 to MaxX, which is " d" ending at 690 + 200 = 890. It has
  // no raise, because there is no fraction above or below.
  EXPECT_EQ(Lines(), (Strings{"840,710 890,710"}));
}

TEST_F(TypesetterTest, DrawsAFullTokenStore) {
  // The markup runs past kTokenCapacity. DrawEquation clamps the count it loops over, so "z" is
  // never printed, and the index stops one past the capacity.
  std::string markup = "a";
  for (int i = 2; i <= kTokenCapacity + 5; ++i) markup += " nospc";
  Draw(markup + " z");
  EXPECT_EQ(Texts(), (Strings{R"(190,390 " a")"}));
  EXPECT_EQ(state.TokenIndex, kTokenCapacity + 1);
}

// A surface whose characters are 62.5 twips wide, so that the pen falls on
// half twips.
class HalfTwipSurface : public testing::RecordingSurface {
 public:
  using RecordingSurface::RecordingSurface;

 protected:
  // " ab" is 3 characters, or 187.5 twips, so from 190 it ends on the half twip 377.5.
  float TextWidth(std::string_view text) const override {
    return 62.5F * static_cast<float>(text.size());
  }
};

// Saved positions round halves to even; what is drawn relative to the pen
// keeps the fraction.
TEST(HalfTwipPen, SavedPositionsRoundHalvesToEven) {
  auto state = std::make_unique<TypesetState>();
  HalfTwipSurface surface(4335, 2415);
  surface.SetFontName(kTextFont);
  // FracStartX rounds 377.5 + 150 = 527.5 to the even 528. The numerator then starts at 528 - 150
  // = 378.
  ParseEquation(*state, "ab sinv c inv d einv");  // " ab" ends at 377.5
  DrawEquation(*state, surface);
  EXPECT_EQ(state->FracStartX, 528);  // 527.5
  ASSERT_EQ(surface.texts.size(), 3U);
  EXPECT_EQ(surface.texts[1].x, 378.0F);
  EXPECT_EQ(surface.texts[1].y, 200.0F);
  EXPECT_EQ(surface.texts[2].x, 378.0F);
  EXPECT_EQ(surface.texts[2].y, 500.0F);
  // The bar starts at the rounded FracStartX of 528 and ends at the rounded pen after " d" (378 +
  // 125 = 503). Its y is the denominator's 500 less 30.
  EXPECT_EQ(testing::LinesOf(surface), (Strings{"528,470 503,470"}));

  // The saved x of 377.5 rounds to 378, while the arc centres, which are placed relative to the
  // pen, keep the half twip.
  ParseEquation(*state, "ab int");
  DrawEquation(*state, surface);
  EXPECT_EQ(state->SavedX, 378);
  EXPECT_EQ(testing::ArcsOf(surface),
            (Strings{"c 677.5,390 r50 0..3.454", "c 577.5,690 r50 3.14..6.2486"}));
  EXPECT_EQ(testing::LinesOf(surface), (Strings{"628,390 628,700"}));
  EXPECT_EQ(surface.PenX(), 678.0F);
}

TEST(RoundTwips, HalvesToEvenAndSaturates) {
  // Exact halves go to the even neighbour, and 527.49 rounds down. Values beyond the int32 range
  // clamp to its limits, and NaN gives 0.
  EXPECT_EQ(RoundTwips(377.5), 378);
  EXPECT_EQ(RoundTwips(376.5), 376);
  EXPECT_EQ(RoundTwips(-2.5), -2);
  EXPECT_EQ(RoundTwips(527.49), 527);
  EXPECT_EQ(RoundTwips(6.0e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundTwips(-6.0e9), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundTwips(std::nan("")), 0);
}

// A surface whose text is wider than any int32 position.
class VastTextSurface : public testing::RecordingSurface {
 public:
  using RecordingSurface::RecordingSurface;

 protected:
  float TextWidth(std::string_view text) const override {
    // A single character at 3e9 twips already exceeds the int32 maximum, so every position saved
    // after the first print saturates.
    return 3.0e9F * static_cast<float>(text.size());
  }
};

// Positions saved from a pen that has run past the int32 range saturate; the
// surface refuses the lines out there, and the layout still moves the pen.
TEST(WildPen, SavedPositionsSaturate) {
  auto state = std::make_unique<TypesetState>();
  VastTextSurface surface(4335, 2415);
  surface.SetFontName(kTextFont);
  ParseEquation(*state, "a sqr b esqr = c");
  DrawEquation(*state, surface);
  // SavedX, EqualsX and MaxX are all stored through RoundTwips, so each clamps to the int32
  // maximum instead of wrapping.
  EXPECT_EQ(state->SavedX, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(state->EqualsX, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(state->MaxX, std::numeric_limits<int32_t>::max());
  EXPECT_TRUE(surface.lines.empty());
  // The texts are "a", "b", "=" and "c": the commands themselves print nothing, and the unbounded
  // width does not stop printing.
  EXPECT_EQ(surface.texts.size(), 4U);
  // The loop's line for after "=" still sets y to 370, because y never left the int32 range.
  EXPECT_EQ(surface.PenY(), 370.0F);
}

}  // namespace
}  // namespace kalvory
