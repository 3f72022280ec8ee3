// The playtest tool as a player runs it: N airlock processes and the
// service on loopback, its verdict read from its output.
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

// As far as the game goes: every client in the host's lobby.
TEST(Playtest, FourAndTwelvePlayersMeetInOneLobby) {
  for (int players : {4, 12}) {
    Outcome r = playtest("--players " + std::to_string(players) + " --goal lobby --seed 3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, "rm_lobby\n"), players) << r.output;
    EXPECT_EQ(count(r.output, ": ok\n"), players) << r.output;
    EXPECT_NE(r.output.find("playtest: passed"), std::string::npos);
  }
}

// The line of one client's rooms in the output.
std::string rooms_of(const std::string& output, const std::string& name) {
  const size_t at = output.find(name + " rooms: ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

TEST(Playtest, ACutClientComesBackWithoutTheOthersLeaving) {
  Outcome r = playtest("--players 4 --goal lobby --fault cut");
  EXPECT_EQ(r.status, 0) << r.output;
  // The last client went back through the main menu and ended in the
  // lobby (the cut may come before or after its first join, as the
  // processes' start-ups fall); the host never left it.
  const std::string dee = rooms_of(r.output, "Dee ");
  EXPECT_EQ(count(dee, "rm_main"), 2) << r.output;
  EXPECT_TRUE(dee.ends_with("rm_lobby")) << r.output;
  EXPECT_EQ(rooms_of(r.output, "Ann "), "Ann  rooms: rm_init rm_main rm_login rm_team rm_lobby") << r.output;
}

TEST(Playtest, BadArgumentsAreRefused) {
  for (const char* args : {"3", "--players 13", "--fault fire", "--bogus"}) {
    Outcome r = playtest(args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
  }
}

}  // namespace
