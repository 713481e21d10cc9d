// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/calibration_json.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "calibration/calibration_file.h"

namespace kalvory {
namespace {

using Json = nlohmann::json;
using Event = Json::parse_event_t;

// Members of an object or list that is kept other than the root and the
// table's points: the format's hold at most kMaxParams.
constexpr std::size_t kMaxKeptMembers = 64;
// Below this depth the format keeps nothing but the numbers of a point.
constexpr int kMaxKeptDepth = 3;

// The members of one of a recalibration's buffers.
bool IsBufferMember(std::string_view key) {
  return key == "ph" || key == "raw" || key == "temperature";
}

// One of a recalibration's buffers, when it is one.
std::optional<DerivationBuffer> BufferOf(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto ph = item.find("ph");
  const auto raw = item.find("raw");
  const auto temperature = item.find("temperature");
  if (ph == item.end() || raw == item.end() || temperature == item.end() || !ph->is_number() ||
      !raw->is_number() || !(temperature->is_number() || temperature->is_null())) {
    return std::nullopt;
  }
  DerivationBuffer buffer{.ph = ph->get<double>(), .raw = raw->get<double>()};
  if (temperature->is_number()) buffer.temperature = temperature->get<double>();
  return buffer;
}

// Whether a member is kept, by the keys on its path from the root (a list's
// items add none). Everything else is parsed, checked for depth and size, and
// dropped at once, so that a file cannot make the reader hold what it does
// not use.
bool Kept(const std::vector<std::string>& path) {
  if (path.empty()) return true;
  const std::string& top = path[0];
  if (path.size() == 1) {
    return top == "format" || top == "version" || top == "kind" || top == "model" ||
           top == "params" || top == "table" || top == "analysis" || top == "temperature" ||
           top == "derivation" || top == "calibration_temperature";
  }
  const std::string& second = path[1];
  if (top == "model") return second == "terms";
  if (top == "table") return second == "points";
  if (top == "analysis") {
    return second == "residual_sd" || second == "t_975" || second == "covariance" ||
           second == "usable_range";
  }
  if (top == "temperature") {
    return second == "reference_temperature" || second == "varies" || second == "order" ||
           second == "params" || second == "covariance" || second == "temperature_range" ||
           second == "range_threshold";
  }
  if (top == "derivation") {
    if (path.size() == 3) return second == "buffers" && IsBufferMember(path[2]);
    return second == "base_sha256" || second == "mode" || second == "changed" ||
           second == "buffers";
  }
  return false;
}

// The parser's callback. The parser calls it for the start of every object
// and list and for every key, and for the values and ends of what is kept; it
// keeps track of where the parser is, refuses depth and size beyond the
// bounds, decides what is kept and folds the table's points into their range.
class Reader {
 public:
  explicit Reader(CalibrationJson& result) : result_(result) {}

  bool operator()(int depth, Event event, Json& parsed) {
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        return Start(depth, event == Event::array_start);
      case Event::key:
        keys_[static_cast<size_t>(depth) - 1] = parsed.get<std::string>();
        Count(depth);
        return true;  // the key's value decides
      case Event::value:
        if (depth == 0) return true;  // a root that is no object, which the reader refuses
        if (isArray_[static_cast<size_t>(depth) - 1]) Count(depth);
        if (InPoints(depth)) {
          if (depth == 3) Point(parsed);  // a point that is no list
          return depth == 4;
        }
        if (InBuffers(depth)) {
          if (depth == 3) BadBuffer();  // a buffer that is no object
          return depth == 4 && Kept(PathTo(depth));
        }
        return Kept(PathTo(depth));
      case Event::object_end:
      case Event::array_end:
        if (InPoints(depth)) {
          if (depth == 3) Point(parsed);
          return false;  // folded into the range
        }
        if (InBuffers(depth)) {
          if (depth == 3) {
            if (bufferBroken_) {
              BadBuffer();
            } else {
              Buffer(parsed);
            }
          }
          return false;  // read, and not kept
        }
        return true;
    }
    return true;
  }

