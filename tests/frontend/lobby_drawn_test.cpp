// The customise menu and the chat panel on the pixels of a whole game
// client in the real lobby (the network seam a fake): taken icons, the
// preview, a tab switch in its own frame, the guests' bars, the hat
// preview, imposters' red names and the dead's darkened bubbles; and the
// Controller meeting the Keyboard's Enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/client.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "fake_client.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

class LobbyDrawn : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_dir("airlock_lobby_drawn");
    fs::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // reaches no service on this machine
    client = &app::hang_game_client(rt, setup);
    ASSERT_EQ(client->start_error, "");
    auto fake_client = std::make_unique<FakeClient>();
    fake = fake_client.get();
    fake->self_name = "Ann";
    fake->self_id = 11;
    set_client_routines(rt, std::move(fake_client));
    rt.start(0);
    eng::run_frames(rt, 3);
    s = &state(rt);
    s->online = 1;
    enter(rm_lobby);
  }
  void TearDown() override { fs::remove_all(dir); }

  void enter(const char* room) {
    rt.goto_room(rt.room_index(room));
    eng::run_frames(rt, 2);
    ASSERT_EQ(rt.room_name(), room);
  }
  world::ControllerFields& c() { return world::controller_fields(*world::find_controller(rt)); }
  double centre() { return s->width / 2.0; }
  const eng::Image& frame() { return client->renderer.frame(); }
  int sprite(const char* name) { return frontend(rt).sprite_number(name); }
  void open(int world::ControllerFields::*tab) {
    c().enable_customise_menu = 1;
    c().enable_colours_menu = c().enable_perks_menu = c().enable_hats_menu = c().enable_game_menu = 0;
    c().*tab = 1;
    rt.step_frame();
  }
  void tap(double x, double y) {
    rt.input().pointer_down(0, x, y);
    rt.step_frame();
    rt.input().pointer_up(0, x, y);
    rt.step_frame();
  }
  // The share of the frame's opaque pixels that the screen shows at the
  // sprite's place (origin at x, y), the best of the whole pixels around it
  // (a half-pixel place rounds either way).
  double shown(int number, int index, double x, double y) {
    double best = 0;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) best = std::max(best, shown_at(number, index, int(x) + dx, int(y) + dy));
    return best;
  }
  double shown_at(int number, int index, int x, int y) {
    const eng::Sprite* sp = client->sprites.find(number);
    if (!sp) return 0;
    const eng::Image& img = *sp->frame(index);
    const int left = x - sp->xorigin, top = y - sp->yorigin;
    int opaque = 0, same = 0;
    for (int yy = 0; yy < img.height; ++yy)
      for (int xx = 0; xx < img.width; ++xx) {
        const eng::Pixel p = img.get(xx, yy);
        if ((p >> 24) != 255) continue;
        ++opaque;
        if ((frame().get(left + xx, top + yy) & 0xFFFFFF) == (p & 0xFFFFFF)) ++same;
      }
    return opaque ? double(same) / opaque : 0;
  }
  // Pixels of the rectangle near the colour.
  int count(int x, int y, int w, int h, int r, int g, int b) {
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        if (std::abs(int(p & 255) - r) < 40 && std::abs(int(p >> 8 & 255) - g) < 40 &&
            std::abs(int(p >> 16 & 255) - b) < 40)
          ++n;
      }
    return n;
  }
  double brightness(int x, int y, int w, int h) {
    double sum = 0;
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        sum += (p & 255) + (p >> 8 & 255) + (p >> 16 & 255);
      }
    return sum / (w * h);
  }

  fs::path dir;
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  FakeClient* fake = nullptr;
  State* s = nullptr;
};

TEST_F(LobbyDrawn, TakenIconsShowTheirSecondFrameAndThePreviewTheOwnBody) {
  s->colours.set(colours_col::chosen, 3, 1);
  s->colours.set(colours_col::chosen, 4, 0);
  rt.first(kinds::Player)->sprite = colour_walk_sprites[5];
  open(&world::ControllerFields::enable_colours_menu);
  const double x = c().colours_xpos, y = c().colours_ypos, m = c().colours_xmargin;
  EXPECT_GT(shown(colour_icon_sprites[3], 1, x + 3 * m, y), 0.95);
  EXPECT_LT(shown(colour_icon_sprites[3], 0, x + 3 * m, y), 0.9);
  EXPECT_GT(shown(colour_icon_sprites[4], 0, x, y + m), 0.95);
  EXPECT_GT(shown(sprite("spr_yellow_large"), 0, centre() - 67, 167), 0.95);
}

