// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/draw_token.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "equation/glyphs.h"
#include "equation/pen.h"
#include "equation/symbol_map.h"

namespace kalvory {
namespace {

// Script sizes in points; the typesetter sets no other size.
constexpr float kScriptSize = 8.0F;
constexpr float kLineSize = 10.0F;

// The Windows-1252 plus-minus sign that "+/-" prints.
constexpr std::string_view kPlusMinus = "\xB1";

// A command that only moves the pen: by (dx, dy), or to an absolute x.
struct PenMove {
  std::string_view keyword;
  double dx;
  double dy;
  std::optional<double> toX = std::nullopt;
};

// New lines and tabs; these act inside comments too.
constexpr std::array kLineMoves = {
    PenMove{"crlf", 0, 280, 150}, PenMove{"upaline", 0, -300, 150}, PenMove{"tab5", 750, 0},
    PenMove{"tab10", 1500, 0},    PenMove{"tab20", 3000, 0},
};

// Spacing taken after a script has ended.
constexpr std::array kSpacingMoves = {
    PenMove{"nospc", -150, 0},  PenMove{"dnspc", 0, 450},   PenMove{"upspc", 0, -450},
    PenMove{"dnhspc", 0, 225},  PenMove{"uphspc", 0, -225}, PenMove{"dnqspc", 0, 112},
    PenMove{"upqspc", 0, -112}, PenMove{"dnespc", 0, 56},   PenMove{"upespc", 0, -56},
    PenMove{"dnstspc", 0, 28},  PenMove{"upstspc", 0, -28}, PenMove{"dntsspc", 0, 14},
    PenMove{"uptsspc", 0, -14},
};

// Back-spacing, taken after the roots and glyphs.
constexpr std::array kBackSpacingMoves = {
    PenMove{"back10", -2250, 0}, PenMove{"back20", -4500, 0}, PenMove{"bkspc", -450, 0},
    PenMove{"hbkspc", -300, 0},  PenMove{"qbkspc", -150, 0},  PenMove{"ebkspc", -75, 0},
    PenMove{"stbkspc", -37, 0},  PenMove{"qspc", 75, 0},
};

template <size_t N>
bool ApplyPenMove(const std::array<PenMove, N>& moves, std::string_view token, Surface& surface) {
  for (const PenMove& move : moves) {
    if (move.keyword != token) continue;
    if (move.dy != 0) MovePenY(surface, move.dy);
    if (move.toX) {
      surface.SetPenX(*move.toX);
    } else if (move.dx != 0) {
      MovePenX(surface, move.dx);
    }
    return true;
  }
  return false;
}

// A script keyword: its state, where it sets the scripted token relative to
// the pen (the line returns by -dy when the script ends).
struct Script {
  std::string_view keyword;
  ScriptState TypesetState::*state;
  double dx;
  double dy;
};

// In the order in which ending scripts are handled.
constexpr std::array kScripts = {
    Script{"sub", &TypesetState::SubState, -70, 100},
    Script{"sup", &TypesetState::SupState, -70, -50},
    Script{"ssub", &TypesetState::SSubState, -300, 400},
    Script{"ssup", &TypesetState::SSupState, -250, -230},
};

// A script ends at the token after the scripted one, before that token's own
// handling: the pen returns to the line and the size to 10 points. A script
// whose keyword was the previous token moves on to its scripted token.
void AdvanceScripts(TypesetState& state, Surface& surface) {
  for (const Script& script : kScripts) {
    if (state.*script.state != ScriptState::Script) continue;
    state.*script.state = ScriptState::Idle;
    MovePenY(surface, -script.dy);
    surface.SetFontSize(kLineSize);
  }
  for (const Script& script : kScripts) {
    if (state.*script.state == ScriptState::Keyword) state.*script.state = ScriptState::Script;
  }
}

bool StartScript(TypesetState& state, Surface& surface, std::string_view token) {
  for (const Script& script : kScripts) {
    if (script.keyword != token) continue;
    state.*script.state = ScriptState::Keyword;
    MovePenY(surface, script.dy);
    MovePenX(surface, script.dx);
    surface.SetFontSize(kScriptSize);
    return true;
  }
  return false;
}

// One of the two fraction levels; both share LowerFractionClosed.
struct FractionLevel {
  std::string_view open;
  std::string_view divide;
  std::string_view close;
  int32_t TypesetState::*startX;
  bool TypesetState::*lowerSeen;
};

constexpr std::array kFractionLevels = {
    FractionLevel{"sinv", "inv", "einv", &TypesetState::FracStartX,
                  &TypesetState::LowerFractionSeen},
    FractionLevel{"sinv2", "inv2", "einv2", &TypesetState::Frac2StartX,
                  &TypesetState::Lower2FractionSeen},
};

// The numerator goes 150 above the line. After an "over", the first fraction
// met pushes its numerator 150 down instead, and one after a closed fraction
// sits 150 above again.
void OpenFraction(TypesetState& state, Surface& surface, const FractionLevel& level) {
  state.*level.startX = RoundTwips(static_cast<double>(surface.PenX()) + 150);
  surface.SetPenX(static_cast<double>(state.*level.startX) - 150);
  if (state.*level.lowerSeen) {
    MovePenY(surface, 150);
    if (state.LowerFractionClosed) MovePenY(surface, -300);
  } else {
    MovePenY(surface, -150);
  }
}

// The denominator starts under the numerator, 300 below it (356 below a
// numerator that ended with a script).
void DivideFraction(const TypesetState& state, Surface& surface, const FractionLevel& level) {
  surface.SetPenX(static_cast<double>(state.*level.startX) - 150);
  MovePenY(surface, state.LastWasScript ? 356 : 300);
}

// The bar runs 30 above the denominator's text from the fraction's start to
// the pen; the pen ends 150 above the denominator's line, 150 right of the
// bar.
void CloseFraction(TypesetState& state, Surface& surface, const FractionLevel& level) {
  const double barY = static_cast<double>(surface.PenY()) - 30;
  StrokeLine(surface, state.*level.startX, barY, RoundTwips(surface.PenX()), barY);
  MovePenX(surface, 150);
  MovePenY(surface, -120);
  if (state.AfterOver) state.LowerFractionClosed = true;
}

// The stacked fraction: the tokens after "over" start on a lower line, 300
// right of where "=" began.
void StartLowerPart(TypesetState& state, Surface& surface) {
  state.HasOver = true;
  state.AfterOver = true;
  surface.SetPenX(static_cast<double>(state.EqualsX) + 300);
  surface.SetPenY(state.UpperHasFraction ? 910 : 710);
}

bool HandleFraction(TypesetState& state, Surface& surface, std::string_view token) {
  if (token == "over") {
    StartLowerPart(state, surface);
    return true;
  }
  for (const FractionLevel& level : kFractionLevels) {
    if (token == level.open) {
      if (state.AfterOver) state.*level.lowerSeen = true;
      OpenFraction(state, surface, level);
      return true;
    }
    if (token == level.divide) {
      if (state.AfterOver) state.*level.lowerSeen = true;
      DivideFraction(state, surface, level);
      return true;
    }
    if (token == level.close) {
      CloseFraction(state, surface, level);
      return true;
    }
  }
  return false;
}

// "cmmt" opens a comment on its own line at (150, 1500), saving the pen in
// the first pair, or closes it, returning the pen there.
void ToggleComment(TypesetState& state, Surface& surface) {
  if (state.InComment) {
    state.InComment = false;
    surface.SetPen(state.SavedX, state.SavedY);
  } else {
    state.InComment = true;
    state.SavedX = RoundTwips(surface.PenX());
    state.SavedY = RoundTwips(surface.PenY());
    surface.SetPen(150, 1500);
  }
}

}  // namespace

void DrawToken(TypesetState& state, Surface& surface) {
  std::string& token = state.Tokens.at(static_cast<size_t>(state.TokenIndex));
  state.Consumed = false;

  if (token == "@") {
    state.Consumed = true;
    state.Hidden = !state.Hidden;
  }
  if (state.Hidden) return;

  if (token == "cmmt") {
    state.Consumed = true;
    ToggleComment(state, surface);
  }
  if (ApplyPenMove(kLineMoves, token, surface)) state.Consumed = true;
  if (state.InComment) return;

  AdvanceScripts(state, surface);
  if (ApplyPenMove(kSpacingMoves, token, surface)) state.Consumed = true;
  if (HandleFraction(state, surface, token)) state.Consumed = true;
  if (token == "=") state.EqualsX = RoundTwips(surface.PenX());  // "=" itself is printed
  if (DrawGlyph(state, surface, token)) state.Consumed = true;
  if (ApplyPenMove(kBackSpacingMoves, token, surface)) state.Consumed = true;
  if (StartScript(state, surface, token)) state.Consumed = true;
  if (token == "+/-") {
    state.PlusMinusPending = true;
    token = kPlusMinus;
  }
  MapSymbol(state, surface);
}

void PrintToken(TypesetState& state, Surface& surface) {
  const std::string& token = state.Tokens.at(static_cast<size_t>(state.TokenIndex));
  const bool symbol = surface.FontName() == kSymbolFont;
  const bool sign = token == "+" || token == "-";

  // A symbol character stands 150 right after a sign, otherwise 75 left, and
  // 150 right after a script; the next text token takes the shift back.
  if (symbol && state.PrevWasSign) MovePenX(surface, 150);
  if (symbol && !state.PrevWasSign) {
    MovePenX(surface, -75);
    state.SymbolShift = true;
  }
  if (symbol && state.LastWasScript) {
    MovePenX(surface, 150);
    state.SymbolShift = true;
  }
  if (surface.FontName() == kTextFont && !state.LastWasScript && state.SymbolShift) {
    MovePenX(surface, -150);
    state.SymbolShift = false;
  }
  // "+" is printed where the pen stands; "-" 75 further left, or 75 further
  // right after a script.
  if (token == "+" || (token == "-" && state.LastWasScript)) MovePenX(surface, 75);
  if (token == "+" || (token == "-" && surface.FontName() == kTextFont && !state.LastWasScript &&
                       !state.SymbolShift)) {
    MovePenX(surface, -75);
  }

  surface.Print(" " + token);

  // Only "sub" and "sup" scripts pull the pen back after them.
  if (state.SubState != ScriptState::Idle || state.SupState != ScriptState::Idle) {
    MovePenX(surface, -125);
    state.LastWasScript = true;
  } else {
    state.LastWasScript = false;
  }
  // A sign pulls the next token 75 closer.
  state.PrevWasSign = sign;
  if (sign) MovePenX(surface, -75);

  surface.SetFontName(kTextFont);
  if (static_cast<double>(state.MaxX) < static_cast<double>(surface.PenX())) {
    state.MaxX = RoundTwips(surface.PenX());
  }
}

}  // namespace kalvory
