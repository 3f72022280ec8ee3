// Colour claims on one client: the handler's table of cases, lobby entry,
// the healing of a colour two members wear, the Colour tab's taps, and
// claims that name no colour.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "talk_fixture.h"

namespace game::testing {
namespace {

class ColourClaims : public TalkTest {};

constexpr int64_t own_id = 11, other_id = 22;

struct ClaimCase {
  const char* what;
  std::vector<int> taken;  // rows worn before
  bool own;                // the own claim's echo, or another member's claim
  int new_row;             // -1: a release
  int old_row;             // -1: old 0
  std::vector<int> taken_after;
  std::optional<int> worn;   // the row the own player wears after, when it changed
  std::optional<int> retry;  // the row claimed again, when one is sent
};

// The old colour is freed before anything else counts. In the fifth case 0, 1 and 4 are taken and
// the own claim moves from 1 to 4: 1 is freed, 4 is refused, and the first free row, 1 again, is
// claimed. Another member's refused claim also frees its old row but causes no retry here.
const ClaimCase claim_cases[] = {
    {"own claim of a free colour", {}, true, 4, -1, {4}, 4, {}},
    {"own claim giving up its colour", {1}, true, 4, 1, {4}, 4, {}},
    {"another's claim of a free colour", {2}, false, 4, 2, {4}, {}, {}},
    {"another's claim of a colour taken here", {4, 2}, false, 4, 2, {4}, {}, {}},
    {"own refused claim frees the own old colour", {0, 1, 4}, true, 4, 1, {0, 4}, {}, 1},
    {"own refused claim without an old colour", {0, 4}, true, 4, -1, {0, 4}, {}, 1},
    {"a release frees only its colour", {3, 4}, false, -1, 3, {4}, {}, {}},
    {"the own release changes no sprite", {1}, true, -1, 1, {}, {}, {}},
};

TEST_F(ColourClaims, EachClaimChangesFlagsSpriteColourSaveAndSends) {
  for (const ClaimCase& k : claim_cases) {
    SCOPED_TRACE(k.what);
    // The cases share one fixture, so flags, sprite, colour, save and sent messages are all set
    // back first. Otherwise one case would decide the next.
    free_all();
    take(k.taken);
    player->sprite = walk_of(1);
    s().colour = head_of(1);
    // Has to equal head_of(1), because cases that change nothing expect the save to hold that
    // colour afterwards.
    save_setting(s(), "colour", "43");
    client->sent.clear();
    // The two sides mark absence differently: -1 as the new sprite is a release, 0 as the old
    // sprite means there was none.
    const int64_t new_sprite = k.new_row < 0 ? -1 : walk_of(k.new_row);
    const int64_t old_sprite = k.old_row < 0 ? 0 : walk_of(k.old_row);
    use_colours(rt, k.own ? own_id : other_id, new_sprite, old_sprite);
    EXPECT_EQ(taken(), k.taken_after);
    const int worn = k.worn.value_or(1);
    EXPECT_EQ(player->sprite, walk_of(worn));
    EXPECT_EQ(s().colour, head_of(worn));
    EXPECT_EQ(savefile().read_string("settings", "colour", ""), std::to_string(head_of(worn)));
    if (k.retry) {
      ASSERT_EQ(client->sent.size(), 1u);
      EXPECT_EQ(client->sent[0].target, 0);
      // The retry names no old colour, since the refused claim has already freed it.
      EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(*k.retry), 0}));
    } else {
      EXPECT_TRUE(client->sent.empty());
    }
  }
}

TEST_F(ColourClaims, AnOwnClaimTakingEffectEndsTheTabsWait) {
  fields().colour_selected = 1;
  // Another member's claim must not end the wait, or the tab would accept a second tap while the
  // first is still on its way.
  use_colours(rt, other_id, walk_of(5), 0);
  EXPECT_EQ(fields().colour_selected, 1);
  use_colours(rt, own_id, walk_of(6), walk_of(1));
  EXPECT_EQ(fields().colour_selected, 0);
}

TEST_F(ColourClaims, ARefusedTapWithNoColourLeftFreesTheTab) {
  for (int r = 0; r < 13; ++r) take({r});
  fields().colour_selected = 1;
  // With all 13 rows taken there is nothing to claim instead. The wait must still end, or the tab
  // would stay blocked with no echo to come.
  use_colours(rt, own_id, walk_of(5), 0);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(fields().colour_selected, 0);
  EXPECT_EQ(player->sprite, walk_of(1));
}

