// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/masked_uri.h"

#include <utility>
#include <vector>

namespace kalvory {
namespace {

constexpr std::string_view kMask = "****";

// Where each password lies in the location: [from, to) pairs, in order.
std::vector<std::pair<size_t, size_t>> PasswordSpans(std::string_view location) {
  std::vector<std::pair<size_t, size_t>> spans;
  const size_t scheme = location.find("://");
  if (scheme == std::string_view::npos) return spans;
  const size_t start = scheme + 3;
  // As libpq reads it: user information ends at the first "@" that comes
  // before any "/"; the password is what follows its first ":".
  const size_t stop = location.find_first_of("@/", start);
  if (stop != std::string_view::npos && location[stop] == '@') {
    const size_t colon = location.find(':', start);
    if (colon < stop) spans.emplace_back(colon + 1, stop);
  }
  // Every "password=" parameter of the query.
  const size_t query = location.find('?', stop == std::string_view::npos ? start : stop);
  if (query == std::string_view::npos) return spans;
  size_t at = query + 1;
  while (at <= location.size()) {
    size_t end = location.find('&', at);
    if (end == std::string_view::npos) end = location.size();
    const std::string_view parameter = location.substr(at, end - at);
    if (parameter.starts_with("password=")) spans.emplace_back(at + 9, end);
    at = end + 1;
  }
  return spans;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string MaskedUri(std::string_view location) {
  std::string masked;
  size_t at = 0;
  for (const auto& [from, to] : PasswordSpans(location)) {
    masked.append(location.substr(at, from - at));
    if (to > from) masked.append(kMask);
    at = to;
  }
  masked.append(location.substr(at));
  return masked;
}

std::string UriWithoutPassword(std::string_view location) {
  std::string kept;
  size_t at = 0;
  for (const auto& [from, to] : PasswordSpans(location)) {
    // A user's password goes with its ":"; a parameter with its name and the
    // "&" or "?" before it, which the next parameter, if any, takes over.
    size_t cut = from - 1;
    size_t end = to;
    if (location[cut] == '=') {
      cut -= std::string_view("password").size() + 1;
      if (location[cut] == '?' && end < location.size()) {
        ++end;  // "?password=x&a=b" keeps "?a=b"
        ++cut;
      }
    }
    if (cut < at) cut = at;  // its "&" went with the parameter before
    kept.append(location.substr(at, cut - at));
    at = end;
  }
  kept.append(location.substr(at));
  return kept;
}

std::string WithoutPassword(std::string message, std::string_view location) {
  const std::vector<std::pair<size_t, size_t>> spans = PasswordSpans(location);
  if (spans.empty()) return message;
  ReplaceAll(message, location, MaskedUri(location));
  for (const auto& [from, to] : spans) ReplaceAll(message, location.substr(from, to - from), kMask);
  return message;
}

}  // namespace kalvory
