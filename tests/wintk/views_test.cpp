// The service views with a fake client: rows rebuilt from its caches at
// every show, coloured by state, every cache text shown as it came (markup
// characters, a leading "@"), at most 1,000 rows of 200 characters.
#include <random>

#include "fixture.h"

namespace wintk {
namespace {

// A friend's id is 7000 plus its index and an achievement's name is "a" plus its index, so "a12"
// leads back to entry 12. An id that is not an index makes a view that mixes the two up fail at
// once.
struct CacheClient : ClientLink {
  struct Friend {
    std::string name;
    int online;
  };
  std::vector<Friend> friends;
  std::vector<std::pair<std::string, bool>> achievements;  // description, reached
  int cvn_login_player_has_account(const std::string&) override { return -1; }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  int cvn_friend_count() override { return static_cast<int>(friends.size()); }
  int64_t cvn_friend_get(int i) override { return 7000 + i; }
  // at() throws for an id this client never gave out; one below 7000 turns into a huge unsigned
  // index and throws too.
  std::string cvn_friend_name(int64_t u) override { return friends.at(size_t(u - 7000)).name; }
  int cvn_friend_isonline(int64_t u) override { return friends.at(size_t(u - 7000)).online; }
  int cvn_achievement_count() override { return static_cast<int>(achievements.size()); }
  std::string cvn_achievement_find(int i) override { return "a" + std::to_string(i); }
  std::string cvn_achievement_description(const std::string& s) override {
    return achievements.at(std::stoul(s.substr(1))).first;
  }
  int cvn_achievement_isreached(const std::string& s) override { return achievements.at(std::stoul(s.substr(1))).second; }
};

struct WintkServiceViews : DrivenFixture {
  CacheClient client;
  WintkServiceViews() { tk.bind_client(&client); }
  int container(const char* name) const { return tk.wle_find(tk.globals().windows[wt_friends].root, name); }
  // The container is looked up on each call and its list copied. A new show rebuilds the rows, so
  // row ids from before it must not be used after it.
  std::vector<int> rows() const { return tk.wle_children(container("friends.container")); }
  // A row's first child holds the name and its second the state.
  std::string left(int row) const { return tk.wle_get(tk.wle_children(row)[0], "text").str(); }
  std::string right(int row) const { return tk.wle_get(tk.wle_children(row)[1], "text").str(); }
  double colour(int row, int which) const { return tk.num(tk.wle_children(row)[which], slot::color); }
};

// With no friends cached the window still opens; an empty list is not treated as a failure.
TEST_F(WintkServiceViews, AnEmptyCacheOpensAnEmptyList) {
  tk.cvn_show_friends();
  EXPECT_EQ(tk.cvn_show_isopen(wt_friends), 1);
  EXPECT_TRUE(rows().empty());
}

TEST_F(WintkServiceViews, FriendsShowTheirStateInColour) {
  client.friends = {{"Ann", 1}, {"Bob", 0}};
  tk.cvn_show_friends();
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(left(rows()[0]), "Ann");
  EXPECT_EQ(right(rows()[0]), "online");
  EXPECT_EQ(colour(rows()[0], 0), 32768);  // @c_good_color
  EXPECT_EQ(colour(rows()[0], 1), 32768);
  EXPECT_EQ(right(rows()[1]), "offline");
  EXPECT_EQ(colour(rows()[1], 0), 13421772);  // @c_grey_text
  // A changed constant reaches the next show's rows, not the title.
  tk.cvn_show_set_constant(eng::Value("txt_online"), eng::Value("here"));
  // Shown again while still open: the rows are built from the cache once more, and so pick up the
  // new text.
  tk.cvn_show_friends();
  EXPECT_EQ(right(rows()[0]), "here");
  EXPECT_EQ(tk.wle_get(container("titlebar.title"), "text").str(), "Friends");
}

// The texts must go in as plain values, not through the layout's markup. Otherwise "@txt_login"
// would be replaced by the constant of that name and the brackets would be read as tags. The one
// change allowed here is that leading spaces are dropped, so "  @x" becomes "@x".
TEST_F(WintkServiceViews, DescriptionsWithMarkupCharactersShowUnchanged) {
  client.achievements = {{"a, b / <c> [d] \\e", true}, {"@txt_login", false}, {"  @x", false}};
  tk.cvn_show_achievements();
  const int root = tk.globals().windows[wt_achievements].root;
  // A reference into the tree, valid here because nothing is shown or destroyed while it is used.
  const auto& r = tk.wle_children(tk.wle_find(root, "achievements.container"));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(tk.wle_get(tk.wle_children(r[0])[0], "text").str(), "a, b / <c> [d] \\e");
  EXPECT_EQ(tk.wle_get(tk.wle_children(r[0])[1], "text").str(), "reached");
  EXPECT_EQ(tk.wle_get(tk.wle_children(r[1])[0], "text").str(), "@txt_login");
  EXPECT_EQ(tk.wle_get(tk.wle_children(r[2])[0], "text").str(), "@x");
}

// Forty rounds of twenty names, drawn from markup characters, blanks and line breaks with a few
// letters between them.
TEST_F(WintkServiceViews, RandomNamesNeverCauseAnError) {
  const std::string alphabet = "<>/\\[],@# \r\tabcz\n";
  // The fixed seed gives the same names in every run, so a failing round can be repeated.
  std::mt19937 random(25);
  for (int round = 0; round < 40; ++round) {
    client.friends.clear();
    for (int i = 0; i < 20; ++i) {
      std::string name;
      // Lengths run from 0 to 11, so empty names occur as well.
      for (int k = random() % 12; k > 0; --k) name += alphabet[random() % alphabet.size()];
      client.friends.push_back({name, int(random() % 2)});
    }
    // fatal_of gives an empty string when no fatal error was raised.
    ASSERT_EQ(fatal_of([&] { tk.cvn_show_friends(); }), "");
    ASSERT_EQ(rows().size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
      std::string want = client.friends[i].name;
      for (char& c : want)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
      // Leading spaces go and trailing ones stay: a tab, a space, "a" and a space end up as "a"
      // and a space. A name of blanks alone has no first other character and becomes empty.
      want.erase(0, want.find_first_not_of(' ') == std::string::npos ? want.size() : want.find_first_not_of(' '));
      EXPECT_EQ(left(rows()[i]), want) << "name " << i << " of round " << round;
    }
  }
}

// Both limits are exceeded at once: 1200 friends give 1000 rows, and names of 300 characters are
// cut to 200.
TEST_F(WintkServiceViews, AViewShowsAtMost1000RowsOf200Characters) {
  client.friends.assign(1200, {std::string(300, 'x'), 0});
  tk.cvn_show_friends();
  ASSERT_EQ(rows().size(), 1000u);
  EXPECT_EQ(left(rows()[0]).size(), 200u);
}

TEST_F(WintkServiceViews, AnUnknownHighscoreListIsReportedAndNothingOpens) {
  tk.cvn_show_highscore(3);
  // The refusal comes before any window is opened and is no fatal error; it only leaves a line in
  // the debug output.
  EXPECT_EQ(tk.cvn_show_isopen(wt_highscore), 0);
  const auto& lines = runtime.platform().debug_lines();
  // Looked for anywhere among the lines, since others may have been written before it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cvn_show_highscore: Highscore list does not exist"), lines.end());
}

}  // namespace
}  // namespace wintk
