// The content tables and the text lookup.
#include <gtest/gtest.h>

#include "core/core.h"
#include "engine/base/text.h"

namespace game {
namespace {

// A fresh State for each call, so a test that changes the language or a perk leaves nothing behind
// for the next one.
State loaded() {
  State s;
  load_languages(s);
  load_colours(s);
  load_settings(s);
  load_hats(s);
  load_perks(s);
  return s;
}

// The row total of 44 comes from the four filled ranges: 11 rows (1 to 11), 22 (30 to 51), 7 (70
// to 76) and 4 (80 to 83). A new text row has to be added both to the ranges and to the total.
TEST(Languages, RowZeroHoldsTheKeysAndFortyFourRowsHoldTexts) {
  State s = loaded();
  ASSERT_EQ(s.languages.width(), 4);
  ASSERT_EQ(s.languages.height(), 100);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.languages.get(c, 0), eng::Value(language_keys[c]));
  int text_rows = 0;
  for (int r = 1; r < 100; ++r) {
    bool in_ranges = (r <= 11) || (r >= 30 && r <= 51) || (r >= 70 && r <= 76) || (r >= 80 && r <= 83);
    for (int c = 0; c < 4; ++c) {
      const eng::Value& v = s.languages.get(c, r);
      if (in_ranges) {
        // An ASSERT rather than an EXPECT, because the next lines read the cell as text and must
        // not run on a number.
        ASSERT_TRUE(v.is_text()) << "row " << r << " column " << c;
        EXPECT_FALSE(v.text().empty()) << "row " << r << " column " << c;
        EXPECT_TRUE(eng::utf8_valid(v.text()));
      } else {
        // Rows between the ranges hold the number 0, not an empty text; the comparison tells the
        // two apart.
        EXPECT_EQ(v, eng::Value(0)) << "row " << r << " column " << c;
      }
    }
    text_rows += in_ranges;
  }
  EXPECT_EQ(text_rows, 44);
}

// Spot checks by row number. Code elsewhere asks for a text by its row, as language_text(s, 30)
// does below, so a row inserted in the middle would shift the ones after it and show up here.
TEST(Languages, TellingRowsInEveryLanguage) {
  struct Case {
    int row;
    const char* text[4];
  };
  // A null entry means that this column is not checked for the row. Row 76 appears twice: first
  // with its English text alone, later with the four languages.
  const Case cases[] = {
      {1, {"ONLINE", "EN LÍNEA", "ONLINE", "ОНЛАЙН"}},
      {7, {"Enter your name", nullptr, nullptr, nullptr}},
      {11, {"OFFLINE", "DESCONECTADO", "DESLIGADO", "НЕ В СЕТИ"}},
      {34, {"Who is the imposter?", "¿Quién es el impostor?", "Quem é o impostor?", "Кто самозванец?"}},
      {38, {" was an imposter.", " era un impostor.", " era um impostor.", " был самозванцем."}},
      {44, {"Most players#disconnected", "Jugadores#desconectados", "Jogadores#desconectou", "Игроки#отключены"}},
      {70, {"Recommended", nullptr, nullptr, nullptr}},
      {73, {"Kill cooldown", "Matar enfriamiento", "Kill cooldown", "Перезарядка убийства"}},
      {76, {"Kill distance", nullptr, nullptr, nullptr}},
      {80, {"Color", "Color", "Cor", "Цвет"}},
      {83, {"Game", nullptr, nullptr, nullptr}},
      // Our own translations where a word-for-word one reads wrong.
      {10, {"Total players", "Total de jugadores", "Total de jogadores", "Всего игроков"}},
      {71, {"Light distance", "Alcance de la luz", "Alcance da luz", "Дальность света"}},
      {76, {"Kill distance", "Distancia para matar", "Distância de abate", "Дальность убийства"}},
  };
  State s = loaded();
  for (const Case& c : cases)
    for (int col = 0; col < 4; ++col) {
      if (!c.text[col]) continue;
      EXPECT_EQ(s.languages.get(col, c.row), eng::Value(c.text[col])) << c.row;
    }
}

// Rows 38 and 39 are joined straight onto a player's name, so the blank has to be part of the
// text: "Ann" and " was an imposter." give "Ann was an imposter."
TEST(Languages, TextsThatFollowANameStartWithABlankInEveryLanguage) {
  State s = loaded();
  for (int row : {38, 39})
    for (int c = 0; c < 4; ++c) EXPECT_EQ(s.languages.get(c, row).text().front(), ' ') << row << "/" << c;
  // Line breaks stay where English has them.
  for (int c = 0; c < 4; ++c) EXPECT_NE(s.languages.get(c, 44).text().find('#'), std::string::npos);
}

// The preference is compared exactly: "klingon" is unknown and "Russian" differs in its capital
// letter, so both get the English column.
TEST(Languages, LookupFollowsThePreferenceAndFallsBackToEnglish) {
  State s = loaded();
  const struct {
    const char* language;
    const char* expected;
  } cases[] = {
      {"english", "Players"},  {"spanish", "Jugadores"}, {"portuguese", "Jogadores"},
      {"russian", "Игроки"},   {"klingon", "Players"},   {"", "Players"},
      {"Russian", "Players"},
  };
  for (const auto& c : cases) {
    s.language = c.language;
    EXPECT_EQ(language_text(s, 30), c.expected) << c.language;
  }
  // Row 20 lies between the filled ranges 1 to 11 and 30 to 51 and holds the number 0, so the
  // lookup has to cope with a cell that is not text.
  s.language = "russian";
  EXPECT_EQ(language_column(s), languages_col::russian);
  EXPECT_EQ(language_text(s, 20), "");  // a row without text
}

TEST(ColoursTable, WalkSpritesInOrderNoneChosen) {
  State s = loaded();
  ASSERT_EQ(s.colours.width(), 2);
  ASSERT_EQ(s.colours.height(), 13);
  // The order is part of the content: row 1 has sprite 6 and row 2 has sprite 3. From row 3 on the
  // sprites go up by three, from 10 to 37 in row 12, so no single formula covers the table.
  const int walk[] = {1, 6, 3, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37};
  for (int r = 0; r < 13; ++r) {
    EXPECT_EQ(s.colours.num(colours_col::sprite, r), walk[r]);
    EXPECT_EQ(s.colours.num(colours_col::chosen, r), 0);
  }
}

// Row 0 is the choice of no hat, marked -1. After it row r holds sprite 102 + r: row 1 is 103 and
// row 14 is 116.
TEST(Hats, NoHatThenSprites103To116) {
  State s = loaded();
  ASSERT_EQ(s.hats_list.height(), 15);
  EXPECT_EQ(s.hats_list.num(hats_col::item, 0), -1);
  for (int r = 1; r < 15; ++r) EXPECT_EQ(s.hats_list.num(hats_col::item, r), 102 + r);
}

TEST(Perks, TheSavedPerkIsInUse) {
  const struct {
    double perk;
    // The row whose use cell must be 1, or -1 when no row may be marked.
    int row_in_use;
  } cases[] = {{0, -1}, {198, 0}, {200, 2}, {201, 3}, {202, -1}, {199.5, -1}};
  // The saved perk must match an item exactly. 200 marks row 2, since the items start at 198; 202
  // is past the last item, 201; and 199.5 marks neither neighbour, which rules out rounding.
  for (const auto& c : cases) {
    State s;
    // Set before load_perks, which fills the use column from it. That is why this loop builds its
    // own State instead of calling loaded().
    s.perk = c.perk;
    load_perks(s);
    ASSERT_EQ(s.perks_list.height(), 4);
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(s.perks_list.num(perks_col::use, r), r == c.row_in_use ? 1 : 0) << c.perk << " row " << r;
  }
  State s = loaded();
  EXPECT_EQ(s.perks_list.num(perks_col::item, 0), 198);
  EXPECT_EQ(s.perks_list.get(perks_col::text, 0), eng::Value("Footprints##See players footprints"));
  EXPECT_EQ(s.perks_list.get(perks_col::text, 1), eng::Value("Footsteps##Hear players walking"));
  EXPECT_EQ(s.perks_list.get(perks_col::text, 2), eng::Value("Proxy Scan##Detect alive players"));
  EXPECT_EQ(s.perks_list.get(perks_col::text, 3), eng::Value("Electrostatic##Detect active consoles"));
  EXPECT_EQ(s.perks_list.num(perks_col::item, 3), 201);
}

TEST(SettingsTable, TableAndGlobals) {
  State s;
  // -5 is no valid value for these six settings, so a global that load_settings fails to write
  // cannot pass by its default.
  s.light_distance = s.voting_time = s.kill_cooldown = s.move_speed = s.round_time = s.kill_distance = -5;
  load_settings(s);
  ASSERT_EQ(s.settings.width(), 7);
  ASSERT_EQ(s.settings.height(), 7);
  const struct {
    const char* name;
    int type;
    double min, max, inc, rec;
    // What the menu shows, which is not always the stored value. The two distances and the speed
    // show their step, counted from 1: light distance 270 is (270 - 220) / 50 + 1 = 2. Times show
    // their unit, and row 0 stays a plain number.
    eng::Value shown;
  } rows[] = {
      {"Recommended", 1, 0, 0, 0, 1, 1},
      {"Light distance", 0, 220, 420, 50, 270, "2"},
      {"Voting time", 0, 30, 120, 30, 60, "60s"},
      {"Kill cooldown", 0, 10, 30, 10, 10, "10s"},
      {"Move speed", 0, 2, 8, 2, 4, "2"},
      {"Round time", 0, 2, 5, 1, 2, "2m"},
      {"Kill distance", 0, 30, 120, 30, 60, "2"},
  };
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(s.settings.get(settings_col::name, r), eng::Value(rows[r].name));
    EXPECT_EQ(s.settings.num(settings_col::type, r), rows[r].type);
    EXPECT_EQ(s.settings.num(settings_col::minimum, r), rows[r].min);
    EXPECT_EQ(s.settings.num(settings_col::maximum, r), rows[r].max);
    EXPECT_EQ(s.settings.num(settings_col::increment, r), rows[r].inc);
    EXPECT_EQ(s.settings.num(settings_col::recommended_value, r), rows[r].rec);
    EXPECT_EQ(s.settings.get(settings_col::setting, r), rows[r].shown) << r;
    // Loading also puts the recommended value into the global behind the row, so table and globals
    // start out in agreement.
    EXPECT_EQ(setting_global(s, r), rows[r].rec);
  }
  // The loop reached the globals by row number; these lines name the fields, which ties the values
  // to the members the game reads.
  EXPECT_EQ(s.light_distance, 270);
  EXPECT_EQ(s.voting_time, 60);
  EXPECT_EQ(s.kill_cooldown, 10);
  EXPECT_EQ(s.move_speed, 4);
  EXPECT_EQ(s.round_time, 2);
  EXPECT_EQ(s.kill_distance, 60);
  EXPECT_EQ(s.recommended, 1);
}

// The upper ends of the ranges: light distance 420 is step (420 - 220) / 50 + 1 = 5, and move
// speed 8 is step (8 - 2) / 2 + 1 = 4. The recommended row has no steps, so even -1 comes back
// unchanged as a number.
TEST(SettingsTable, ShownValuesForSteppedValues) {
  EXPECT_EQ(setting_shown(setting_row::light_distance, 420), eng::Value("5"));
  EXPECT_EQ(setting_shown(setting_row::voting_time, 120), eng::Value("120s"));
  EXPECT_EQ(setting_shown(setting_row::round_time, 5), eng::Value("5m"));
  EXPECT_EQ(setting_shown(setting_row::move_speed, 8), eng::Value("4"));
  EXPECT_EQ(setting_shown(setting_row::recommended, -1), eng::Value(-1));
}

}  // namespace
}  // namespace game
