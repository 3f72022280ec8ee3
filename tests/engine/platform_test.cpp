#include "engine/base/platform.h"

#include <gtest/gtest.h>

#include <set>

namespace eng {
namespace {

TEST(Platform, TestModeClocksMoveOnlyWhenAdvanced) {
  Platform p;
  int64_t t0 = p.now_us();
  EXPECT_EQ(p.now_us(), t0);
  p.set_wall_clock({2026, 12, 26, 23, 59, 50});
  p.advance_us(15'000'000);
  // Both clocks move together: 15,000,000 µs is 15,000 ms, and 23:59:50 on the 26th plus 15 s is
  // 00:00:05 on the 27th.
  EXPECT_EQ(p.now_ms(), t0 / 1000 + 15'000);
  WallTime w = p.wall_clock();
  EXPECT_EQ(w.day, 27);
  EXPECT_EQ(w.hour, 0);
  EXPECT_EQ(w.minute, 0);
  EXPECT_EQ(w.second, 5);
}

TEST(Platform, FatalThrowsTheExactTextInTests) {
  Platform p;
  try {
    p.fatal("Unknown p2p message with message id 77 received!");
    // Reached only if fatal returns instead of throwing.
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Unknown p2p message with message id 77 received!");
  }
}

TEST(Random, SeededGeneratorsRepeatAndStayInRange) {
  Random a(42), b(42);
  std::set<int64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    int64_t x = a.integer(3);
    // Both generators must make the same draws in the same order, or their sequences drift apart;
    // so each draw from a is matched by one from b.
    EXPECT_EQ(x, b.integer(3));
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 3);
    seen.insert(x);
    double r = a.real(2.0);
    EXPECT_EQ(r, b.real(2.0));
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 2.0);
  }
  // integer(3) includes its upper end, giving 0, 1, 2 and 3, whereas real(2.0) stays below 2.
  EXPECT_EQ(seen.size(), 4u) << "both ends of integer(n) are reachable";
  EXPECT_EQ(a.integer_range(5, 5), 5);
  std::vector<std::string> one{"only"};
  EXPECT_EQ(a.choose(one), "only");
}

TEST(Platform, TwoPlatformsAreIndependent) {
  Platform a, b;
  a.network_present = false;
  a.advance_us(1000);
  a.debug("x");
  EXPECT_TRUE(b.network_present);
  EXPECT_EQ(b.now_us(), 0);
  EXPECT_TRUE(b.debug_lines().empty());
}

TEST(Platform, StandInsRecordWhatWasAsked) {
  Platform p;
  p.open_url("https://example.invalid/");
  p.keyboard.show(1);
  p.notify("Invite", "Bob invited you", 0);
  p.ads.init(p.ads.app_id);
  EXPECT_FALSE(p.ads.interstitial_loaded());
  p.ads.load_interstitial(p.ads.interstitial_unit_id);
  EXPECT_TRUE(p.ads.interstitial_loaded());
  EXPECT_EQ(p.opened_urls.size(), 1u);
  EXPECT_TRUE(p.keyboard.visible);
  EXPECT_EQ(p.notifications.at(0).text, "Bob invited you");
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

TEST(Platform, AFixedSeedMakesEveryRandomizeRepeat) {
  for (Platform::Mode mode : {Platform::Mode::real, Platform::Mode::test}) {
    Platform a(mode), b(mode);
    // The seed has to be set before randomize, which then uses it in real mode too.
    a.fixed_seed = b.fixed_seed = 1234;
    a.randomize();
    int64_t first = a.random.integer(1000000);
    b.randomize();
    EXPECT_EQ(b.random.integer(1000000), first);
    a.randomize();
    // A second randomize goes back to 1234 rather than on to a new seed.
    EXPECT_EQ(a.random.current_seed(), 1234u);
  }
}

}  // namespace
}  // namespace eng
