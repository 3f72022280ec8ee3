// The game program as a player starts it: in a window (under a virtual
// display) and headless, the controller runs, the main-menu stand-in is
// on screen, and both runs draw the same frame; it reaches the service
// program; missing art and an unusable save file are said, not hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "engine/base/ini.h"
#include "engine/gfx/gfx.h"
#include "scratch_dir.h"
#include "tests/support/service_process.h"

namespace {

namespace fs = std::filesystem;

// The menu stand-in's room colour.
constexpr eng::Colour room_colour = 0x3A2A1E;

class GameProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = game::testing::scratch_dir("airlock_program");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game for a few frames; port 1 keeps it from reaching any
  // service that may be listening on this machine.
  // The exit status.
  int run(const std::string& prefix, const std::string& extra, const std::string& name,
          const std::string& service = "127.0.0.1:1", int frames = 5) {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + prefix + " '" + std::string(AIRLOCK_PROGRAM) +
                      "' --frames " + std::to_string(frames) + " --service " + service + " --data '" +
                      (dir / name).string() + "' --shot '" + (dir / (name + ".png")).string() + "' " + extra +
                      " 2>'" + (dir / (name + ".err")).string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir;
};

TEST_F(GameProgram, AHeadlessRunShowsTheMainMenuAndWritesItsFrame) {
  ASSERT_EQ(run("AIRLOCK_DEBUG=1", "--headless", "headless"), 0) << text_of(dir / "headless.err");
  // Every background of the table is there to draw.
  std::string err = text_of(dir / "headless.err");
  EXPECT_NE(err.find("5 backgrounds loaded"), std::string::npos) << err;
  EXPECT_EQ(err.find("background not loaded"), std::string::npos) << err;
  auto shot = eng::load_png(dir / "headless.png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width, 569);
  EXPECT_EQ(shot->height, 320);
  EXPECT_EQ(eng::pixel_colour(shot->get(2, 2)), room_colour);
  // The title and the two labels are drawn over the room colour.
  int drawn = 0;
  for (int y = 40; y < 230; ++y)
    for (int x = 150; x < 420; ++x) drawn += eng::pixel_colour(shot->get(x, y)) != room_colour;
  EXPECT_GT(drawn, 2000);
  // The menu opened: a first run's one write is the version.
  eng::IniFile ini = eng::IniFile::open(dir / "headless" / "savedata.ini");
  EXPECT_EQ(ini.read_real("settings", "version", 0), 131);
}

TEST_F(GameProgram, AWindowShowsTheFrameAHeadlessRunWrites) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_EQ(run("xvfb-run -a -s '-screen 0 1280x800x24'", "", "window"), 0) << text_of(dir / "window.err");
  EXPECT_EQ(text_of(dir / "window.err").find("No window"), std::string::npos) << "the window did not open";
  ASSERT_EQ(run("", "--headless", "headless"), 0);
  auto shown = eng::load_png(dir / "window.png"), headless = eng::load_png(dir / "headless.png");
  ASSERT_TRUE(shown && headless);
  EXPECT_EQ(shown->width, headless->width);
  EXPECT_EQ(shown->pixels, headless->pixels);
}

#ifdef CORVANE_SERVICE_PROGRAM
// The pair a player runs: the game reaches the service over loopback and
// speaks its handshake (a wrong one would be logged as refused).
TEST_F(GameProgram, ReachesTheServiceProgram) {
  testing_support::ServiceProcess service(CORVANE_SERVICE_PROGRAM, dir / "service.log");
  ASSERT_GT(service.pid(), 0);
  ASSERT_NE(service.port(), 0) << "no port line";
  std::string address = "127.0.0.1:" + std::to_string(service.port());
  ASSERT_EQ(run("", "--headless", "online", address, 120), 0) << text_of(dir / "online.err");
  EXPECT_TRUE(service.wait_for_log("connection 1 from 127.0.0.1")) << service.log();
  EXPECT_TRUE(service.wait_for_log("connection 1 closed")) << service.log();
  EXPECT_EQ(service.log().find("refused"), std::string::npos) << service.log();
}
#endif

TEST_F(GameProgram, MissingArtEndsTheStartWithThePath) {
  fs::create_directories(dir / "assets");
  ASSERT_EQ(run("AIRLOCK_ASSETS='" + (dir / "assets").string() + "'", "--headless", "noart"), 1);
  std::string err = text_of(dir / "noart.err");
  EXPECT_NE(err.find((dir / "assets" / "sprites.tsv").string()), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "noart.png"));

  // The tables without the pictures made from them.
  for (const char* table : {"sprites.tsv", "backgrounds.tsv", "sounds.tsv", "fonts.tsv"})
    fs::copy_file(fs::path(AIRLOCK_ASSETS) / table, dir / "assets" / table);
  ASSERT_EQ(run("AIRLOCK_ASSETS='" + (dir / "assets").string() + "'", "--headless", "nopictures"), 1);
  err = text_of(dir / "nopictures.err");
  EXPECT_NE(err.find((dir / "assets" / "sprites").string()), std::string::npos) << err;
}

// A save file the game cannot read is never replaced, and the player is
// told once (a folder in its place cannot be read, whoever runs the test).
TEST_F(GameProgram, AnUnreadableSaveFileIsSaidOnceAndLeftAlone) {
  fs::create_directories(dir / "data" / "savedata.ini" / "kept");
  ASSERT_EQ(run("", "--headless", "data"), 0) << text_of(dir / "data.err");
  std::string err = text_of(dir / "data.err");
  std::string said = "cannot read " + (dir / "data" / "savedata.ini").string();
  size_t first = err.find(said);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(said, first + 1), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(dir / "data" / "savedata.ini" / "kept"));
  EXPECT_FALSE(fs::exists(dir / "data" / "savedata.ini.tmp"));
  EXPECT_TRUE(fs::exists(dir / "data.png"));  // the game still ran
}

}  // namespace
