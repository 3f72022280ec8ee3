// The save file: defaults, writers, the rank rule and the friend sections.
#include <gtest/gtest.h>

#include <fstream>

#include "core_fixture.h"

namespace game {
namespace {

using SaveFile = testing::CoreTest;

void write_file(const std::filesystem::path& p, const std::string& text) {
  // Binary mode writes the bytes as given. The temporary stream closes at the end of the
  // statement, so the text is on disk before the next call reads it.
  std::ofstream(p, std::ios::binary) << text;
}

TEST_F(SaveFile, FirstRunGivesEveryDefault) {
  // Values other than the defaults, so the checks prove that loading assigns them and does not
  // merely leave a new state as it was.
  state.games_won = state.rank = 7;
  state.volume = 0.3;
  load_all();
  EXPECT_EQ(state.games_won, 0);
  EXPECT_EQ(state.games_lost, 0);
  EXPECT_EQ(state.games_started, 0);
  EXPECT_EQ(state.wins_as_tamsel, 0);
  EXPECT_EQ(state.wins_as_rogue, 0);
  EXPECT_EQ(state.coops_started, 0);
  EXPECT_EQ(state.coops_completed, 0);
  EXPECT_EQ(state.coops_sabotaged, 0);
  EXPECT_EQ(state.rank, 0);
  EXPECT_EQ(state.volume, 1);
  EXPECT_EQ(state.sound, 1);
  EXPECT_EQ(state.colour, 43);
  EXPECT_EQ(state.hat, -1);
  EXPECT_EQ(state.perk, 0);
  EXPECT_EQ(state.language, "english");
  EXPECT_EQ(read_username(state), "Enter your name");
  // 0 means that no version has been saved yet.
  EXPECT_EQ(read_saved_version(state), 0);
  EXPECT_EQ(state.friends.height(), 0);
  // Reading wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(savefile_path(state)));
}

TEST_F(SaveFile, ThePlaceholderFollowsTheLanguage) {
  load_all();
  // Changed only in memory: with no saved username, the placeholder is looked up in the current
  // language at each read. A saved name then takes its place.
  state.language = "spanish";
  EXPECT_EQ(read_username(state), "Su nombre");
  save_setting(state, "username", "Lena");
  EXPECT_EQ(read_username(state), "Lena");
}

TEST_F(SaveFile, ChangingTheLanguageCarriesAPlaceholderNameAlong) {
  load_all();
  // Puts the English placeholder in memory, where save_language can recognise it as no real name
  // and swap it for the Russian one, both in memory and in the file.
  state.username = read_username(state);  // as the main menu opens
  save_language(state, "russian");
  EXPECT_EQ(state.language, "russian");
  EXPECT_EQ(state.username, "Введите имя");
  EXPECT_EQ(savefile().read_string("settings", "language", ""), "russian");
  EXPECT_EQ(savefile().read_string("settings", "username", ""), "Введите имя");
  // The saved name is now the Russian placeholder, which must be recognised in turn.
  save_language(state, "portuguese");
  EXPECT_EQ(read_username(state), "Digite seu nome");

  state.username = "Lena";  // a typed name stays as it was
  save_language(state, "spanish");
  EXPECT_EQ(savefile().read_string("settings", "username", ""), "Lena");
  EXPECT_EQ(savefile().read_string("settings", "language", ""), "spanish");

  // An unknown language is refused before anything is stored, so memory and file still agree on
  // Spanish.
  save_language(state, "klingon");  // no such key: nothing changes
  EXPECT_EQ(state.language, "spanish");
  EXPECT_EQ(savefile().read_string("settings", "language", ""), "spanish");
}

TEST_F(SaveFile, PreferencesRoundTrip) {
  load_all();
  save_setting(state, "volume", 0.7);
  save_setting(state, "sound", 0.2);
  save_setting(state, "colour", 44);
  save_setting(state, "hat", 110);
  save_setting(state, "perk", 199);
  save_setting(state, "language", "russian");
  save_setting(state, "username", "Иван");
  save_setting(state, "version", 131);
  // A second state over the same directory, so the values below can only have come from the file.
  // It makes no grids, which load_savegame does without.
  State again;
  again.data_dir = dir;
  load_savegame(again);
  EXPECT_DOUBLE_EQ(again.volume, 0.7);
  EXPECT_DOUBLE_EQ(again.sound, 0.2);
  EXPECT_EQ(again.colour, 44);
  EXPECT_EQ(again.hat, 110);
  EXPECT_EQ(again.perk, 199);
  EXPECT_EQ(again.language, "russian");
  EXPECT_EQ(read_username(again), "Иван");
  EXPECT_EQ(read_saved_version(again), 131);
}

TEST_F(SaveFile, WinsRaiseTheRankAtExactlyTenTwentyThirtyForty) {
  load_all();
  int rank_ups = 0;
  for (int w = 1; w <= 45; ++w) {
    double before = state.rank;
    // Odd wins go to the crew and even ones to the imposters, which makes 23 and 22 of the 45.
    save_win(state, w % 2 ? team_crew : team_imposter);
    EXPECT_EQ(state.games_won, w);
    // Compares with the rank before this win, so a rise of two steps or at the wrong win fails at
    // that very win.
    bool up = state.rank == before + 1;
    EXPECT_EQ(up, w == 10 || w == 20 || w == 30 || w == 40) << "win " << w;
    rank_ups += up;
  }
  EXPECT_EQ(rank_ups, 4);
  eng::IniFile ini = savefile();
  EXPECT_EQ(ini.read_real("stats", "games_won", -1), 45);
  EXPECT_EQ(ini.read_real("stats", "wins_as_tamsel", -1), 23);
  EXPECT_EQ(ini.read_real("stats", "wins_as_rogue", -1), 22);
  EXPECT_EQ(ini.read_real("stats", "rank", -1), 4);
}

TEST_F(SaveFile, RankRuleCountsFromTheSavedStatistics) {
  // The tenth win lifts the saved rank from 2 to 3. A rank worked out from the wins alone would be
  // 1, so the rule is a step up from what was saved.
  write_file(savefile_path(state), "[stats]\ngames_won = 9\nrank = 2\ngames_lost = 3\n");
  load_all();
  save_win(state, team_crew);
  EXPECT_EQ(state.rank, 3);
  save_loss(state);
  EXPECT_EQ(state.games_lost, 4);
  State again;
  again.data_dir = dir;
  load_savegame(again);
  EXPECT_EQ(again.games_won, 10);
  EXPECT_EQ(again.rank, 3);
  EXPECT_EQ(again.games_lost, 4);
  EXPECT_EQ(again.wins_as_tamsel, 1);
}

TEST_F(SaveFile, CounterWritersEachWriteTheirKey) {
  load_all();
  const struct {
    // Pairs each writer with the key it must write and, through a pointer to member, the counter
    // it must raise.
    void (*writer)(State&);
    const char* key;
    double State::*global;
  } cases[] = {
      {save_games_started, "games_started", &State::games_started},
      {save_coop_started, "coops_started", &State::coops_started},
      {save_coop_completed, "coops_completed", &State::coops_completed},
      {save_coop_sabotaged, "coops_sabotaged", &State::coops_sabotaged},
      {save_loss, "games_lost", &State::games_lost},
  };
  for (const auto& c : cases) {
    c.writer(state);
    // The second call shows that the writer adds to the counter and does not just set it to 1.
    c.writer(state);
    EXPECT_EQ(state.*c.global, 2) << c.key;
    EXPECT_EQ(savefile().read_real("stats", c.key, -1), 2) << c.key;
  }
  // The default of -1 comes back only if the key is absent, so a writer must save its own counter
  // and not the whole set.
  EXPECT_EQ(savefile().read_real("stats", "games_won", -1), -1);  // untouched
}

TEST_F(SaveFile, FriendsFillTheFirstFreeSectionAndLeaveAGap) {
  load_all();
  add_friend(state, "Ann", 1);
  add_friend(state, "Bob", 2);
  add_friend(state, "Cid", 3);
  // The sections after it are not renumbered: friend1 is free, and Cid stays in friend2.
  remove_friend(state, "Bob");
  EXPECT_TRUE(savefile().section_exists("friend0"));
  EXPECT_FALSE(savefile().section_exists("friend1"));
  EXPECT_TRUE(savefile().section_exists("friend2"));
  // Takes the lowest free number, so Dan fills friend1 and no friend3 appears.
  add_friend(state, "Dan", 4);
  eng::IniFile ini = savefile();
  EXPECT_EQ(ini.read_string("friend1", "name", ""), "Dan");
  EXPECT_EQ(ini.read_real("friend1", "rank", -1), 4);
  EXPECT_FALSE(ini.section_exists("friend3"));

  State again;
  again.data_dir = dir;
  // load_friends adds rows to the grid, so the grid must have its columns first.
  make_grids(again);
  load_friends(again);
  ASSERT_EQ(again.friends.height(), 3);
  EXPECT_EQ(again.friends.get(friends_col::name, 0), eng::Value("Ann"));
  // Rows follow the section numbers and not the order of adding, so Dan comes before Cid.
  EXPECT_EQ(again.friends.get(friends_col::name, 1), eng::Value("Dan"));
  EXPECT_EQ(again.friends.get(friends_col::name, 2), eng::Value("Cid"));
  EXPECT_EQ(again.friends.num(friends_col::rank, 2), 3);
  EXPECT_EQ(again.friends.num(friends_col::in_session, 2), 0);
}

TEST_F(SaveFile, RemovingAFriendTakesOnlyTheFirstOfThatName) {
  load_all();
  add_friend(state, "Ann", 1);
  add_friend(state, "Ann", 2);
  // Takes friend0 and leaves the Ann of rank 2 in friend1. A name that is not in the list changes
  // nothing.
  remove_friend(state, "Ann");
  remove_friend(state, "Nobody");
  EXPECT_FALSE(savefile().section_exists("friend0"));
  EXPECT_EQ(savefile().read_real("friend1", "rank", -1), 2);
}

TEST_F(SaveFile, FriendsReadInAscendingNumberWithGapsAndDefaults) {
  // Sections are read by number from 0 to 999, whatever their order in the file, so friend1000 is
  // ignored. A missing name becomes an empty text and a missing rank 0.
  write_file(savefile_path(state),
             "[friend999]\nname = \"Zed\"\nrank = 4\n[friend5]\nrank = 1\n[friend1000]\nname = \"Out\"\n"
             "[friend0]\nname = \"Amy\"\n");
  load_all();
  ASSERT_EQ(state.friends.height(), 3);
  EXPECT_EQ(state.friends.get(0, 0), eng::Value("Amy"));
  EXPECT_EQ(state.friends.num(1, 0), 0);
  EXPECT_EQ(state.friends.get(0, 1), eng::Value(""));
  EXPECT_EQ(state.friends.num(1, 1), 1);
  EXPECT_EQ(state.friends.get(0, 2), eng::Value("Zed"));
}

TEST_F(SaveFile, AFullFriendListTakesNoMore) {
  std::string text;
  // Fills every number from 0 to 999, so no free section is left for another friend. Neither the
  // file nor the grid may grow.
  for (int n = 0; n < 1000; ++n) text += "[friend" + std::to_string(n) + "]\nname = \"F\"\n";
  write_file(savefile_path(state), text);
  load_all();
  add_friend(state, "Extra", 1);
  EXPECT_FALSE(savefile().section_exists("friend1000"));
  EXPECT_EQ(state.friends.height(), 1000);
}

TEST_F(SaveFile, DamagedValuesAreKeptInRange) {
  // Volumes are clamped, 7 to 1 and -2 to 0. A hat, colour or language that does not exist goes
  // back to its default, and numbers that are not finite or not numbers at all count as 0.
  write_file(savefile_path(state),
             "[settings]\nvolume = 7\nsound = -2\nhat = 99\ncolour = 5\nlanguage = \"klingon\"\nperk = nan\n"
             "[stats]\ngames_won = inf\nrank = \"lots\"\n");
  load_all();
  // The callback tells which sprites are valid colours. 5 is not among them, so the colour falls
  // back to 43.
  sanitize_preferences(state, [](int sprite) { return sprite == 43 || sprite == 44; });
  EXPECT_EQ(state.volume, 1);
  EXPECT_EQ(state.sound, 0);
  EXPECT_EQ(state.hat, -1);
  EXPECT_EQ(state.colour, 43);
  EXPECT_EQ(state.language, "english");
  EXPECT_EQ(state.perk, 0);
  EXPECT_EQ(state.games_won, 0);
  EXPECT_EQ(state.rank, 0);
}

TEST_F(SaveFile, BrokenTextsAreRepairedBeforeUse) {
  // The doubled backslash leaves the escape itself in the file, to be decoded on reading. A lone
  // FF byte, or C3 with nothing after it, is not valid UTF-8, and each becomes one replacement
  // character.
  write_file(savefile_path(state), "[settings]\nusername = \"Bo\\xFFb\"\n[friend0]\nname = \"\\xC3\"\n");
  load_all();
  // The literal is split because the b would otherwise be read as another digit of the hex escape.
  EXPECT_EQ(read_username(state), "Bo\xEF\xBF\xBD" "b");
  ASSERT_EQ(state.friends.height(), 1);
  EXPECT_EQ(state.friends.get(friends_col::name, 0), eng::Value("\xEF\xBF\xBD"));
}

// The list shows the repaired name, so that is the name a removal asks for.
TEST_F(SaveFile, AFriendWithABrokenNameCanBeRemovedByTheNameShown) {
  write_file(savefile_path(state), "[friend0]\nname = \"Bo\\xFFb\"\n[friend1]\nname = \"Cy\"\n");
  load_all();
  ASSERT_EQ(state.friends.height(), 2);
  // The file holds the raw byte, so the name read from each section has to be repaired in the same
  // way before it is compared.
  remove_friend(state, state.friends.get(friends_col::name, 0).text());
  EXPECT_FALSE(savefile().section_exists("friend0"));
  EXPECT_TRUE(savefile().section_exists("friend1"));
}

TEST_F(SaveFile, SoundPreferencesSurviveTheChecks) {
  write_file(savefile_path(state), "[settings]\nhat = 116\ncolour = 44\nvolume = 0.4\n");
  load_all();
  // Accepts 44 alone, yet hat 116 survives: the callback judges the colour, and hats are checked
  // in another way.
  sanitize_preferences(state, [](int sprite) { return sprite == 44; });
  EXPECT_EQ(state.hat, 116);
  EXPECT_EQ(state.colour, 44);
  EXPECT_DOUBLE_EQ(state.volume, 0.4);
}

// Reads past the game's own file access, so it still sees the real text when a test makes that
// access fail. A missing file gives an empty text.
std::string bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveFileProblems : public SaveFile {
 protected:
  void SetUp() override {
    SaveFile::SetUp();
    // Set before any loading, since the first failed read may already give the one warning.
    state.save_access.warn = [this](const std::string& line) { warnings.push_back(line); };
  }
  // Every writer the game has, once each.
  void write_everything() {
    // Needs load_all first, as the friend writers work on the grids.
    save_win(state, team_crew);
    save_loss(state);
    save_games_started(state);
    save_coop_started(state);
    add_friend(state, "Zed", 2);
    remove_friend(state, "Ann");
    save_setting(state, "volume", 0.5);
    save_setting(state, "username", "Lena");
    save_language(state, "russian");
  }
  std::vector<std::string> warnings;
};

TEST_F(SaveFileProblems, AnUnreadableFileIsLeftByteForByteAndSaidOnce) {
  const std::string original =
      "[settings]\nversion=131\nvolume=0.3\nusername=\"Ann\"\n[stats]\ngames_won=25\nrank=2\n"
      "[friend0]\nname=\"Ann\"\nrank=1\n";
  write_file(savefile_path(state), original);
  // Stands in for the reading, so the failure is the same for any user, even one whom file
  // permissions do not stop. The file itself stays intact for the comparison.
  state.save_access.read = [](const std::filesystem::path&) {
    return eng::FileText{eng::FileText::Status::unreadable, "", "Permission denied"};
  };
  load_all();
  EXPECT_EQ(state.games_won, 0);  // the defaults
  EXPECT_EQ(state.volume, 1);
  EXPECT_EQ(state.friends.height(), 0);
  // Each writer must stop when the file cannot be read. One that took it for an empty file would
  // replace 25 wins with a count starting from 0.
  write_everything();
  EXPECT_EQ(read_saved_version(state), 0);
  EXPECT_EQ(bytes_of(savefile_path(state)), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "savedata.ini.tmp"));
  // Loading and all the writers meet the same problem, but only the first meeting is reported.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(savefile_path(state).string()), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("Permission denied"), std::string::npos) << warnings[0];
}

TEST_F(SaveFileProblems, AFailedWriteIsSaidOnceAndLeavesNoTemporaryFile) {
  write_file(dir / "plain", "a file where the data folder should be");
  // A folder cannot be made below a plain file, so each write fails before it can create anything.
  state.data_dir = dir / "plain" / "airlock";
  load_all();
  write_everything();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((dir / "plain").string()), std::string::npos) << warnings[0];
  EXPECT_EQ(bytes_of(dir / "plain"), "a file where the data folder should be");
  // The game goes on with what it holds in memory.
  EXPECT_EQ(state.games_won, 1);
  EXPECT_EQ(state.language, "russian");
}

