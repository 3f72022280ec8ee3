// The lobby without drawing: a screen test in rm_lobby with a Controller
// whose fields stand as the round's create event leaves them, the own
// Player, and the 13 colour families named as the art names them.
#pragma once

#include <array>
#include <map>
#include <string>

#include "round/round.h"
#include "screen_fixture.h"

namespace game::testing {

// The colours in the rows' order, and each family's sprite numbers.
inline constexpr std::array<const char*, 13> colour_words = {"blue",   "red",   "green", "pink", "orange",
                                                             "yellow", "black", "white", "purple", "brown",
                                                             "cyan",   "lime",  "tan"};
inline int walk_of(int row) { return colour_walk_sprites[row]; }
inline int icon_of(int row) { return colour_icon_sprites[row]; }
inline int head_of(int row) { return 42 + row; }
inline int large_of(int row) { return 68 + row; }

class TalkTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (int r = 0; r < 13; ++r) {
      const std::string stem = std::string("spr_") + colour_words[r];
      names[walk_of(r)] = stem + "_walk";
      names[head_of(r)] = stem + "_head";
      names[icon_of(r)] = stem + "_icon";
      names[large_of(r)] = stem + "_large";
    }
    names[85] = "spr_grey_large";
    names[167] = "spr_head_icon";
    s().media.sprite_name = [this](int n) {
      auto it = names.find(n);
      return it == names.end() ? std::string() : it->second;
    };
    frontend(rt).sprite_number = [this](std::string_view name) {
      for (const auto& [n, text] : names)
        if (text == name) return n;
      return -1;
    };
    // The round's draw of the two front-end panels, as draw_gui has it.
    rt.kind_mut(world::kinds::Controller)->on(eng::EventType::draw_screen, [](eng::Runtime& r, eng::Instance& self) {
      world::ControllerFields& c = self.data_as<world::ControllerFields>();
      if (c.enable_customise_menu && c.enable_chat_log != 1) handle_customise(r, self);
      if (c.enable_chat_log) chat_log_panel(r, self);
    });
    client->self_name = "Ann";
    client->self_id = 11;
    client->session = 500;
    start_in(rm_lobby);
    controller = &rt.create(world::kinds::Controller, 0, 0);
    world::ControllerFields& c = fields();
    c.vw = s().width;
    c.vh = s().height;
    c.colours_xpos = c.vw / 2 + 14;
    c.colours_xmargin = c.colours_ymargin = 36;
    c.icons = {55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67};
    c.store_xpos = c.vw / 2 + 14;
    c.store_xmargin = c.store_ymargin = 36;
    c.settings_xpos = c.vw / 2;
    c.settings_ymargin = 23;
    player = &rt.create(kinds::Player, 100, 100);
    player->sprite = walk_of(1);
  }

  world::ControllerFields& fields() { return controller->data_as<world::ControllerFields>(); }
  double centre() const { return s_width() / 2.0; }
  int s_width() const { return state(const_cast<eng::Runtime&>(rt)).width; }
  double chosen(int row) { return s().colours.num(colours_col::chosen, row); }
  void take(const std::vector<int>& rows) {
    for (int r : rows) s().colours.set(colours_col::chosen, r, 1);
  }
  void free_all() {
    for (int r = 0; r < 13; ++r) s().colours.set(colours_col::chosen, r, 0);
  }
  std::vector<int> taken() {
    std::vector<int> out;
    for (int r = 0; r < 13; ++r)
      if (chosen(r) == 1) out.push_back(r);
    return out;
  }
  // A member present in the session with its published walk sprite.
  void member(int64_t id, const std::string& name, double sprite_index = 0) {
    client->others.push_back({id, name});
    client->reals[{id, "sprite_index"}] = sprite_index;
  }
  // The claims this client sent, handed back to it as their echoes.
  void echo_claims() {
    std::vector<FakeClient::Sent> out;
    out.swap(client->sent);
    for (const FakeClient::Sent& m : out)
      if (m.id == p2p_colours && m.target == 0) p2p_send_msg(rt, m.id, client->self_id, m.values);
  }
  // One frame with the pointer pressed at (x, y), then one released there.
  void tap_at(double x, double y) {
    eng::InputScript script;
    script.at(0, [x, y](eng::Input& in) { in.pointer_down(0, x, y); });
    script.at(1, [x, y](eng::Input& in) { in.pointer_up(0, x, y); });
    frames(2, script);
  }

  std::map<int, std::string> names;
  eng::Instance* controller = nullptr;
  eng::Instance* player = nullptr;
};

}  // namespace game::testing
