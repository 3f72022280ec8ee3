// The shipped offline round played by the program: tests/scripts/
// offline_round.script starts the practice round from the main menu and
// walks on rm_map1; the last frame shows the sight disc's hard edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "engine/gfx/gfx.h"
#include "tests/core/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The sight disc of the default light distance, 270: its edge lies this far
// from the view's centre.
constexpr double kEdge = 135;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int brightness(const eng::Image& img, double x, double y) {
  const eng::Colour c = eng::pixel_colour(img.get(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
  return eng::colour_red(c) + eng::colour_green(c) + eng::colour_blue(c);
}

TEST(Overlay, TheOfflineRoundShowsTheHardSightEdge) {
  const fs::path dir = game::testing::scratch_dir("airlock_offline_round");
  fs::remove_all(dir);
  game::testing::with_current_version(dir);
  const std::string cmd = "cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 '" + AIRLOCK_PROGRAM +
                          "' --headless --service 127.0.0.1:1 --data d --seed 7 --frames 110 --script '" +
                          AIRLOCK_SOURCE_DIR + "/tests/scripts/offline_round.script' --shot last.png" +
                          " --report report.json 2>err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read(dir / "err.txt");
  const std::string report = read(dir / "report.json");
  EXPECT_NE(report.find("\"room\": \"rm_map1\""), std::string::npos) << report;
  std::string why;
  auto frame = eng::load_png(dir / "last.png", &why);
  ASSERT_TRUE(frame) << why;

  // Along rays from the view's centre (the frame's: view 0 fills it), the
  // pixels just inside and just outside a radius: where the ray crosses open
  // floor at the disc's edge, the live room gives way to the static scene,
  // the floor at 128/255 of its brightness. Hull and hidden parts look the
  // same on both sides, and the art's own edges lie at other radii on other
  // rays, so the halving gathers at the edge and not a few pixels off it.
  const double cx = frame->width / 2.0, cy = frame->height / 2.0;
  auto halved_at = [&](double r) {
    int n = 0;
    for (int i = 0; i < 360; ++i) {
      const double a = 2 * M_PI * i / 360, dx = std::cos(a), dy = std::sin(a);
      const int in = brightness(*frame, cx + (r - 1) * dx, cy + (r - 1) * dy);
      const int out = brightness(*frame, cx + (r + 1) * dx, cy + (r + 1) * dy);
      if (in > 60 && std::abs(out * 255.0 / 128 - in) <= 0.08 * in + 4) ++n;
    }
    return n;
  };
  const int at_edge = halved_at(kEdge);
  EXPECT_GE(at_edge, 60) << "rays halved at the edge";
  for (double off : {-6.0, -4.0, 4.0, 6.0})
    EXPECT_LE(halved_at(kEdge + off) * 4, at_edge) << "the fall is not " << off << " px off the edge";
  fs::remove_all(dir);
}

}  // namespace
