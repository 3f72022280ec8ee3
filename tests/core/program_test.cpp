// The game program as a player starts it: in a window (under a virtual
// display) and headless, the controller runs, the main-menu stand-in is
// on screen, and both runs draw the same frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/base/ini.h"
#include "engine/gfx/gfx.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The menu stand-in's room colour.
constexpr eng::Colour room_colour = 0x3A2A1E;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = game::testing::scratch_dir("airlock_program");
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the game for a few frames; port 1 keeps it from reaching any
  // service that may be listening on this machine.
  int run(const std::string& prefix, const std::string& extra, const std::string& name) {
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + prefix + " '" + std::string(AIRLOCK_PROGRAM) +
                      "' --frames 5 --service 127.0.0.1:1 --data '" + (dir / name).string() + "' --shot '" +
                      (dir / (name + ".png")).string() + "' " + extra + " 2>'" + (dir / (name + ".err")).string() + "'";
    return std::system(cmd.c_str());
  }
  std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir;
};

TEST_F(Program, AHeadlessRunShowsTheMainMenuAndWritesItsFrame) {
  ASSERT_EQ(run("", "--headless", "headless"), 0) << text_of(dir / "headless.err");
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

TEST_F(Program, AWindowShowsTheFrameAHeadlessRunWrites) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_EQ(run("xvfb-run -a -s '-screen 0 1280x800x24'", "", "window"), 0) << text_of(dir / "window.err");
  EXPECT_EQ(text_of(dir / "window.err").find("No window"), std::string::npos) << "the window did not open";
  ASSERT_EQ(run("", "--headless", "headless"), 0);
  auto shown = eng::load_png(dir / "window.png"), headless = eng::load_png(dir / "headless.png");
  ASSERT_TRUE(shown && headless);
  EXPECT_EQ(shown->width, headless->width);
  EXPECT_EQ(shown->pixels, headless->pixels);
}

}  // namespace
