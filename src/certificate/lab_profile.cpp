// SPDX-License-Identifier: GPL-3.0-or-later
#include "certificate/lab_profile.h"

#include <array>
#include <nlohmann/json.hpp>

namespace kalvory {

namespace {

// These two lists together are every member name the profile accepts, and ParseLabProfile refuses
// a key found in neither before it reads any value.
constexpr std::array<std::string_view, 3> kRequired = {"name", "address", "accreditation"};
constexpr std::array<std::string_view, 2> kOptional = {"logo", "statement"};

// The match is exact and case-sensitive, so a key such as "Name" counts as unknown and refuses the
// profile.
bool Known(std::string_view key) {
  for (std::string_view name : kRequired) {
    if (key == name) return true;
  }
  for (std::string_view name : kOptional) {
    if (key == name) return true;
  }
  return false;
}

// Every error sentence gets the same prefix, so the caller can print it alone: "is not JSON"
// becomes "the lab profile is not JSON".
LabProfileRead Refused(std::string error) {
  return {std::nullopt, "the lab profile " + std::move(error)};
}

}  // namespace

LabProfileRead ParseLabProfile(std::string_view text) {
  // The size is checked before parsing, so oversized text is never parsed. The limit is inclusive:
  // 65536 bytes pass and 65537 are refused, and 65536 / 1024 gives the "64 KiB" of the message.
  if (text.size() > kMaxLabProfileBytes) {
    return Refused("is larger than " + std::to_string(kMaxLabProfileBytes / 1024) + " KiB");
  }
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return Refused("is not JSON");
  }
  // A top level that is an array, a number or a string parses without error but is refused here.
  if (!root.is_object()) return Refused("is not a JSON object");
  // All keys are checked before any member is read, so a misspelt key is reported even when a
  // required member is missing too: {"adress": ...} names "adress", not the missing "address".
  for (const auto& [key, value] : root.items()) {
    if (!Known(key)) {
      // The key is the user's own text; a JSON dump quotes it safely.
      return Refused("has the member " + nlohmann::json(key).dump(-1, ' ', true,
                                                               nlohmann::json::error_handler_t::replace) +
                     ", which is none of name, address, accreditation, logo and statement");
    }
  }
  LabProfile profile;
  // The lambda returns an error sentence, or nullopt after writing `into`. Only emptiness is
  // refused, so a text of one space is accepted.
  const auto required = [&](std::string_view key, std::string& into) -> std::optional<std::string> {
    const auto found = root.find(key);
    if (found == root.end()) return "has no \"" + std::string(key) + "\"";
    if (!found->is_string() || found->get_ref<const std::string&>().empty()) {
      return "has a \"" + std::string(key) + "\" that is not a text of at least one character";
    }
    into = found->get<std::string>();
    return std::nullopt;
  };
  // A missing member and a JSON null both leave `into` unset. An empty string is accepted here,
  // unlike for required members.
  const auto optional = [&](std::string_view key,
                            std::optional<std::string>& into) -> std::optional<std::string> {
    const auto found = root.find(key);
    if (found == root.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return "has a \"" + std::string(key) + "\" that is not a text";
    into = found->get<std::string>();
    return std::nullopt;
  };
  // The braced list runs all five readers left to right before the loop starts. Only the first
  // problem in list order is returned, so a missing name and a numeric logo report "has no
  // \"name\"".
  for (auto problem :
       {required("name", profile.name), required("address", profile.address),
        required("accreditation", profile.accreditation), optional("logo", profile.logo),
        optional("statement", profile.statement)}) {
    if (problem) return Refused(std::move(*problem));
  }
  return {std::move(profile), {}};
}

std::optional<std::string> DefaultLabProfilePath(const std::optional<std::string>& xdgConfigHome,
                                                 const std::optional<std::string>& home) {
  // Only an absolute XDG_CONFIG_HOME is used. An empty or relative one falls through, so
  // "relative" with home "/h" gives "/h/.config/kalvory/lab.json".
  if (xdgConfigHome && xdgConfigHome->starts_with('/')) return *xdgConfigHome + "/kalvory/lab.json";
  // An empty HOME gives no path rather than a relative ".config/kalvory/lab.json".
  if (home && !home->empty()) return *home + "/.config/kalvory/lab.json";
  return std::nullopt;
}

std::string LabProfileHint(const std::optional<std::string>& defaultPath) {
  std::string hint =
      "a certificate names the laboratory that issues it: give --lab LAB.json, a JSON object "
      "such as {\"name\": \"Example Lab\", \"address\": \"1 Quay Road, Harbour Town\", "
      "\"accreditation\": \"ISO/IEC 17025, accreditation no. 0000\"} (optional \"logo\": an "
      "image's path, \"statement\": a closing text)";
  // Without a default path, the hint ends at the closing parenthesis.
  if (defaultPath) hint += ", or keep it as " + *defaultPath;
  return hint;
}

}  // namespace kalvory