TEST_F(SaveFileProblems, AFileThatCannotBeReplacedKeepsItsOldText) {
  write_file(savefile_path(state), "[stats]\ngames_won=3\n");
  load_all();
  // The temporary file cannot be made: a folder holds its name.
  std::filesystem::create_directories(dir / "savedata.ini.tmp" / "x");
  write_everything();
  // New text goes to the temporary file first and replaces the save file only once complete, so a
  // failure on the way leaves the old text whole.
  EXPECT_EQ(bytes_of(savefile_path(state)), "[stats]\ngames_won=3\n");
  EXPECT_EQ(warnings.size(), 1u);
}

// The statistics are counters and the rank a star frame; the rank is also
// shown to the other players, so a hand-edited file must not publish 9.5.
TEST_F(SaveFile, CountersAreWholeAndTheRankAStarFrame) {
  // Counters drop their fraction and are held between 0 and 1e15, where a double still counts in
  // exact steps of one. Ranks are held between 0 and 4: 9 and 12 become 4, 3.5 becomes 3 and -1
  // becomes 0.
  write_file(savefile_path(state),
             "[stats]\ngames_won = -4\ngames_lost = 2.7\ngames_started = 1e300\nrank = 9\n"
             "[friend0]\nname = \"A\"\nrank = -1\n[friend1]\nname = \"B\"\nrank = 3.5\n"
             "[friend2]\nname = \"C\"\nrank = 12\n");
  load_all();
  EXPECT_EQ(state.games_won, 0);
  EXPECT_EQ(state.games_lost, 2);
  EXPECT_EQ(state.games_started, 1e15);
  EXPECT_EQ(state.rank, 4);
  ASSERT_EQ(state.friends.height(), 3);
  EXPECT_EQ(state.friends.get(friends_col::rank, 0), eng::Value(0));
  EXPECT_EQ(state.friends.get(friends_col::rank, 1), eng::Value(3));
  EXPECT_EQ(state.friends.get(friends_col::rank, 2), eng::Value(4));
}