TEST_F(LobbyDrawn, ATabSwitchShowsInTheFrameOfItsTap) {
  open(&world::ControllerFields::enable_colours_menu);
  const int backing = sprite("spr_store_menu");
  rt.input().pointer_down(0, centre() + 113, 63);
  rt.step_frame();
  EXPECT_GT(shown(backing, 1, centre(), 43), shown(backing, 2, centre(), 43));
  rt.input().pointer_up(0, centre() + 113, 63);
  rt.step_frame();
  // The frame of the release already shows the Game tab's backing.
  EXPECT_GT(shown(backing, 2, centre(), 43), shown(backing, 1, centre(), 43));
  EXPECT_EQ(game::customise_tab(*world::find_controller(rt)), "game");
}

TEST_F(LobbyDrawn, OnlyTheHostsSteppersShowTheirButtons) {
  // Bob, present, hosts: the lobby's handover leaves Ann a guest.
  fake->others.emplace_back(12, "Bob");
  fake->ini[session_section(fake->session) + ">hostname"] = eng::Value("Bob");
  for (int host : {0, 1}) {
    SCOPED_TRACE(host);
    s->host = host;
    open(&world::ControllerFields::enable_game_menu);
    const int y = static_cast<int>(c().settings_ypos + 2 * c().settings_ymargin);  // row 1, a stepper
    // The host's bar has the red minus button; a guest's last frame has none.
    const int red = count(static_cast<int>(centre()) + 50, y + 2, 20, 17, 225, 60, 60);
    if (host) EXPECT_GT(red, 20);
    else EXPECT_EQ(red, 0);
    // The toggle row, Recommended on, shows its green switch in either case.
    EXPECT_GT(count(static_cast<int>(centre()) + 114, y - 23 + 2, 20, 17, 60, 190, 80), 20);
  }
}

TEST_F(LobbyDrawn, TheHatPreviewShowsTheBareBodyAfterTheNoHatCell) {
  open(&world::ControllerFields::enable_hats_menu);
  const auto preview = [this] { return frame().crop(static_cast<int>(centre()) - 110, 85, 86, 125).pixels; };
  const double x = c().store_xpos, y = c().store_ypos;
  // Inside the cell's rounded rim, where nothing behind the menu shows through.
  const auto cell = [&](int i) { return frame().crop(static_cast<int>(x) + 36 * i + 3, static_cast<int>(y) + 3, 28, 28).pixels; };
  const auto bare = preview();
  const auto no_hat_cell = cell(0), hat_cell = cell(1);
  EXPECT_GT(shown(sprite("spr_grey_large"), 0, centre() - 67, 167), 0.6);
  tap(x + 36 + 20, y + 17);  // the first hat
  rt.step_frame();           // the cells before the tapped one show it from the next frame
  EXPECT_NE(preview(), bare);
  EXPECT_NE(cell(1), hat_cell);     // the highlight moves to it
  EXPECT_NE(cell(0), no_hat_cell);  // from the no-hat cell, worn at the start
  tap(x + 20, y + 17);  // no hat
  rt.step_frame();
  EXPECT_EQ(s->hat, -1);
  EXPECT_EQ(preview(), bare);
  EXPECT_EQ(cell(1), hat_cell);
  EXPECT_EQ(cell(0), no_hat_cell);
}

TEST_F(LobbyDrawn, APerkInUseIsHighlighted) {
  open(&world::ControllerFields::enable_perks_menu);
  const double x = c().store_xpos, y = c().store_ypos;
  const eng::Image plain = frame().crop(static_cast<int>(x), static_cast<int>(y), 34, 34);
  tap(x + 20, y + 17);
  ASSERT_EQ(s->perks_list.num(perks_col::use, 0), 1);
  EXPECT_NE(frame().crop(static_cast<int>(x), static_cast<int>(y), 34, 34).pixels, plain.pixels);
}

