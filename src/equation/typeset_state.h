// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kalvory {

// The token store holds tokens 1..kTokenCapacity (slot 0 exists and stays
// unused). ParseEquation keeps at most this many tokens: from the
// kTokenCapacity-th space on, the rest of the markup is dropped, so the store
// and TokenCount never overflow. The equations the window builds use a few
// dozen tokens.
inline constexpr int kTokenCapacity = 1000;

// Progress of a "sub", "sup", "ssub" or "ssup" script.
enum class ScriptState : int16_t {
  Idle = 0,     // no script
  Keyword = 1,  // on the script keyword itself
  Script = 2,   // while the scripted (next) token is handled
};

// The typesetter's state for the whole run. It starts zero-filled; the
// window keeps one instance and hands it to ParseEquation and DrawEquation.
// Flags are 0/1 values, held as bool. Positions are twips taken from the pen
// rounded to the nearest integer, halves to even (see RoundTwips).
//
// ParseEquation resets the tokens, MaxX, the script states and the flags
// Consumed, Hidden, InComment, HasOver, AfterOver, UpperHasFraction,
// LowerHasFraction, LowerFractionSeen, Lower2FractionSeen and
// LowerFractionClosed. Everything else (EqualsX, the fraction starts, the
// saved pens and the spacing flags) carries over into the next drawing.
struct TypesetState {
  std::array<std::string, kTokenCapacity + 1> Tokens{};  // 1..TokenCount
  int16_t TokenCount = 0;
  int32_t TokenIndex = 0;  // the token being drawn

  bool Consumed = false;   // the current token was a command and is not printed
  bool Hidden = false;     // inside "@" ... "@"
  bool InComment = false;  // inside "cmmt" ... "cmmt"

  ScriptState SubState = ScriptState::Idle;
  ScriptState SupState = ScriptState::Idle;
  ScriptState SSubState = ScriptState::Idle;
  ScriptState SSupState = ScriptState::Idle;

  bool HasOver = false;              // an "over" stands in the equation
  bool AfterOver = false;            // the drawing has passed the "over"
  bool UpperHasFraction = false;     // "inv"/"inv2" before the first "over" (or with none)
  bool LowerHasFraction = false;     // "inv"/"inv2" after an "over"
  bool LowerFractionSeen = false;    // drawing met "inv" or "sinv" after the "over"
  bool Lower2FractionSeen = false;   // drawing met "inv2" or "sinv2" after the "over"
  bool LowerFractionClosed = false;  // drawing met "einv" or "einv2" after the "over"

  int32_t MaxX = 0;         // largest pen x after a printed token
  int32_t EqualsX = 0;      // pen x where the last "=" began
  int32_t FracStartX = 0;   // start of the first-level fraction bar
  int32_t Frac2StartX = 0;  // start of the second-level fraction bar
  int32_t SavedX = 0;       // pen saved by a first-level root, a glyph or a comment
  int32_t SavedY = 0;
  int32_t Saved2X = 0;  // pen saved by a second-level root
  int32_t Saved2Y = 0;

  bool PlusMinusPending = false;  // the current token is "±": pull back after printing
  bool PrevWasSign = false;       // the last printed token was "+" or "-"
  bool SymbolShift = false;       // a symbol character moved the pen; the next text pulls back
  bool LastWasScript = false;     // the last printed token was a "sub" or "sup" script
};

}  // namespace kalvory
