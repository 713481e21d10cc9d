// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// The laboratory that issues certificates: who it is, where, and under which
// accreditation. Kept in a small JSON file the lab writes once:
//   {"name": "...", "address": "...", "accreditation": "...",
//    "logo": "/path/logo.png", "statement": "..."}
// name, address and accreditation are required (a certificate without them
// is no certificate); logo and statement are optional.
struct LabProfile {
  std::string name;
  std::string address;  // may hold line ends: one line of the address each
  std::string accreditation;
  std::optional<std::string> logo;       // an image file's path
  std::optional<std::string> statement;  // a closing statement of the lab's own
};

// Exactly one of the two is set.
struct LabProfileRead {
  std::optional<LabProfile> profile;
  std::string error;  // a sentence that names the member at fault
};

// The largest lab profile read: far beyond any address.
inline constexpr std::size_t kMaxLabProfileBytes = 64 * 1024;

// The profile a file's text holds. Refused: text that is not a JSON object
// or larger than kMaxLabProfileBytes, a required member missing, empty or
// not a string, an optional member that is not a string, or a member of
// another name (a typing slip would otherwise vanish silently).
LabProfileRead ParseLabProfile(std::string_view text);

// Where the profile is looked for when none is named: $XDG_CONFIG_HOME/
// kalvory/lab.json, or $HOME/.config/kalvory/lab.json without
// XDG_CONFIG_HOME (or with one that is empty or not absolute, as the XDG
// rules say); none without either.
std::optional<std::string> DefaultLabProfilePath(const std::optional<std::string>& xdgConfigHome,
                                                 const std::optional<std::string>& home);

// What a user without a profile is told: how to write one, and where.
std::string LabProfileHint(const std::optional<std::string>& defaultPath);

}  // namespace kalvory
