// SPDX-License-Identifier: GPL-3.0-or-later
// The equation markup through the typesetter, drawn on a recording surface
// with fixed text metrics. Properties:
// - the tokens are the markup split at its spaces, up to the store's capacity;
// - a drawing clears the surface once, uses only the text and symbol fonts
//   at the surface's own size, 8 or 10 points, and every coordinate is finite;
// - drawing is deterministic: the same markup on a fresh state draws the same.
// A redrawing with the state carried over, as the window keeps it, must keep
// the properties above, but need not repeat the drawing: the fraction starts
// carry over on purpose, so a markup that closes a fraction it never opened
// ("a einv b") draws its bar from where the last drawing left off.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/surface.h"
#include "base/testing/recording_surface.h"
#include "equation/typeset_state.h"
#include "equation/typesetter.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;
using testing::RecordingSurface;

constexpr float kInitialSize = 12.0F;  // a size the typesetter never sets itself

void CheckTokens(const TypesetState& state, std::string_view markup) {
  Require(state.TokenCount >= 1 && state.TokenCount <= kTokenCapacity,
          "the token count is within the store");
  std::string joined;
  for (int i = 1; i <= state.TokenCount; ++i) {
    if (i > 1) joined += ' ';
    joined += state.Tokens[static_cast<size_t>(i)];
  }
  if (state.TokenCount < kTokenCapacity) {
    Require(joined == markup, "the tokens joined by spaces give the markup");
  } else {
    Require(markup.starts_with(joined), "a full store holds the start of the markup");
  }
}

void Append(std::string& out, float value) {
  Require(std::isfinite(value), "every coordinate drawn is finite");
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, " %a", static_cast<double>(value));
  out += buffer;
}

// Everything the surface recorded, exactly.
std::string Recording(const RecordingSurface& surface) {
  std::string out = "clears " + std::to_string(surface.clears);
  for (const auto& t : surface.texts) {
    Require(t.font == kTextFont || t.font == kSymbolFont, "text uses the text or symbol font");
    Require(t.size == kInitialSize || t.size == 8.0F || t.size == 10.0F,
            "text is at the surface's size, 8 or 10 points");
    out += "\ntext";
    Append(out, t.x);
    Append(out, t.y);
    out += " " + t.font + " " + std::to_string(t.size) + " [" + t.text + "]";
  }
  for (const auto& l : surface.lines) {
    out += "\nline";
    for (const float v : {l.x1, l.y1, l.x2, l.y2}) Append(out, v);
    out += " " + std::to_string(l.width);
  }
  for (const auto& a : surface.arcs) {
    out += "\narc";
    for (const float v : {a.cx, a.cy, a.radius}) Append(out, v);
    if (a.start) out += " " + std::to_string(*a.start) + ".." + std::to_string(a.end.value_or(0));
  }
  for (const auto& d : surface.dots) {
    out += "\ndot";
    Append(out, d.x);
    Append(out, d.y);
  }
  return out;
}

// Parses and draws the markup with the state given, on a new surface set up
// as the window sets up its equation area.
std::string Draw(TypesetState& state, std::string_view markup) {
  RecordingSurface surface{4335, 2415};
  surface.SetFontName(kTextFont);
  surface.SetFontSize(kInitialSize);
  ParseEquation(state, markup);
  CheckTokens(state, markup);
  DrawEquation(state, surface);
  Require(surface.clears == 1, "a drawing clears the surface once");
  return Recording(surface);
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kalvory::fuzz::Require;
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const auto first = std::make_unique<kalvory::TypesetState>();
  const auto fresh = std::make_unique<kalvory::TypesetState>();
  const std::string drawing = kalvory::Draw(*first, markup);
  Require(kalvory::Draw(*fresh, markup) == drawing, "drawing from a fresh state is deterministic");
  kalvory::Draw(*first, markup);
  return 0;
}