TEST_F(SaveFile, AWinNeverRaisesTheRankPastTheTopStar) {
  // The next win is the tenth, which would raise any lower rank. At 4 it must leave both memory
  // and file as they are.
  write_file(savefile_path(state), "[stats]\ngames_won = 9\nrank = 4\n");
  load_all();
  save_win(state, team_crew);
  EXPECT_EQ(state.rank, 4);
  EXPECT_EQ(savefile().read_real("stats", "rank", 0), 4);
}

// One saved name and what a change from English to Russian must leave in its place.
struct LanguageCase {
  const char* saved;     // "username" in the file, nullptr for none
  const char* expected;  // "username" afterwards
};

// With no name in memory the saved one decides; a real name is never lost.
TEST_F(SaveFile, ALanguageChangeWithNoNameInMemoryKeepsTheSavedName) {
  // "Su nombre" is the Spanish placeholder while the language is English, so a placeholder of
  // another language must be recognised too. With no saved name, the Russian placeholder is
  // written.
  const LanguageCase cases[] = {
      {"Lena", "Lena"},
      {"Enter your name", "Введите имя"},
      {"Su nombre", "Введите имя"},
      {nullptr, "Введите имя"},
  };
  load_all();
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.saved ? c.saved : "(none)");
    // Starts each case without a file, so the name written by the case before cannot serve as the
    // saved one.
    std::filesystem::remove(savefile_path(state));
    if (c.saved) save_setting(state, "username", c.saved);
    state.language = "english";
    state.username = "";
    save_language(state, "russian");
    EXPECT_EQ(savefile().read_string("settings", "username", ""), c.expected);
    EXPECT_EQ(savefile().read_string("settings", "language", ""), "russian");
  }
}

TEST_F(SaveFile, WritesGoIntoAMissingDataDirectory) {
  // Two levels are missing. Loading treats that as a first run, and the first write has to create
  // both folders.
  state.data_dir = dir / "new" / "deeper";
  load_all();
  save_setting(state, "version", 131);
  EXPECT_EQ(read_saved_version(state), 131);
}

}  // namespace
}  // namespace game