TEST_F(LobbyDrawn, NamesAreRedOnlyBetweenImposters) {
  // Bob is present and publishes his side, which the roster takes.
  fake->others.emplace_back(12, "Bob");
  fake->reals[{12, "global.team"}] = team_imposter;
  fake->reals[{12, "global.colour"}] = 44;
  fake->reals[{12, "global.hat"}] = -1;
  s->players.add_row({"Bob", 44, 0, team_imposter, -1});
  chat_log_append(*s, "hello", "Bob", 44);
  c().enable_chat_log = 1;
  const int left = static_cast<int>(centre() - 120);
  for (int own_team : {team_crew, team_imposter}) {
    SCOPED_TRACE(own_team);
    s->team = own_team;
    rt.step_frame();
    const int red = count(left, static_cast<int>(c().chat_ypos), 60, 12, 255, 0, 0);
    if (own_team == team_imposter) EXPECT_GT(red, 5);
    else EXPECT_EQ(red, 0);
  }
}

TEST_F(LobbyDrawn, TheDeadsBubblesAreDarkenedInARound) {
  // Bob is present: an absent member would count as dead from the first
  // frame of the round.
  fake->others.emplace_back(12, "Bob");
  s->players = eng::Grid(players_col::round_width, 0);
  s->players.add_row({"Bob", 44, 0, team_crew, -1, 0});
  chat_log_append(*s, "x", "Bob", 44);
  s->mode = mode_random;
  enter(rm_map1);
  c().enable_chat_log = 1;
  rt.step_frame();
  // Right of the name and the text: the bubble alone.
  const int bx = static_cast<int>(centre() + 20), by = static_cast<int>(c().chat_ypos + 2);
  const double alive = brightness(bx, by, 80, 8);
  s->players.set(players_col::dead, 0, 1);
  rt.step_frame();
  EXPECT_LT(brightness(bx, by, 80, 8), alive * 0.75);
}

TEST_F(LobbyDrawn, APhoneShowsItsTypingOnABarAboveItsKeyboard) {
  eng::Platform& platform = rt.platform();
  platform.os = eng::OsType::android;
  rt.create(kinds::Keyboard, 0, 0);
  rt.step_frame();
  ASSERT_TRUE(platform.keyboard.visible);
  platform.keyboard.height = 120;  // its top at y 200: the bar from 240 to 300
  rt.input().type_text("hi there");
  rt.step_frame();
  EXPECT_EQ(platform.keyboard.text, "hi there");
  EXPECT_GT(count(0, 241, s->width, 8, 255, 255, 255), s->width * 8 * 9 / 10);  // above the text: white
  EXPECT_GT(count(22, 250, 80, 14, 0, 0, 0), 10);                               // the text in black
  // On a desktop nothing is drawn there.
  const int desktop_white = [&] {
    platform.os = eng::OsType::desktop;
    rt.step_frame();
    return count(0, 241, s->width, 8, 255, 255, 255);
  }();
  EXPECT_LT(desktop_white, s->width * 8 / 2);
}

TEST_F(LobbyDrawn, TheControllerSeesTheKeyboardBeforeItTakesEnter) {
  fake->others.push_back({22, "Bob"});
  c().enable_chat_log = 1;
  tap(centre(), 235);
  ASSERT_TRUE(rt.exists_kind(kinds::Keyboard));
  rt.input().key_down('H');
  rt.input().type_text("h");
  rt.input().key_up('H');
  rt.step_frame();
  rt.input().key_down(eng::key::enter);
  rt.step_frame();
  rt.input().key_up(eng::key::enter);
  rt.step_frame();
  EXPECT_FALSE(rt.exists_kind(kinds::Keyboard));
  EXPECT_EQ(c().enable_lobby_window, 0);
  ASSERT_FALSE(fake->sent.empty());
  EXPECT_EQ(fake->sent.back().id, p2p_chat);
  EXPECT_EQ(fake->sent.back().values[0], eng::Value("h"));
  // Without a Keyboard the same key opens the lobby window.
  rt.input().key_down(eng::key::enter);
  rt.step_frame();
  rt.input().key_up(eng::key::enter);
  rt.step_frame();
  EXPECT_EQ(c().enable_lobby_window, 1);
}

}  // namespace
}  // namespace game::testing
