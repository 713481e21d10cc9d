// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

// The reference buffers a calibration point's pH can come from, each pH a
// function of temperature (and, in synthetic seawater, of salinity), with
// the table or equation it comes from, its validity range and its standard
// uncertainty (k = 1). Outside its range a buffer is refused, never
// extrapolated.

// One way of knowing a buffer's pH: a published table or equation.
struct BufferSource {
  std::string_view key;          // as --equation names it: "table", "hetzer1977", "m18", ...
  std::string_view citation;     // the publication with its year, as files record it
  std::string_view method;       // how the pH is computed from it
  std::string_view uncertainty;  // the standard uncertainty it is given, in words
  double minTemperature = 0.0;   // °C, inclusive
  double maxTemperature = 0.0;
  // Seawater buffers only: the practical salinity range, inclusive.
  double minSalinity = 0.0;
  double maxSalinity = 0.0;
};

struct BufferKind {
  std::string_view name;                  // short and lower-case: "phosphate"
  std::string_view composition;           // what the solution is
  bool seawater = false;                  // a buffer in synthetic seawater: needs a salinity
  std::span<const BufferSource> sources;  // the first is the default
};

// Every buffer, in the order --list shows them.
std::span<const BufferKind> BufferCatalogue();

// Other names of the buffers, each with the source it picks, if any
// ("tris-d98" is Tris by DelValls & Dickson).
struct BufferAlias {
  std::string_view alias;
  std::string_view name;
  std::string_view sourceKey;  // empty: the buffer's default
};
std::span<const BufferAlias> BufferAliases();

// What to look up. Names are compared without regard to case.
struct BufferRequest {
  std::string_view name;                     // a catalogue name or alias
  double temperature = 25.0;                 // °C
  std::optional<double> salinity;            // seawater buffers only (0 is accepted for the others)
  std::optional<std::string_view> equation;  // a source's key; none: the name's or the default
  // Tris by Müller et al. only: the molality of Tris, mol/kg-H2O (0.01 to
  // 0.04 below salinity 20, 0.04 above). None: 0.04, the equimolal buffer.
  std::optional<double> trisMolality;
};

struct BufferPh {
  std::string buffer;    // the catalogue's name
  std::string equation;  // the source's key
  std::string source;    // the source's citation
  double ph = 0.0;
  double u = 0.0;  // standard uncertainty, k = 1
};

// What a calibration point whose table named its buffer took from the
// catalogue, as calibration files record it beside the point's pH.
struct NamedBuffer {
  std::string name;      // the catalogue's name: "tris"
  std::string equation;  // the source's key: "m18"
  std::string source;    // the table or equation, with its year
  std::optional<double> salinity;
  double u = 0.0;  // the pH's standard uncertainty, k = 1
};

// The pH, or why there is none: one sentence that names the buffer and, for
// a value out of range, the range ("phosphate (table) is valid from 0 to 50
// °C, not at 55 °C."). Exactly one of the two is set.
struct BufferPhLookup {
  std::optional<BufferPh> value;
  std::string error;
};

BufferPhLookup LookUpBufferPh(const BufferRequest& request);

// The catalogue's names joined for a message: "phthalate, phosphate, borax,
// carbonate, tris and amp".
std::string BufferNameList();

// The buffer a name or alias stands for, none for an unknown name.
const BufferKind* FindBuffer(std::string_view name);

}  // namespace kalvory