TEST_F(ColourClaims, ClaimsNamingNoColourAreDroppedWithADebugLine) {
  take({1, 2});
  struct Bad {
    int64_t new_sprite, old_sprite;
  };
  // A claim is dropped whole if either half is bad. walk_of(3) is a valid new sprite, but with a
  // head sprite or 999 as the old one nothing is marked or freed. A release needs a valid old
  // sprite too, so -1 with 0 is refused.
  for (Bad b : {Bad{0, 0}, Bad{999, 0}, Bad{head_of(3), 0}, Bad{walk_of(3), head_of(2)}, Bad{walk_of(3), 999},
                Bad{-1, 999}, Bad{-1, 0}, Bad{-1, head_of(1)}}) {
    SCOPED_TRACE(std::to_string(b.new_sprite) + ", " + std::to_string(b.old_sprite));
    const size_t lines = rt.platform().debug_lines().size();
    for (int64_t sender : {own_id, other_id}) use_colours(rt, sender, b.new_sprite, b.old_sprite);
    EXPECT_EQ(taken(), (std::vector<int>{1, 2}));
    EXPECT_EQ(player->sprite, walk_of(1));
    EXPECT_TRUE(client->sent.empty());
    // One debug line for each of the two senders.
    EXPECT_EQ(rt.platform().debug_lines().size(), lines + 2);
  }
}

TEST_F(ColourClaims, AFloodOfMovesLeavesTheSenderOneColour) {
  member(other_id, "Bob");
  take({1});
  int worn = 2;
  take({worn});
  for (int i = 0; i < 500; ++i) {
    // Steps on by 1, 2 or 3 rows and wraps within rows 2 to 12, so it never meets the own row 1 or
    // repeats the worn one. From 2 the first moves go to 3, then 5, then 8.
    const int next = 2 + (worn - 2 + 1 + i % 3) % 11;
    p2p_send_msg(rt, p2p_colours, other_id, {walk_of(next), walk_of(worn)});
    worn = next;
  }
  EXPECT_EQ(taken(), (std::vector<int>{1, worn}));
}

// Lobby entry ------------------------------------------------------------------------

TEST_F(ColourClaims, EntryClaimsTheSavedColourWhenNobodyWearsIt) {
  member(22, "Bob", walk_of(0));
  member(33, "Cid", 12345);  // no colour: marks nothing
  s().colour = head_of(3);
  customise_init(rt);
  // Entry marks what the others wear. The own claim is not marked until its echo returns, so that
  // all clients settle claims in the order they are relayed.
  EXPECT_EQ(taken(), (std::vector<int>{0}));
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(3), 0}));
  echo_claims();
  EXPECT_EQ(player->sprite, walk_of(3));
  EXPECT_EQ(savefile().read_string("settings", "colour", ""), std::to_string(head_of(3)));
}

TEST_F(ColourClaims, EntryClaimsTheFirstFreeColourWhenTheSavedOneIsWorn) {
  member(22, "Bob", walk_of(0));
  member(33, "Cid", walk_of(3));
  s().colour = head_of(3);
  customise_init(rt);
  ASSERT_EQ(client->sent.size(), 1u);
  // The saved row 3 is worn and so is row 0, which makes row 1 the first free one.
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(1), 0}));
}

TEST_F(ColourClaims, EntryWithEveryColourWornSendsNothing) {
  for (int r = 0; r < 13; ++r) member(100 + r, "P" + std::to_string(r), walk_of(r));
  customise_init(rt);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(taken().size(), 13u);
}

TEST_F(ColourClaims, TwoEnteringWithOneSavedColourEndApart) {
  // Both claim colour 3; Bob's claim is relayed first.
  s().colour = head_of(3);
  customise_init(rt);
  // Bob's claim arrives while the own claim for the same row is still waiting for its echo. The
  // echo then finds row 3 taken, and a new claim for row 0 goes out.
  use_colours(rt, other_id, walk_of(3), 0);
  echo_claims();
  EXPECT_EQ(taken(), (std::vector<int>{3}));
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(0), 0}));
  // The second echo is the one that changes the sprite. Until then the player keeps the colour
  // worn before.
  echo_claims();
  EXPECT_EQ(taken(), (std::vector<int>{0, 3}));
  EXPECT_EQ(player->sprite, walk_of(0));
}

// Healing -----------------------------------------------------------------------------------

