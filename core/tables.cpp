// The fixed content tables besides the texts, and the text lookup.
//
//   colours    13 walk sprites with their claim flag
//   hats       no hat, then the 14 hat sprites
//   perks      the 4 perks, the saved one in use
//   settings   the 7 match settings and their globals
//   lookup     language_column, language_text
//   start-up   load_content, every loader in the start-up's order
#include <cmath>
#include <iterator>

#include "core/core.h"
#include "engine/base/value.h"

namespace game {

namespace {

// Chooses how setting_shown presents a number: unchanged, as a step counted from 1, or with an s
// or m behind it. The State member keeps the plain number.
enum class Shown { flag, level, seconds, minutes };

// One row feeds both the settings grid, which holds the limits and the shown text, and the State
// member that global points to.
struct SettingRow {
  const char* name;
  int type;  // 1 toggle, 0 stepper
  // A Shown::level row needs an increment other than zero, since setting_shown divides by it.
  double minimum, maximum, increment, recommended_value;
  Shown shown;
  double State::*global;
};

// The position is the row number for setting_shown, setting_global and the grid alike, so a
// reordering must keep setting_row in step.
constexpr SettingRow setting_rows[settings_col::rows] = {
    {"Recommended", 1, 0, 0, 0, 1, Shown::flag, &State::recommended},
    {"Light distance", 0, 220, 420, 50, 270, Shown::level, &State::light_distance},
    {"Voting time", 0, 30, 120, 30, 60, Shown::seconds, &State::voting_time},
    {"Kill cooldown", 0, 10, 30, 10, 10, Shown::seconds, &State::kill_cooldown},
    {"Move speed", 0, 2, 8, 2, 4, Shown::level, &State::move_speed},
    {"Round time", 0, 2, 5, 1, 2, Shown::minutes, &State::round_time},
    {"Kill distance", 0, 30, 120, 30, 60, Shown::level, &State::kill_distance},
};

constexpr const char* perk_texts[perks_col::rows] = {
    "Footprints##See players footprints",
    "Footsteps##Hear players walking",
    "Proxy Scan##Detect alive players",
    "Electrostatic##Detect active consoles",
};

}  // namespace

void load_colours(State& s) {
  s.colours = eng::Grid(colours_col::width, colours_col::rows);
  for (int r = 0; r < colours_col::rows; ++r) s.colours.set(colours_col::sprite, r, colour_walk_sprites[r]);
}

void load_hats(State& s) {
  s.hats_list = eng::Grid(hats_col::width, hats_col::rows);
  // The same -1 is the default in load_savegame and the fallback in sanitize_preferences, so
  // wearing no hat is found in the list like any other choice.
  s.hats_list.set(hats_col::item, 0, -1);
  // The minus one makes up for the no-hat row: row 1 gets first_hat_sprite itself, row 2 the
  // number after it.
  for (int r = 1; r < hats_col::rows; ++r) s.hats_list.set(hats_col::item, r, first_hat_sprite + r - 1);
}

void load_perks(State& s) {
  s.perks_list = eng::Grid(perks_col::width, perks_col::rows);
  for (int r = 0; r < perks_col::rows; ++r) {
    s.perks_list.set(perks_col::item, r, perk_sprites[r]);
    s.perks_list.set(perks_col::text, r, perk_texts[r]);
  }
  // A saved number that matches no perk sprite gives a negative row, and then no perk is marked.
  int in_use = s.perks_list.find(perks_col::item, s.perk);
  if (in_use >= 0) s.perks_list.set(perks_col::use, in_use, 1);
}

eng::Value setting_shown(int row, double value) {
  if (row < 0 || row >= settings_col::rows) return 0;
  const SettingRow& t = setting_rows[row];
  switch (t.shown) {
    case Shown::flag: return value;
    // Light distance 270 gives (270 - 220) / 50 + 1 = 2, and its maximum of 420 gives 5.
    case Shown::level: return eng::number_to_text((value - t.minimum) / t.increment + 1);
    case Shown::seconds: return eng::number_to_text(value) + "s";
    case Shown::minutes: return eng::number_to_text(value) + "m";
  }
  return 0;
}

void load_settings(State& s) {
  s.settings = eng::Grid(settings_col::width, settings_col::rows);
  for (int r = 0; r < settings_col::rows; ++r) {
    const SettingRow& t = setting_rows[r];
    s.settings.set(settings_col::name, r, t.name);
    s.settings.set(settings_col::type, r, t.type);
    s.settings.set(settings_col::minimum, r, t.minimum);
    s.settings.set(settings_col::maximum, r, t.maximum);
    s.settings.set(settings_col::increment, r, t.increment);
    s.settings.set(settings_col::recommended_value, r, t.recommended_value);
    s.settings.set(settings_col::setting, r, setting_shown(r, t.recommended_value));
    // Each load puts the match settings back to their recommended values.
    s.*t.global = t.recommended_value;
  }
}

// Writing through the reference changes the live setting but not the text in the grid. An unknown
// row yields the recommended toggle.
double& setting_global(State& s, int row) {
  if (row < 0 || row >= settings_col::rows) row = setting_row::recommended;
  return s.*setting_rows[row].global;
}

// A language that matches no key falls back to the English column.
int language_column(const State& s) {
  for (int c = 0; c < s.languages.width(); ++c) {
    const eng::Value& key = s.languages.get(c, 0);
    if (key.is_text() && key.text() == s.language) return c;
  }
  return languages_col::english;
}

std::string language_text(const State& s, int row) {
  const eng::Value& v = s.languages.get(language_column(s), row);
  return v.is_text() ? v.text() : std::string();
}

// The perks come after the save file: they mark the saved perk in use.
void load_content(State& s) {
  load_languages(s);
  load_colours(s);
  // Appends to the friends grid, so make_grids must have run first, and loading again without
  // emptying the grid would list the friends twice.
  load_friends(s);
  load_settings(s);
  load_savegame(s);
  load_hats(s);
  load_perks(s);
}

}  // namespace game