 private:
  bool Start(int depth, bool isArray) {
    if (depth >= kMaxJsonDepth) {
      throw CalibrationFileError("The calibration file is damaged: its JSON nests deeper than " +
                                 std::to_string(kMaxJsonDepth) + " levels.");
    }
    if (depth > 0 && isArray_[static_cast<size_t>(depth) - 1]) Count(depth);
    bool keep = false;
    if (InPoints(depth)) {
      keep = depth == 3;
      if (!keep) result_.pointsAreRows = false;  // something nested in a point
    } else if (InBuffers(depth)) {
      // A buffer is kept until its end, where it is read and dropped;
      // anything nested in one breaks it.
      keep = depth == 3 && !isArray;
      bufferBroken_ = depth > 3;
      if (depth == 3 && isArray) BadBuffer();  // a dropped list has no end event
    } else {
      keep = depth <= kMaxKeptDepth &&
             (depth == 0 || (kept_[static_cast<size_t>(depth) - 1] && Kept(PathTo(depth))));
    }
    const auto size = static_cast<size_t>(depth) + 1;
    keys_.resize(size);
    isArray_.resize(size);
    kept_.resize(size);
    members_.resize(size);
    isArray_.back() = isArray;
    kept_.back() = keep;
    members_.back() = 0;
    return keep;
  }

  // One more member of the container at depth - 1.
  void Count(int depth) {
    const auto container = static_cast<size_t>(depth) - 1;
    const bool small = kept_[container] && container > 0 && !InPoints(depth) && !InBuffers(depth);
    const size_t limit = small ? kMaxKeptMembers : kMaxJsonMembers;
    if (++members_[container] > limit) {
      throw CalibrationFileError("The calibration file is damaged: " +
                                 (small ? Quoted(Joined(PathTo(depth - 1)))
                                        : std::string("an object or list of its JSON")) +
                                 " has more than " + std::to_string(limit) + " members.");
    }
  }

  // The keys on the path to the value at `depth`.
  std::vector<std::string> PathTo(int depth) const {
    std::vector<std::string> path;
    for (size_t c = 0; c < static_cast<size_t>(depth); ++c) {
      if (!isArray_[c]) path.push_back(keys_[c]);
    }
    return path;
  }

  static std::string Joined(const std::vector<std::string>& path) {
    std::string joined;
    for (const std::string& key : path) joined += (joined.empty() ? "" : ".") + Excerpt(key, 60);
    return joined;
  }

  // Whether the value at `depth` is a point of the table (depth 3) or a part
  // of one (deeper).
  bool InPoints(int depth) const {
    return depth >= 3 && !isArray_[0] && !isArray_[1] && isArray_[2] && keys_[0] == "table" &&
           keys_[1] == "points";
  }

  // Whether the value at `depth` is one of a recalibration's buffers (depth
  // 3) or a part of one.
  bool InBuffers(int depth) const {
    return depth >= 3 && !isArray_[0] && !isArray_[1] && isArray_[2] && keys_[0] == "derivation" &&
           keys_[1] == "buffers";
  }

  // One more buffer, which is not one.
  void BadBuffer() {
    result_.derivationBuffers.emplace_back();
    if (result_.badDerivationBuffer == 0) {
      result_.badDerivationBuffer = result_.derivationBuffers.size();
    }
  }

  void Buffer(const Json& item) {
    if (const std::optional<DerivationBuffer> buffer = BufferOf(item)) {
      result_.derivationBuffers.push_back(*buffer);
    } else {
      BadBuffer();
    }
  }

  void Point(const Json& point) {
    const bool row = point.is_array() && point.size() >= 2 && point.size() <= kMaxPointColumns &&
                     std::all_of(point.begin(), point.end(),
                                 [](const Json& value) { return value.is_number(); }) &&
                     (result_.points == 0 || point.size() == result_.pointColumns);
    if (!row) {
      result_.pointsAreRows = false;
      return;
    }
    result_.pointColumns = point.size();
    for (size_t c = 0; c < point.size(); ++c) {
      const double value = point[c].get<double>();
      result_.low[c] = result_.points == 0 ? value : std::min(result_.low[c], value);
      result_.high[c] = result_.points == 0 ? value : std::max(result_.high[c], value);
    }
    ++result_.points;
  }

  CalibrationJson& result_;
  // Per open container, by its depth: the key of its current member (an
  // object's), whether it is a list, whether it is kept, its members so far.
  std::vector<std::string> keys_;
  std::vector<bool> isArray_;
  std::vector<bool> kept_;
  std::vector<size_t> members_;
  bool bufferBroken_ = false;  // the buffer being read holds something nested
};

}  // namespace

CalibrationJson ParseCalibrationJson(std::string_view text) {
  CalibrationJson result;
  Reader reader(result);
  try {
    result.root = Json::parse(text, std::ref(reader));
  } catch (const Json::exception& error) {
    // A syntax error, or a number beyond the double range (1e999). what()
    // begins with the library's own tag in brackets, and may quote a token
    // of any length.
    std::string detail = error.what();
    if (const size_t tag = detail.find("] "); tag != std::string::npos) detail.erase(0, tag + 2);
    throw CalibrationFileError("The calibration file is not valid JSON (" + Excerpt(detail, 200) +
                               ").");
  }
  return result;
}

}  // namespace kalvory
