// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffers/buffer_catalogue.h"

#include <array>
#include <cmath>

#include "base/numbers.h"
#include "base/text.h"
#include "buffers/buffer_equations.h"

namespace kalvory {
namespace {

// Text only: it describes the table source, and LookUpBufferPh never reads it; the value comes
// from InterpolatePrimaryTable.
constexpr std::string_view kTableMethod =
    "the tabulated values (0-50 \u00B0C) with the cubic through the four nearest tabulated "
    "temperatures between them";
constexpr std::string_view kTableCitation =
    "NBS/NIST primary standards, conventional pH(S) values, as recommended by IUPAC 2002 "
    "(Buck et al., Pure Appl. Chem. 74 (2002) 2169)";

// The words for the numbers kPrimaryU and kPrimaryUOutside; the 5-50 °C split is the same one
// LookUpBufferPh applies.
constexpr std::string_view kPrimaryUText = "u 0.0025 at 5-50 \u00B0C, 0.004 outside";

// The default (first) source of all four primary standards, so each reports the key "table" and
// the range 0-50 °C.
constexpr BufferSource kTable = {.key = "table",
                                 .citation = kTableCitation,
                                 .method = kTableMethod,
                                 .uncertainty = kPrimaryUText,
                                 .minTemperature = 0.0,
                                 .maxTemperature = 50.0};

// The table comes first, so plain "phthalate" uses it; hetzer1977 is reached through --equation or
// the "phthalate-1977" alias and reaches 60 °C.
constexpr std::array<BufferSource, 2> kPhthalateSources = {
    kTable,
    BufferSource{.key = "hetzer1977",
                 .citation = "Hetzer, Durst, Robinson & Bates (1977), J. Res. NBS 81A",
                 .method = "pH(S) = 2073.44/T - 13.3270 + 0.045199 T - 3.4846e-5 T\u00B2, T in K",
                 .uncertainty = kPrimaryUText,
                 .minTemperature = 0.0,
                 .maxTemperature = 60.0},
};
constexpr std::array<BufferSource, 1> kTableOnly = {kTable};
// m18 is first and so the default for "tris"; its salinity range starts at 5, while d98's starts
// at 20.
constexpr std::array<BufferSource, 2> kTrisSources = {
    BufferSource{.key = "m18",
                 .citation = "M\u00FCller et al. (2018), Front. Mar. Sci. 5:176",
                 .method = "pH_T(S, T, b), Tris molality b = 0.04 mol/kg unless given",
                 .uncertainty = "u 0.004",
                 .minTemperature = 5.0,
                 .maxTemperature = 45.0,
                 .minSalinity = 5.0,
                 .maxSalinity = 40.0},
    BufferSource{.key = "d98",
                 .citation = "DelValls & Dickson (1998), Deep-Sea Res. I 45, 1541",
                 .method = "pH_T(S, T), b = 0.04 mol/kg",
                 .uncertainty = "u 0.004",
                 .minTemperature = 0.0,
                 .maxTemperature = 45.0,
                 .minSalinity = 20.0,
                 .maxSalinity = 40.0},
};
constexpr std::array<BufferSource, 1> kAmpSources = {
    BufferSource{.key = "dickson2007",
                 .citation = "Dickson, Sabine & Christian (2007), Guide to best practices for "
                             "ocean CO2 measurements",
                 .method = "pH_T(S, T); the equation states no range, the range is that of the "
                           "Tris equation of the same origin",
                 .uncertainty = "u 0.003",
                 .minTemperature = 0.0,
                 .maxTemperature = 45.0,
                 .minSalinity = 20.0,
                 .maxSalinity = 40.0},
};

// The order is the order of BufferNameList; the seawater flag picks the branch in LookUpBufferPh,
// and for the four pure-water buffers StandardOf maps the name to its table.
const std::array<BufferKind, 6> kCatalogue = {{
    {"phthalate", "potassium hydrogen phthalate 0.05 mol/kg", false, kPhthalateSources},
    {"phosphate", "KH2PO4 0.025 mol/kg + Na2HPO4 0.025 mol/kg (1:1)", false, kTableOnly},
    {"borax", "sodium tetraborate decahydrate 0.01 mol/kg", false, kTableOnly},
    {"carbonate", "NaHCO3 0.025 mol/kg + Na2CO3 0.025 mol/kg", false, kTableOnly},
    {"tris", "Tris/Tris-HCl equimolal 0.04 mol/kg in synthetic seawater, total scale", true,
     kTrisSources},
    {"amp", "AMP/AMP-HCl equimolal in synthetic seawater, total scale", true, kAmpSources},
}};

// An empty sourceKey leaves the buffer's default source; a non-empty one fixes the source, which
// LookUpBufferPh checks against any --equation. Each target is resolved through FindBuffer by
// name.
constexpr std::array<BufferAlias, 9> kAliases = {{
    {"khp", "phthalate", ""},
    {"phthalate-1977", "phthalate", "hetzer1977"},
    {"phosphate-1-1", "phosphate", ""},
    {"phosphate_1_1", "phosphate", ""},
    {"tetraborate", "borax", ""},
    {"tris-m18", "tris", "m18"},
    {"tris-d98", "tris", "d98"},
    {"tris-hcl", "tris", ""},
    {"amp-hcl", "amp", ""},
}};

// The standard uncertainties (k = 1). A primary standard is known to
// 0.0025 inside 5-50 °C, where the IUPAC recommendation covers it (half
// the 0.002-0.005 expanded at 25 °C, for a lot without its own
// certificate); outside it, where public tables of one buffer differ by up
// to 0.01, the difference taken as a rectangular distribution (0.01/sqrt 12
// = 0.0029) adds to that in quadrature: 0.0038, rounded up.
constexpr double kPrimaryU = 0.0025;
constexpr double kPrimaryUOutside = 0.004;
// Tris: the upper end of the 0.002-0.004 of the Harned-cell data behind
// the equations, for either of them.
constexpr double kTrisU = 0.004;
constexpr double kAmpU = 0.003;

constexpr double kTrisMolality = 0.04;  // mol/kg-H2O: the equimolal buffer

std::string Number(double value) {
  return ShortestText(value);
}

// "tris (m18)", as messages name a buffer and its source.
std::string Named(const BufferKind& kind, const BufferSource& source) {
  return std::string(kind.name) + " (" + std::string(source.key) + ")";
}

BufferPhLookup Refuse(std::string error) {
  // An empty value with the message, the shape every refusal below returns.
  return {std::nullopt, std::move(error)};
}

std::string SourceKeys(const BufferKind& kind) {
  std::string list;
  for (size_t i = 0; i < kind.sources.size(); ++i) {
    // The separator before entry i is ", " except before the last entry, which gets " and ": two
    // keys give "m18 and d98", three give "a, b and c".
    if (i > 0) list += i + 1 == kind.sources.size() ? " and " : ", ";
    list += kind.sources[i].key;
  }
  return list;
}

PrimaryStandard StandardOf(std::string_view name) {
  if (name == "phthalate") return PrimaryStandard::Phthalate;
  if (name == "phosphate") return PrimaryStandard::Phosphate;
  if (name == "borax") return PrimaryStandard::Borax;
  // Called only for pure-water buffers, so any name not matched above maps to Carbonate.
  return PrimaryStandard::Carbonate;
}

}  // namespace

std::span<const BufferKind> BufferCatalogue() {
  return kCatalogue;
}

std::span<const BufferAlias> BufferAliases() {
  return kAliases;
}

std::string BufferNameList() {
  std::string list;
  for (size_t i = 0; i < kCatalogue.size(); ++i) {
    if (i > 0) list += i + 1 == kCatalogue.size() ? " and " : ", ";
    list += kCatalogue[i].name;
  }
  return list;
}

const BufferKind* FindBuffer(std::string_view name) {
  // Blanks around the name, as in a table cell, are dropped before the case-blind comparison.
  const std::string_view trimmed = TrimBlanks(name);
  for (const BufferKind& kind : kCatalogue) {
    // Catalogue names are tried before aliases, so a catalogue name always wins.
    if (EqualIgnoringCase(kind.name, trimmed)) return &kind;
  }
  for (const BufferAlias& alias : kAliases) {
    // The alias's target is resolved the same way, so an alias whose target is unknown gives
    // nullptr.
    if (EqualIgnoringCase(alias.alias, trimmed)) return FindBuffer(alias.name);
  }
  return nullptr;
}

BufferPhLookup LookUpBufferPh(const BufferRequest& request) {
  const BufferKind* kind = FindBuffer(request.name);
  if (kind == nullptr) {
    // Excerpt keeps an overlong name to about 60 bytes and Quoted escapes control characters, so
    // the sentence stays short and on one line.
    return Refuse("There is no buffer named " + Quoted(Excerpt(request.name), '\'') +
                  "; the catalogue has " + BufferNameList() + ".");
  }
  // The source: the one --equation names, else the one the alias names, else
  // the buffer's default. An alias and an equation that disagree are refused.
  std::string_view aliasKey;
  for (const BufferAlias& alias : kAliases) {
    // The alias is searched again to learn which source it fixes; a catalogue name matches no
    // alias and leaves aliasKey empty.
    if (EqualIgnoringCase(alias.alias, TrimBlanks(request.name))) aliasKey = alias.sourceKey;
  }
  // Without an alias source the first source is used: "tris" gives m18, "tris-d98" gives d98.
  std::string_view key = aliasKey.empty() ? kind->sources.front().key : aliasKey;
  if (request.equation) {
    // An --equation that names the alias's own source passes, compared without regard to case; a
    // different one is refused rather than overriding the alias.
    if (!aliasKey.empty() && !EqualIgnoringCase(*request.equation, aliasKey)) {
      return Refuse("The name " + Quoted(Excerpt(request.name), '\'') + " stands for " +
                    std::string(kind->name) + " by " + std::string(aliasKey) + ", not by " +
                    Quoted(Excerpt(*request.equation), '\'') + ".");
    }
    // The request's spelling is used only for the search; the reported key comes from the matched
    // source, so "D98" is reported as "d98".
    key = *request.equation;
  }
  const BufferSource* source = nullptr;
  for (const BufferSource& s : kind->sources) {
    // A key of another buffer is not among this kind's sources, so it ends in the refusal below,
    // which lists this buffer's keys.
    if (EqualIgnoringCase(s.key, key)) source = &s;
  }
  if (source == nullptr) {
    return Refuse(std::string(kind->name) + " has no equation " + Quoted(Excerpt(key), '\'') +
                  "; its sources are " + SourceKeys(*kind) + ".");
  }
  const std::string named = Named(*kind, *source);
  const double t = request.temperature;
  // The negated range test also refuses NaN, since every comparison with NaN is false.
  if (!(t >= source->minTemperature && t <= source->maxTemperature)) {
    return Refuse(named + " is valid from " + Number(source->minTemperature) + " to " +
                  Number(source->maxTemperature) + " \u00B0C, not at " + Number(t) + " \u00B0C.");
  }
  BufferPh result{.buffer = std::string(kind->name),
                  .equation = std::string(source->key),
                  .source = std::string(source->citation)};
  if (!kind->seawater) {
    // The primary standards are solutions in pure water; a salinity of 0
    // (a table's column filled for every row) says no more.
    if (request.salinity && *request.salinity != 0.0) {
      return Refuse(std::string(kind->name) + " is a buffer in pure water and takes no salinity (" +
                    Number(*request.salinity) + " given).");
    }
    if (request.trisMolality) {
      return Refuse(std::string(kind->name) + " takes no Tris molality.");
    }
    // In the pure-water branch the source's key decides: hetzer1977 uses the 1977 equation, every
    // other key the table.
    result.ph = source->key == "hetzer1977" ? PhthalateHetzer1977(t)
                                            : InterpolatePrimaryTable(StandardOf(kind->name), t);
    // 0.0025 inside 5-50 °C inclusive, else 0.004: hetzer1977 gets 0.0025 at 50 °C and 0.004 at 60
    // °C or at 0 °C.
    result.u = t >= 5.0 && t <= 50.0 ? kPrimaryU : kPrimaryUOutside;
    return {std::move(result), {}};
  }
  // A seawater buffer without a salinity is refused, and the message names the chosen source's
  // range.
  if (!request.salinity) {
    return Refuse(named + " is a buffer in synthetic seawater and needs its salinity (" +
                  Number(source->minSalinity) + " to " + Number(source->maxSalinity) + ").");
  }
  const double s = *request.salinity;
  // Negated for the same reason as the temperature test: a NaN salinity is refused.
  if (!(s >= source->minSalinity && s <= source->maxSalinity)) {
    return Refuse(named + " is valid for salinities from " + Number(source->minSalinity) + " to " +
                  Number(source->maxSalinity) + ", not at " + Number(s) + ".");
  }
  // Only m18 takes a Tris molality; d98 and amp refuse one, even 0.04.
  if (request.trisMolality && source->key != "m18") {
    return Refuse(named + " is for 0.04 mol/kg Tris only; the Tris molality is taken by m18.");
  }
  if (source->key == "m18") {
    const double b = request.trisMolality.value_or(kTrisMolality);
    // The equation's data: 0.01 to 0.04 mol/kg below salinity 20, 0.04 above.
    const bool dilute = s < 20.0;
    // Below salinity 20, b must lie in 0.01-0.04; from 20 up it must equal 0.04 exactly. So S 12
    // with 0.02 passes, S 35 with 0.01 and S 10 with 0.005 are refused.
    if (dilute ? !(b >= 0.01 && b <= kTrisMolality) : b != kTrisMolality) {
      return Refuse(named + " is valid for Tris molalities " +
                    (dilute ? std::string("from 0.01 to 0.04 mol/kg below salinity 20")
                            : std::string("of 0.04 mol/kg at salinities from 20")) +
                    ", not " + Number(b) + " mol/kg.");
    }
    result.ph = TrisMueller2018(s, t, b);
    result.u = kTrisU;
  } else if (source->key == "d98") {
    result.ph = TrisDelValls1998(s, t);
    result.u = kTrisU;
  } else {
    result.ph = AmpDickson2007(s, t);
    result.u = kAmpU;
  }
  return {std::move(result), {}};
}

}  // namespace kalvory
