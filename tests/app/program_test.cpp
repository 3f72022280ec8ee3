// The program with --script, --seed and --report: a played script changes
// the run, equal inputs give equal runs, and every bad script, seed or
// report path ends the program with a message before (or after) the frames
// as a bad --shot does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "tests/core/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class ScriptOption : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = game::testing::scratch_dir("airlock_script");
    fs::remove_all(dir);
    game::testing::with_current_version(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs the program headless with its data under `name`; the exit code.
  // Port 1 keeps it from reaching any service listening on this machine.
  int run(const std::string& name, const std::string& args) {
    std::string cmd = "cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 '" + std::string(AIRLOCK_PROGRAM) +
                      "' --headless --service 127.0.0.1:1 --data '" + name + "' " + args + " 2>'" + name + ".err'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err(const std::string& name) { return read(dir / (name + ".err")); }

  fs::path dir;
};

TEST_F(ScriptOption, APlayedScriptTakesAScreenshotAndTheRunRepeats) {
  write("in.txt", "# the screenshot key\n3 key_tap q\n5 text \"hi\"\n");
  for (const char* name : {"a", "b"}) {
    std::string n = name;
    ASSERT_EQ(run(n, "--frames 12 --seed 42 --script in.txt --shot " + n + ".png --report " + n + ".json"), 0)
        << err(n);
  }
  EXPECT_TRUE(fs::exists(dir / "a" / "Screens" / "Screen_0.png"));
  std::string report = read(dir / "a.json");
  EXPECT_NE(report.find("\"frame\": 11"), std::string::npos) << report;
  EXPECT_NE(report.find("\"room\": \"rm_main\""), std::string::npos) << report;
  EXPECT_NE(report.find("\"player\": null"), std::string::npos) << report;
  EXPECT_EQ(read(dir / "b.json"), report);
  EXPECT_EQ(read(dir / "b.png"), read(dir / "a.png"));

  // Without the script no screenshot is taken.
  ASSERT_EQ(run("c", "--frames 12"), 0);
  EXPECT_FALSE(fs::exists(dir / "c" / "Screens" / "Screen_0.png"));
}

// A run that rasterises nothing plays as a drawn one: the draw events run
// (the round's HUD and input among them), so the practice round's report
// is the same.
TEST_F(ScriptOption, ARunWithoutRasterisingPlaysAsADrawnOne) {
  write("in.txt", "2 key_tap escape\n10 key_tap space\n20 key_tap enter\n40 pointer_down 400 200\n");
  ASSERT_EQ(run("drawn", "--frames 150 --seed 9 --script in.txt --report drawn.json"), 0) << err("drawn");
  ASSERT_EQ(run("blind", "--frames 150 --seed 9 --script in.txt --report blind.json --no-raster"), 0) << err("blind");
  const std::string report = read(dir / "drawn.json");
  EXPECT_NE(report.find("\"room\": \"rm_map1\""), std::string::npos) << report;
  EXPECT_EQ(read(dir / "blind.json"), report);
}

TEST_F(ScriptOption, AWindowPlaysTheScriptToo) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  write("in.txt", "2 key_tap q\n");
  std::string cmd = "cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x800x24' '" +
                    std::string(AIRLOCK_PROGRAM) +
                    "' --frames 8 --service 127.0.0.1:1 --data w --script in.txt --report w.json 2>w.err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << err("w");
  EXPECT_EQ(err("w").find("No window"), std::string::npos) << "the window did not open";
  EXPECT_TRUE(fs::exists(dir / "w" / "Screens" / "Screen_0.png"));
  EXPECT_NE(read(dir / "w.json").find("\"frame\": 7"), std::string::npos);
}

TEST_F(ScriptOption, ABadScriptEndsTheProgramBeforeAnyFrame) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0 key_down a\n1 key_down 300\n", "bad.txt:2: \"300\" is no key: a code 0-255 or a key name\n"},
      {"1 pointer_down nan 2\n", "bad.txt:1: the coordinates must be finite numbers\n"},
      {"1 text \"\xC3\x28\"\n", "bad.txt:1: the line is not valid UTF-8\n"},
      {"#\n#\n5 key_down a\n", "bad.txt:3: frame 5 is past the last frame of the run (--frames 5)\n"},
  };
  for (const Case& c : cases) {
    write("bad.txt", c.text);
    EXPECT_EQ(run("bad", "--frames 5 --script bad.txt --report bad.json"), 2) << c.text;
    EXPECT_EQ(err("bad"), c.message);
    // Not a frame ran: the data directory was never made, no report written.
    EXPECT_FALSE(fs::exists(dir / "bad"));
    EXPECT_FALSE(fs::exists(dir / "bad.json"));
  }
  EXPECT_EQ(run("none", "--frames 5 --script missing.txt"), 2);
  EXPECT_EQ(err("none"), "missing.txt: cannot be read\n");
  EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(ScriptOption, ABadSeedIsRefusedAndAnUnwritableReportFailsTheRun) {
  for (const char* seed : {"-1", "x", "1.5", "18446744073709551616", "\"\""}) {
    EXPECT_EQ(run("s", std::string("--frames 2 --seed ") + seed), 2) << seed;
    EXPECT_NE(err("s").find("--seed needs a whole number"), std::string::npos) << err("s");
  }
  EXPECT_EQ(run("r", "--frames 2 --report no/such/dir/r.json"), 1);
  EXPECT_EQ(err("r"), "report: cannot write no/such/dir/r.json\n");
  EXPECT_EQ(run("p", "--frames 2 --shot no/such/dir/p.png"), 1);  // as the picture does
  EXPECT_NE(err("p").find("screenshot:"), std::string::npos);
}

}  // namespace
