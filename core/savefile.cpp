// "savedata.ini": preferences, statistics and the friend list.
//
//   access        every read or write opens the file and closes it at once
//   load          load_savegame, read_username, read_saved_version
//   friends       load_friends, add_friend, remove_friend
//   statistics    save_win with the rank rule, save_loss, the counters
//   preferences   save_setting, save_language, sanitize_preferences
//
// Texts from the file are repaired to valid UTF-8 and numbers taken only
// when finite, the statistics whole, not negative and the rank a star frame;
// sanitize_preferences then keeps the preferences in range before anything
// uses them: a damaged or hand-edited file must not reach the drawing or the
// network (the rank is shown to other players) with a value no screen expects.
//
// A file that exists but cannot be read is never written over (that would
// lose everything in it): the game plays on its defaults and says so once.
// A write that fails leaves the old file as it was and is said once too.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/core.h"
#include "engine/base/text.h"

namespace game {

namespace {

constexpr const char* settings_section = "settings";
constexpr const char* stats_section = "stats";
constexpr int friend_sections = 1000;

std::string friend_section(int n) { return "friend" + std::to_string(n); }

// The name as the friend list shows it; removal matches on this too, so a
// stored name with broken bytes can still be removed by the name shown.
std::string friend_name(const eng::IniFile& ini, const std::string& section) {
  return eng::utf8_repair(ini.read_string(section, "name", ""));
}

void warn(const State& s, const std::string& line) {
  if (s.save_access.warn) s.save_access.warn(line);
}

eng::IniFile open_savefile(const State& s) {
  eng::IniFile ini = eng::IniFile::open(savefile_path(s), s.save_access.read);
  if (ini.unreadable() && !s.save_access.said_unreadable) {
    s.save_access.said_unreadable = true;
    warn(s, "cannot read " + savefile_path(s).string() + " (" + ini.read_error() +
                "): playing on the defaults, and nothing is saved over it");
  }
  return ini;
}

template <class Fn>
void with_savefile(const State& s, Fn&& fn) {
  std::error_code ec;
  std::filesystem::create_directories(s.data_dir, ec);
  eng::IniFile ini = open_savefile(s);
  fn(ini);
  std::string why;
  if (ini.close(&why) || ini.unreadable() || s.save_access.said_unwritable) return;
  s.save_access.said_unwritable = true;
  warn(s, why + ": statistics and preferences are not saved");
}

double read_number(const eng::IniFile& ini, const char* section, const char* key, double def) {
  double v = ini.read_real(section, key, def);
  return std::isfinite(v) ? v : def;
}

// A counter as the game uses it: whole and not negative.
double read_count(const eng::IniFile& ini, const char* section, const char* key) {
  double v = std::floor(read_number(ini, section, key, 0));
  return v > 0 ? std::min(v, 1e15) : 0;
}

// The rank is the frame of the star sprite (0-4) and is published to the
// other players.
constexpr double top_rank = 4;

double read_rank(const eng::IniFile& ini, const char* section) {
  return std::min(read_count(ini, section, "rank"), top_rank);
}

struct StatKey {
  const char* key;
  double State::*global;
};

// The eight counters, in the order load_savegame reads them; the rank after them.
constexpr StatKey stat_keys[] = {
    {"games_won", &State::games_won},           {"games_lost", &State::games_lost},
    {"games_started", &State::games_started},   {"wins_as_tamsel", &State::wins_as_tamsel},
    {"wins_as_rogue", &State::wins_as_rogue},   {"coops_started", &State::coops_started},
    {"coops_completed", &State::coops_completed}, {"coops_sabotaged", &State::coops_sabotaged},
};

// Adds one to a statistic and stores its new value.
void count(State& s, eng::IniFile& ini, const char* key, double State::*global) {
  s.*global += 1;
  ini.write_real(stats_section, key, s.*global);
}

bool is_language_key(std::string_view v) {
  return std::find(std::begin(language_keys), std::end(language_keys), v) != std::end(language_keys);
}

}  // namespace

std::filesystem::path savefile_path(const State& s) { return s.data_dir / "savedata.ini"; }

// Load ---------------------------------------------------------------------------

void load_savegame(State& s) {
  eng::IniFile ini = open_savefile(s);
  for (const StatKey& k : stat_keys) s.*k.global = read_count(ini, stats_section, k.key);
  s.rank = read_rank(ini, stats_section);
  s.volume = read_number(ini, settings_section, "volume", 1);
  s.sound = read_number(ini, settings_section, "sound", 1);
  s.colour = read_number(ini, settings_section, "colour", default_head_sprite);
  s.hat = read_number(ini, settings_section, "hat", -1);
  s.perk = read_number(ini, settings_section, "perk", 0);
  s.language = eng::utf8_repair(ini.read_string(settings_section, "language", "english"));
}

std::string read_username(const State& s) {
  eng::IniFile ini = open_savefile(s);
  return eng::utf8_repair(ini.read_string(settings_section, "username", language_text(s, text_row::name_placeholder)));
}

double read_saved_version(const State& s) {
  eng::IniFile ini = open_savefile(s);
  return read_number(ini, settings_section, "version", 0);
}

// Friends ------------------------------------------------------------------------

void load_friends(State& s) {
  eng::IniFile ini = open_savefile(s);
  for (int n = 0; n < friend_sections; ++n) {
    std::string sec = friend_section(n);
    if (!ini.section_exists(sec)) continue;
    s.friends.add_row({friend_name(ini, sec), read_rank(ini, sec.c_str()), 0});
  }
}

void add_friend(State& s, const std::string& name, double rank) {
  with_savefile(s, [&](eng::IniFile& ini) {
    for (int n = 0; n < friend_sections; ++n) {
      std::string sec = friend_section(n);
      if (ini.section_exists(sec)) continue;
      ini.write_string(sec, "name", name);
      ini.write_real(sec, "rank", rank);
      return;
    }
  });
}

void remove_friend(State& s, const std::string& name) {
  with_savefile(s, [&](eng::IniFile& ini) {
    for (int n = 0; n < friend_sections; ++n) {
      std::string sec = friend_section(n);
      if (!ini.section_exists(sec) || friend_name(ini, sec) != name) continue;
      ini.section_delete(sec);
      return;
    }
  });
}

// Statistics ---------------------------------------------------------------------

void save_win(State& s, int side) {
  with_savefile(s, [&](eng::IniFile& ini) {
    count(s, ini, "games_won", &State::games_won);
    if (side == team_imposter) count(s, ini, "wins_as_rogue", &State::wins_as_rogue);
    else count(s, ini, "wins_as_tamsel", &State::wins_as_tamsel);
    // A star for the 10th, 20th, 30th and 40th win, and none after.
    double w = s.games_won;
    // A hand-edited file may already hold a star the wins never earned.
    if (w == 10 || w == 20 || w == 30 || w == 40) s.rank = std::min(s.rank + 1, top_rank);
    ini.write_real(stats_section, "rank", s.rank);
  });
}

void save_loss(State& s) {
  with_savefile(s, [&](eng::IniFile& ini) { count(s, ini, "games_lost", &State::games_lost); });
}

void save_games_started(State& s) {
  with_savefile(s, [&](eng::IniFile& ini) { count(s, ini, "games_started", &State::games_started); });
}

void save_coop_started(State& s) {
  with_savefile(s, [&](eng::IniFile& ini) { count(s, ini, "coops_started", &State::coops_started); });
}

void save_coop_completed(State& s) {
  with_savefile(s, [&](eng::IniFile& ini) { count(s, ini, "coops_completed", &State::coops_completed); });
}

void save_coop_sabotaged(State& s) {
  with_savefile(s, [&](eng::IniFile& ini) { count(s, ini, "coops_sabotaged", &State::coops_sabotaged); });
}

// Preferences --------------------------------------------------------------------

void save_setting(State& s, std::string_view key, double value) {
  with_savefile(s, [&](eng::IniFile& ini) { ini.write_real(settings_section, key, value); });
}

void save_setting(State& s, std::string_view key, std::string_view value) {
  with_savefile(s, [&](eng::IniFile& ini) { ini.write_string(settings_section, key, value); });
}

namespace {

// Any language's placeholder counts: a typed name is at most 10 characters
// and no placeholder is that short, so no player's name is mistaken.
bool is_placeholder(std::string_view name) {
  for (int c = 0; c < languages_col::width; ++c)
    if (name == builtin_text(text_row::name_placeholder, c)) return true;
  return false;
}

}  // namespace

void save_language(State& s, std::string_view language) {
  if (!is_language_key(language)) return;
  s.language = std::string(language);
  with_savefile(s, [&](eng::IniFile& ini) {
    ini.write_string(settings_section, "language", s.language);
    // No name in memory: the saved one decides, and a real name stays.
    std::string name = s.username.empty() ? ini.read_string(settings_section, "username", "") : s.username;
    if (!name.empty() && !is_placeholder(name)) {
      if (!s.username.empty()) ini.write_string(settings_section, "username", s.username);
      return;
    }
    s.username = language_text(s, text_row::name_placeholder);
    ini.write_string(settings_section, "username", s.username);
  });
}

void sanitize_preferences(State& s, const std::function<bool(int)>& is_head_sprite) {
  s.volume = std::clamp(s.volume, 0.0, 1.0);
  s.sound = std::clamp(s.sound, 0.0, 1.0);
  if (!is_language_key(s.language)) s.language = "english";
  if (s.hats_list.find(hats_col::item, s.hat) < 0) s.hat = -1;
  bool whole = s.colour == std::floor(s.colour) && std::fabs(s.colour) < 1e9;
  if (!whole || !is_head_sprite(static_cast<int>(s.colour))) s.colour = default_head_sprite;
}

}  // namespace game
