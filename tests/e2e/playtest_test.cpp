// The playtest tool as a player runs it: N airlock processes and the
// service on loopback, its verdict read from its output. Whole games take
// the round's two minutes of clock each, so every case is its own test
// (the runs go side by side).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

Outcome playtest(const std::string& args) {
  Outcome r;
  const std::string command = std::string(AIRLOCK_PLAYTEST) + " " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The line of one client's rooms in the output, and the line after it
// (kills, meetings, outcome, statistics and the verdict).
std::string rooms_of(const std::string& output, const std::string& name) {
  const size_t at = output.find(name + " rooms: ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}
std::string summary_of(const std::string& output, const std::string& name) {
  const size_t at = output.find(name + " rooms: ");
  if (at == std::string::npos) return "";
  const size_t from = output.find('\n', at) + 1;
  return output.substr(from, output.find('\n', from) - from);
}

const char* const names[] = {"Ann ", "Bob ", "Cy  ", "Dee ", "Eve ", "Fay ", "Gus ", "Hal ", "Ivy ", "Jo  ", "Kim ", "Lu  "};

// As far as the lobby: every client in the host's lobby.
TEST(Playtest, FourAndTwelvePlayersMeetInOneLobby) {
  for (int players : {4, 12}) {
    Outcome r = playtest("--players " + std::to_string(players) + " --goal lobby --seed 3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, "rm_lobby\n"), players) << r.output;
    EXPECT_EQ(count(r.output, ": ok\n"), players) << r.output;
    EXPECT_NE(r.output.find("playtest: passed"), std::string::npos);
  }
}

// Four players in the infected mode: the host's Start, a round walked and
// acted in at random that the clock ends (or the infected win), one result
// everywhere, and play again back to the host's lobby.
TEST(Playtest, FourPlayersPlayAnInfectedRoundToTheEndAndPlayAgain) {
  Outcome r = playtest("--players 4 --seed 3");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("playtest: passed"), std::string::npos);
  EXPECT_EQ(rooms_of(r.output, "Ann "), "Ann  rooms: rm_init rm_main rm_login rm_team rm_lobby rm_map1 rm_end rm_lobby")
      << r.output;
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(rooms_of(r.output, names[i]).ends_with("rm_join rm_lobby rm_map1 rm_end rm_lobby")) << r.output;
  int infected = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string line = summary_of(r.output, names[i]);
    EXPECT_NE(line.find("games_started 1,"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(": ok")) << line;
    if (line.find(" as imposter;") != std::string::npos) ++infected;
  }
  // The survivors' win by the clock, or the infected's.
  EXPECT_TRUE(count(r.output, "outcome 2 as") == 4 || count(r.output, "outcome 1 as") == 4) << r.output;
  EXPECT_GE(infected, 1) << r.output;
}

// Twelve in chosen sides: the last to join is the imposter, the crew vote
// it out at the meeting the round clock calls; everybody back on the mode
// screen, and in the host's new lobby.
TEST(Playtest, TwelvePlayersInChosenSidesVoteTheImposterOut) {
  Outcome r = playtest("--players 12 --seed 5");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("playtest: passed"), std::string::npos);
  for (int i = 0; i < 12; ++i) {
    EXPECT_TRUE(rooms_of(r.output, names[i]).ends_with("rm_lobby rm_map1 rm_end rm_team" +
                                                        std::string(i == 0 ? "" : " rm_join") + " rm_lobby"))
        << r.output;
    const std::string line = summary_of(r.output, names[i]);
    EXPECT_NE(line.find("outcome 2 as " + std::string(i == 11 ? "imposter" : "crew")), std::string::npos) << line;
    EXPECT_EQ(line.find("meetings 0,"), std::string::npos) << line;
    EXPECT_NE(line.find(i == 11 ? "games_won 0, games_lost 1" : "games_won 1, games_lost 0, wins_as_rogue 0, wins_as_tamsel 1"),
              std::string::npos)
        << line;
  }
}

// A cut or a stalled imposter, 15 s into the round: the others' round ends
// as after its departure (result -1, no statistics) and they play again;
// the faulty client goes back to the main menu, logs in again and joins
// the host's new lobby.
class PlaytestFault : public ::testing::TestWithParam<const char*> {};

TEST_P(PlaytestFault, TheImposterGoesTheOthersPlayOnAndItComesBack) {
  Outcome r = playtest(std::string("--players 5 --seed 4 --fault ") + GetParam());
  ASSERT_EQ(r.status, 0) << r.output;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NE(rooms_of(r.output, names[i]).find("rm_map1 rm_end rm_team"), std::string::npos) << r.output;
    EXPECT_NE(summary_of(r.output, names[i]).find("outcome -1 as crew; games_started 1, games_won 0, games_lost 0"),
              std::string::npos)
        << r.output;
  }
  EXPECT_EQ(rooms_of(r.output, "Eve "),
            "Eve  rooms: rm_init rm_main rm_login rm_team rm_join rm_lobby rm_map1 rm_main rm_login rm_team rm_join "
            "rm_lobby")
      << r.output;
  EXPECT_NE(summary_of(r.output, "Eve ").find("outcome none; games_started 1,"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Playtest, PlaytestFault, ::testing::Values("cut", "stall"));

// The service stopped while everyone is on the end screen and started
// again on its database: everyone reaches the main menu, logs in again and
// meets in the host's new lobby.
TEST(Playtest, AfterARestartOnTheEndScreenEveryoneMeetsAgain) {
  Outcome r = playtest("--players 4 --seed 6 --fault restart");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(rooms_of(r.output, "Ann "),
            "Ann  rooms: rm_init rm_main rm_login rm_team rm_lobby rm_map1 rm_end rm_main rm_login rm_team rm_lobby")
      << r.output;
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(rooms_of(r.output, names[i]).ends_with("rm_map1 rm_end rm_main rm_login rm_team rm_join rm_lobby"))
        << r.output;
}

// The lobby goal's cut: the last client goes back through the main menu
// and ends in the lobby (the cut may come before or after its first join,
// as the processes' start-ups fall); the host never leaves it.
TEST(Playtest, ACutClientComesBackWithoutTheOthersLeaving) {
  Outcome r = playtest("--players 4 --goal lobby --fault cut");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string dee = rooms_of(r.output, "Dee ");
  EXPECT_EQ(count(dee, "rm_main"), 2) << r.output;
  EXPECT_TRUE(dee.ends_with("rm_lobby")) << r.output;
  EXPECT_EQ(rooms_of(r.output, "Ann "), "Ann  rooms: rm_init rm_main rm_login rm_team rm_lobby") << r.output;
}

TEST(Playtest, BadArgumentsAreRefused) {
  for (const char* args : {"3", "--players 13", "--fault fire", "--bogus", "--mode chosen --players 4", "--mode fog"}) {
    Outcome r = playtest(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
  }
}

}  // namespace
