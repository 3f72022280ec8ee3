// The definition lines of the service features: lists, achievements,
// statistics, data versions, the location and the versus rules. Each line
// defines one thing; a text field may hold commas only in the last field.
#include <algorithm>

#include "engine/base/text.h"
#include "engine/base/value.h"
#include "service/settings.h"

namespace svc {

namespace {

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  // A string of blanks ends here, so the search from the back below always finds a character.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The first n - 1 comma-separated fields, and the rest as the last.
std::vector<std::string> fields(const std::string& v, size_t n) {
  std::vector<std::string> out;
  size_t at = 0;
  // With n = 3, "1, a, b,c" gives "1", "a" and "b,c". Too few commas give fewer fields, which
  // callers detect by the size; an empty value gives one empty field.
  while (out.size() + 1 < n) {
    size_t comma = v.find(',', at);
    if (comma == std::string::npos) break;
    out.push_back(trimmed(v.substr(at, comma - at)));
    at = comma + 1;
  }
  out.push_back(trimmed(v.substr(at)));
  return out;
}

std::optional<int64_t> whole(const std::string& s, int64_t least, int64_t most) {
  auto n = eng::parse_number(s);
  // The round trip through an integer refuses fractions: 2.5 becomes 2 and differs. Both limits
  // are included.
  if (!n || *n != static_cast<double>(static_cast<int64_t>(*n)) || *n < least || *n > most) return std::nullopt;
  return static_cast<int64_t>(*n);
}

bool named_def(std::vector<NamedDef>& defs, const std::string& value) {
  auto f = fields(value, 3);
  auto id = f.size() == 3 ? whole(f[0], 0, UINT32_MAX) : std::nullopt;
  // The second field is required; the third must be present but may be empty.
  if (!id || f[1].empty()) return false;
  defs.push_back(NamedDef{static_cast<uint32_t>(*id), f[1], f[2]});
  return true;
}

}  // namespace

// False means the key is not one of these, and bad is left untouched. True means the key was
// recognised, with bad telling whether its value was refused.
bool apply_feature_setting(FeatureSettings& s, const std::string& raw_key, const std::string& value, bool& bad) {
  std::string key = raw_key;
  // Lets a key be written with hyphens or underscores: "max-blocks" equals "max_blocks".
  std::replace(key.begin(), key.end(), '-', '_');
  bool ok = true;
  if (key == "highscore_list") {
    auto f = fields(value, 3);
    auto id = f.size() == 3 ? whole(f[0], 0, INT32_MAX) : std::nullopt;
    const std::string order = f.size() == 3 ? eng::to_lower(f[2]) : "";
    ok = id && (order == "high" || order == "low");
    // Each line appends, so repeating an id adds a second entry.
    if (ok) s.highscore_lists.push_back(HighscoreListDef{static_cast<uint32_t>(*id), f[1], order == "high"});
  } else if (key == "achievement") {
    ok = named_def(s.achievements, value);
  } else if (key == "statistic") {
    ok = named_def(s.statistics, value);
  } else if (key == "data_version") {
    auto f = fields(value, 2);
    auto v = f.size() == 2 ? whole(f[1], INT32_MIN, INT32_MAX) : std::nullopt;
    ok = v && !f[0].empty() && f[0].size() <= 64;
    // Here a repeated key replaces the earlier version.
    if (ok) s.data_versions[f[0]] = static_cast<int32_t>(*v);
  } else if (key == "location") {
    auto f = fields(value, 4);
    auto iso = f.size() == 4 ? whole(f[0], 0, UINT32_MAX) : std::nullopt;
    ok = iso.has_value();
    if (ok) s.location = LocationDef{static_cast<uint32_t>(*iso), f[1], f[2], f[3]};
  } else if (key == "versus_types") {
    // A later line replaces the whole list, and an empty value leaves it empty. A bad item marks
    // the line bad, but the good ones around it are still kept.
    s.versus_types.clear();
    for (const auto& t : fields(value, 256)) {
      if (t.empty()) continue;
      auto n = whole(t, 0, 255);
      if (!n) ok = false;
      else s.versus_types.push_back(static_cast<int>(*n));
    }
  } else if (key == "versus_players") {
    auto n = whole(value, 1, 255);
    ok = n.has_value();
    if (ok) s.versus_players = static_cast<size_t>(*n);
  } else if (key == "versus_seconds") {
    auto n = whole(value, 1, 86400);
    ok = n.has_value();
    if (ok) s.versus_seconds = static_cast<int>(*n);
  } else if (key == "max_blocks") {
    // Zero is allowed: on_block then refuses writes to any block that does not exist yet.
    auto n = whole(value, 0, 1000000);
    ok = n.has_value();
    if (ok) s.max_blocks = static_cast<size_t>(*n);
  } else {
    return false;
  }
  bad = !ok;
  return true;
}

}  // namespace svc
