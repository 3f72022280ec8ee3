// The round's fixture with the lobby hung on it: a fake client whose other
// members publish values, the session 256 with its keys, the own player
// "Ann" online, and a canvas that records what the lobby window draws.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/round/round_fixture.h"

namespace game::testing {

namespace wk = world::kinds;

// What the lobby window drew, in order.
class RecordingCanvas : public LobbyCanvas {
 public:
  // One sprite() call with its arguments as passed, and whether a panel was open at that moment.
  struct Sprite {
    std::string name;
    double frame, x, y, xscale, yscale;
    uint32_t tint;
    double alpha;
    bool in_panel;
  };
  struct Text {
    double x, y;
    std::string text;
    uint32_t colour;
  };
  std::vector<Sprite> sprites;
  std::vector<Text> texts;
  std::vector<std::pair<double, double>> bands;  // each panel's shown band
  // Counts panels over the canvas's whole life: clear() doesn't reset it.
  int panels_begun = 0;
  // Set by begin_panel and cleared by end_panel, so each sprite can be told apart as drawn inside
  // or outside a panel.
  bool in_panel = false;

  void sprite(std::string_view name, double frame, double x, double y, double xscale, double yscale, uint32_t tint,
              double alpha) override {
    // The name is copied into a string because the view need not outlive the call.
    sprites.push_back({std::string(name), frame, x, y, xscale, yscale, tint, alpha, in_panel});
  }
  // Only the player tag has a height here, the same 28 that LobbyTest gives its box; any other
  // name measures 0.
  double sprite_height(std::string_view name) override { return name == "spr_player_tag" ? 28 : 0; }
  // The last two arguments are dropped, so a test can't check them.
  void text(double x, double y, const std::string& t, uint32_t colour, double, bool) override {
    texts.push_back({x, y, t, colour});
  }
  void begin_panel(double, double) override {
    ++panels_begun;
    in_panel = true;
  }
  void end_panel(double y1, double y2) override {
    in_panel = false;
    bands.emplace_back(y1, y2);
  }

  // Forgets what was drawn but leaves panels_begun and in_panel alone; call it between frames to
  // look at one frame alone.
  void clear() {
    sprites.clear();
    texts.clear();
    bands.clear();
  }
  std::vector<Sprite> named(const std::string& name) const {
    std::vector<Sprite> out;
    for (const Sprite& s : sprites)
      if (s.name == name) out.push_back(s);
    return out;
  }
  // Gives the first text that matches exactly, or null. The pointer goes into texts, so a later
  // text() or clear() can leave it dangling.
  const Text* text_of(const std::string& t) const {
    for (const Text& x : texts)
      if (x.text == t) return &x;
    return nullptr;
  }
};

class LobbyTest : public world::testing::RoundTest {
 public:
  static constexpr int64_t session = 256;
  static constexpr int64_t own_id = 1000;

  LobbyTest() {
    sprites.add_box(96, 194, 28, 97, 0);
    names[96] = "spr_player_tag";
    install_lobby(rt);
    auto canvas_ = std::make_unique<RecordingCanvas>();
    // The raw pointer is taken before the move, since canvas_ gives the object away on the next
    // line.
    canvas = canvas_.get();
    set_lobby_canvas(rt, std::move(canvas_));
    // Bare rooms with nothing but a name, so that the runtime has a login room and a team room to
    // find.
    for (const char* room : {rm_login, rm_team}) {
      eng::RoomData r;
      r.name = room;
      rt.add_room(std::move(r));
    }
    s->online = 1;
    s->colour = world::testing::spr::red_head;
    client->self_name = "Ann";
    client->self_id = own_id;
    client->session = session;
    // The count includes the own player, so alone it is 1.
    client->members = 1;
  }

  // Another present member publishing its values.
  void member(int64_t id, const std::string& name, double team = 0, double colour = 0, double rank = 0,
              double hat = -1) {
    // Each value is stored under the pair of id and variable name; a test changes a member's
    // published value later by writing to the same pair.
    client->others.emplace_back(id, name);
    client->values[{id, "global.team"}] = team;
    client->values[{id, "global.colour"}] = colour;
    client->values[{id, "global.rank"}] = rank;
    client->values[{id, "global.hat"}] = hat;
    // One more than the others, for the own player. This overwrites a count set by hand, so a test
    // that wants a wrong count sets it after its last member().
    client->members = static_cast<int>(client->others.size()) + 1;
  }
  // The member leaves the session.
  void leave(const std::string& name) {
    // Only the first member of that name goes. The loop stops right after the erase, and the
    // values published under the id stay behind.
    for (size_t i = 0; i < client->others.size(); ++i)
      if (client->others[i].second == name) {
        client->others.erase(client->others.begin() + static_cast<long>(i));
        break;
      }
    client->members = static_cast<int>(client->others.size()) + 1;
  }
  // Stored under the section and key joined by ">", as in "256>imposters".
  void key(const std::string& k, const eng::Value& v) { client->ini[std::to_string(session) + ">" + k] = v; }
  eng::Value key(const std::string& k) { return client->cvn_ini_game_read(std::to_string(session), k); }

  // A roster row of the round: name, colour, rank, team, hat, dead, ally, credit.
  void round_row(const std::string& name, int team, int dead = 0) {
    // The roster must be at round width before the row goes in, because the row carries the
    // round's extra columns too.
    if (s->players.width() < players_col::round_width) s->players.resize(players_col::round_width, s->players.height());
    s->players.add_row({name, 0, 0, team, -1, dead, 0, 0});
  }
  std::vector<std::string> roster() const {
    std::vector<std::string> out;
    for (int r = 0; r < s->players.height(); ++r) out.push_back(s->players.get(players_col::name, r).str());
    return out;
  }
  bool fade() { return rt.exists_kind(wk::Fade); }

  // Not owned: the canvas was moved into set_lobby_canvas, and this pointer only lets a test read
  // the record.
  RecordingCanvas* canvas = nullptr;
};

}  // namespace game::testing