TEST_F(ColourClaims, TheLaterNameOfTwoWearingOneColourClaimsAnotherOnce) {
  // The own player wears row 1 like Bob, and "cid" sorts after "Bob", so this client is the one to
  // give way. Al wears another colour and plays no part.
  client->self_name = "cid";
  member(22, "Bob", walk_of(1));
  member(33, "Al", walk_of(0));
  take({0, 1});
  // Starts at 1, so this is one call short of the limit.
  for (int i = 1; i < heal_after_frames; ++i) heal_colours(rt);
  EXPECT_TRUE(client->sent.empty());  // a clash seen only briefly may be old news
  // Far more frames than one wait needs, yet a single claim is expected: a claim under way is not
  // repeated.
  for (int i = 0; i < 3 * heal_after_frames; ++i) heal_colours(rt);
  ASSERT_EQ(client->sent.size(), 1u);
  // The old colour is sent as 0 and not as row 1. Bob still wears row 1, and naming it would free
  // his mark.
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(2), 0}));
  echo_claims();
  EXPECT_EQ(player->sprite, walk_of(2));
  EXPECT_EQ(taken(), (std::vector<int>{0, 1, 2}));
  for (int i = 0; i < 2 * heal_after_frames; ++i) heal_colours(rt);
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(ColourClaims, AMarkNobodyPresentWearsIsFreedOnceItHasLasted) {
  member(22, "Bob", walk_of(4));
  take({1, 4, 7, 9});  // 7 and 9: marked at an entry while their wearers moved on
  // Again one call short. The next call decides, and Bob's sprite changes just before it.
  for (int i = 1; i < heal_after_frames; ++i) heal_colours(rt);
  client->reals[{22, "sprite_index"}] = walk_of(9);  // Bob is seen in 9 after all
  heal_colours(rt);
  // Row 7 has gone unworn for the whole wait and is freed. Row 9 is spared because Bob now wears
  // it. Row 4 has only just lost him, so its own wait begins here.
  EXPECT_EQ(taken(), (std::vector<int>{1, 4, 9}));
  for (int i = 0; i < heal_after_frames; ++i) heal_colours(rt);
  // Row 1 stays throughout, as the own player wears it.
  EXPECT_EQ(taken(), (std::vector<int>{1, 9}));
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(ColourClaims, TheEarlierNameKeepsItsColour) {
  // "Ann" sorts before "bob", so this side holds still however long the clash lasts and leaves the
  // move to the other client.
  client->self_name = "Ann";
  member(22, "bob", walk_of(1));
  for (int i = 0; i < 2 * heal_after_frames; ++i) heal_colours(rt);
  EXPECT_TRUE(client->sent.empty());
}

// The Colour tab -------------------------------------------------------------------------

TEST_F(ColourClaims, ATapOnAFreeIconClaimsItOnceUntilTheEcho) {
  fields().enable_customise_menu = fields().enable_colours_menu = 1;
  take({1});
  const double x = fields().colours_xpos, y = fields().colours_ypos;
  tap_at(x + 36 + 5, y + 5);  // row 0, column 1: the second icon, red, worn
  EXPECT_TRUE(client->sent.empty());
  // The cells are 36 wide and four to a row, so row 1, column 2 is 1 * 4 + 2 = 6. An offset of 33
  // tests the far corner of the icon.
  tap_at(x + 2 * 36 + 33, y + 36 + 33);  // row 1, column 2: icon 6, black
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(6), walk_of(1)}));
  EXPECT_EQ(fields().colour_selected, 1);
  // Icon 0 is free, but the claim for 6 has no echo yet, so the tap is ignored.
  tap_at(x + 5, y + 5);
  EXPECT_EQ(client->sent.size(), 1u);
  echo_claims();
  EXPECT_EQ(fields().colour_selected, 0);
  EXPECT_EQ(taken(), (std::vector<int>{6}));
  // Row 3, column 0 gives 3 * 4 = 12. The claim now gives up row 6, which shows that the echo
  // changed the worn colour.
  tap_at(x + 5, y + 3 * 36 + 5);  // the last row's one icon, tan
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(12), walk_of(6)}));
}

TEST_F(ColourClaims, AReleaseAloneTapsWhereverThePressBegan) {
  fields().enable_customise_menu = fields().enable_colours_menu = 1;
  const double x = fields().colours_xpos, y = fields().colours_ypos;
  eng::InputScript script;
  // The press starts away from the icons, and the release over icon 0 claims it all the same.
  script.at(0, [](eng::Input& in) { in.pointer_down(0, 10, 300); });
  script.at(1, [x, y](eng::Input& in) { in.pointer_move(0, x + 5, y + 5); });
  script.at(2, [x, y](eng::Input& in) { in.pointer_up(0, x + 5, y + 5); });
  frames(3, script);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{walk_of(0), walk_of(1)}));
}

TEST_F(ColourClaims, TheFamilyConverterMovesBetweenEndings) {
  for (int r = 0; r < 13; ++r) {
    EXPECT_EQ(colour_sprite(rt, head_of(r), "head", "walk"), walk_of(r));
    EXPECT_EQ(colour_sprite(rt, icon_of(r), "icon", "walk"), walk_of(r));
    EXPECT_EQ(colour_sprite(rt, walk_of(r), "walk", "large"), large_of(r));
    EXPECT_TRUE(colour_head(rt, head_of(r)));
  }
  EXPECT_EQ(colour_sprite(rt, 999, "head", "walk"), -1);
  // A real sprite under the wrong ending also gives -1: the from ending must match the sprite
  // passed in.
  EXPECT_EQ(colour_sprite(rt, walk_of(0), "head", "walk"), -1);
  EXPECT_EQ(colour_sprite(rt, 0.5, "head", "walk"), -1);
  EXPECT_FALSE(colour_head(rt, 167));  // the neutral head icon has no body
  EXPECT_FALSE(colour_head(rt, 7));
}

}  // namespace
}  // namespace game::testing
