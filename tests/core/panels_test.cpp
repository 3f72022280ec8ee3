// The error texts, the renaming login and the loading spinner.
#include <gtest/gtest.h>

#include "core_fixture.h"

namespace game {
namespace {

using Panels = testing::CoreTest;

// The texts are compared in full, including each #, which the text drawing turns into a line
// break.
TEST(ErrorTexts, CodesFiftyFourToSixtyExactly) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {54, "Download the latest verion!"},
      {55, "No connection found."},
      {56, "Session is full or#has already started."},
      {57, "Session has maximum players#on your team."},
      {58, "Session is no longer available."},
      {59, "You may have been inactive or#your connection is slow."},
      {60, "You were kicked."},
  };
  for (const auto& c : cases) {
    // A fresh state for each code, so a text left by the case before cannot make this one pass.
    State s;
    error_init(s, c.code);
    EXPECT_EQ(s.error, c.text) << c.code;
  }
}

TEST_F(Panels, OtherCodesKeepTheText) {
  // 53 and 61 sit just outside the table on either side. None of these codes may start a login
  // either, which the empty call list shows.
  for (int code : {0, 2, 3, 4, 6, 53, 61, -1}) {
    state.error = "before";
    error_init(state, code);
    EXPECT_EQ(state.error, "before") << code;
  }
  EXPECT_TRUE(net.calls.empty());
  error_init(state, 56);
  error_init(state, 60);  // a second error replaces the first
  EXPECT_EQ(state.error, "You were kicked.");
}

TEST_F(Panels, ATakenNameIsTriedAgainRenamed) {
  const struct {
    const char* name;
    const char* renamed;  // nullptr: no new login
  } cases[] = {
      {"Bob", "Bob1"},       {"Bob1", "Bob2"},     {"B1ob", "Bob2"},   {"Bob9", "Bob10"},
      {"Bob10", nullptr},    {"Bob007", "Bob8"},   {"Иван", "Иван1"},  {"Jo_e.3", "Jo_e.4"},
      {"Bob99999999999999999999999", nullptr},     {"", "1"},
  };
  for (int code : {login_password_required, login_name_in_use}) {
    for (const auto& c : cases) {
      // Emptied for each case, because the whole list is compared below: the new name must be set
      // before the login is executed.
      net.calls.clear();
      state.username = c.name;
      state.error = "";
      error_init(state, code);
      EXPECT_EQ(state.error, "");
      if (c.renamed) {
        EXPECT_EQ(state.username, c.renamed);
        EXPECT_EQ(net.calls, (std::vector<std::string>{"cvn_login_set_username " + std::string(c.renamed),
                                                       "cvn_login_execute"}));
      } else {
        EXPECT_EQ(state.username, c.name);
        EXPECT_TRUE(net.calls.empty()) << c.name;
      }
    }
  }
}

TEST_F(Panels, RenamingRunsUpToTenAndStops) {
  state.username = "Ann";
  // The first ten calls go from Ann1 to Ann10. The last five find the number at 10 and do nothing,
  // so a server that keeps refusing cannot cause endless logins.
  for (int i = 0; i < 15; ++i) error_init(state, login_name_in_use);
  EXPECT_EQ(state.username, "Ann10");
  EXPECT_EQ(net.count("cvn_login_execute"), 10);
  // The new name is not saved.
  EXPECT_FALSE(std::filesystem::exists(savefile_path(state)));
}

TEST(NameDigits, ReadInOrderWithSaturation) {
  EXPECT_EQ(name_digits_value("abc"), 0);
  EXPECT_EQ(name_digits_value("a1b2c3"), 123);
  EXPECT_EQ(name_digits_value("007"), 7);
  // Twenty nines do not fit in 64 bits. Stopping at the largest value keeps the number above the
  // renaming limit, where an overflow could wrap it below.
  EXPECT_EQ(name_digits_value("99999999999999999999"), INT64_MAX);
  EXPECT_EQ(name_digits_value("٣"), 0);  // only ASCII digits count
}

TEST_F(Panels, SpinnerTimesOutOnItsThreeHundredthDrawnFrame) {
  LoadSpinner sp;
  load_init(sp);
  EXPECT_EQ(sp.load, 1);
  EXPECT_EQ(sp.load_timer, 300);
  EXPECT_EQ(sp.load_index, 0);
  // The timer starts at 300 and loses one per step, so 299 steps leave it at 1 and the spinner
  // still running.
  for (int frame = 1; frame < 300; ++frame) {
    load_bar_step(state, sp, 8);
    ASSERT_EQ(sp.load, 1) << frame;
    ASSERT_EQ(state.error, "");
  }
  load_bar_step(state, sp, 8);
  EXPECT_EQ(sp.load, 0);
  EXPECT_EQ(state.error, "No connection found.");
}

TEST_F(Panels, SpinnerFrameAdvancesAQuarterAndWraps) {
  LoadSpinner sp;
  load_init(sp);
  std::vector<double> seen;
  for (int i = 0; i < 10; ++i) {
    load_bar_step(state, sp, 2);
    seen.push_back(sp.load_index);
  }
  // The last argument, 2 here, is the highest index allowed. The index reaches 2 itself and
  // returns to 0 only when the next quarter would pass it.
  EXPECT_EQ(seen, (std::vector<double>{0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 0, 0.25}));
}

TEST_F(Panels, AnAnswerBeforeTheTimeOutLeavesNoError) {
  LoadSpinner sp;
  load_init(sp);
  for (int i = 0; i < 100; ++i) load_bar_step(state, sp, 8);
  sp.load = 0;  // the screen got its answer and stops drawing the spinner
  EXPECT_EQ(state.error, "");
  load_init(sp);  // a new request starts a full five seconds again
  // Had the timer gone on from the 200 left by the first request, the error would appear well
  // within these 299 steps.
  for (int i = 0; i < 299; ++i) load_bar_step(state, sp, 8);
  EXPECT_EQ(state.error, "");
  // Called directly, it ends the wait at once, whatever the timer still holds.
  load_timeout(state, sp);
  EXPECT_EQ(state.error, "No connection found.");
  EXPECT_EQ(sp.load, 0);
}

}  // namespace
}  // namespace game
