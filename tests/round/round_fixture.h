// A runtime with the game state, the round's kinds on small box sprites of
// the test's own, the round's behaviour and a fake network client, and two
// rooms named like the game's: rm_lobby and rm_map1.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"
#include "tests/frontend/fake_client.h"

namespace world::testing {

// Sprite numbers of the fixture: the family names the round looks for.
namespace spr {
// The numbers must differ from one another, since they are the keys of both the sprite table and
// the name map. Tests also rely on some values: the offline roster's first colour is 43, the red
// head.
inline constexpr int red_walk = 6, red_dead = 7, red_vent = 8, green_walk = 3, zombie_walk = 40;
inline constexpr int red_head = 43, green_head = 44, nomask = 117, hat = 103;
inline constexpr int wall = 300, door = 301, box = 302, knife = 303;
}  // namespace spr

// A fake client whose other players carry values.
class PeerClient : public game::testing::FakeClient {
 public:
  // Keyed by peer id and variable name. Tests write to it directly, and the three lookups below
  // answer from it.
  std::map<std::pair<int64_t, std::string>, eng::Value> values;
  // A missing value and one that is not a number both read as 0, so the caller cannot tell them
  // from a real 0 by this call alone.
  double cvn_other_get_real(int64_t p, const std::string& v) const override {
    auto it = values.find({p, v});
    return it != values.end() && it->second.is_number() ? it->second.num() : 0;
  }
  int cvn_other_exists(int64_t p, const std::string& v) const override { return values.count({p, v}) ? 1 : 0; }
  // A missing value also counts as real, so a yes here does not mean that the value is there;
  // cvn_other_exists answers that.
  int cvn_other_isreal(int64_t p, const std::string& v) const override {
    auto it = values.find({p, v});
    return it == values.end() || it->second.is_number();
  }
  // Given back for whichever session is asked about. It stays -1 until a test sets it.
  int members = -1;  // the session's player count, the own player included
  int cvn_session_player_count(int64_t) const override { return members; }
};

// The constructor prepares everything but starts no room, so a test or a derived class can still
// change the state, the kinds and the rooms before calling start. GoogleTest builds a new fixture
// for each test, so nothing carries over.
class RoundTest : public ::testing::Test {
 public:
  RoundTest() {
    s = &rt.emplace<game::State>();
    dir = game::testing::scratch_dir("airlock_round");
    std::filesystem::create_directories(dir);
    // Set before the load calls, so that whatever they look up under the data directory is found
    // in the test's own scratch directory.
    s->data_dir = dir;
    game::make_grids(*s);
    game::load_languages(*s);
    game::load_colours(*s);
    game::load_hats(*s);
    game::load_settings(*s);
    add_sprites();
    // This lookup and the one after it read the same map in opposite directions. A number without
    // a name gives an empty string.
    s->media.sprite_name = [this](int n) {
      auto it = names.find(n);
      return it == names.end() ? std::string() : it->second;
    };
    // Walks the whole map, since it is ordered by number and not by name. A name that is not there
    // gives -1, the fixture's value for no sprite.
    round_media(rt).sprite_number = [this](std::string_view name) {
      for (const auto& [n, nm] : names)
        if (nm == name) return n;
      return -1;
    };
    rt.set_sprite_source(&sprites);
    define_kinds();
    auto c = std::make_unique<PeerClient>();
    // The plain pointer is taken before the move below, which leaves c empty. Tests use it to feed
    // values to the client and to read what was published.
    client = c.get();
    game::set_client_routines(rt, std::move(c));
    install_round_play(rt);
    add_room(rm_lobby);
    add_room(rm_map1);
  }

  // The last number of a box, where given, is its count of frames, and tests depend on it: eleven
  // for the vent make 5 its middle frame, and six for the body make 5 its last.
  void add_sprites() {
    // Enters the box and the name together, so that a walking sprite cannot be in one table and
    // missing from the other.
    auto walk = [&](int n, const char* name) { sprites.add_box(n, 20, 20, 10, 10, eng::MaskKind::bounding_box, 7); names[n] = name; };
    walk(spr::red_walk, "spr_red_walk");
    walk(spr::green_walk, "spr_green_walk");
    walk(spr::zombie_walk, "spr_zombie_walk");
    sprites.add_box(spr::red_vent, 20, 20, 10, 10, eng::MaskKind::bounding_box, 11);
    names[spr::red_vent] = "spr_red_vent";
    // The empty mask means that a body can be overlapped without a collision, whatever mask its
    // instance has.
    sprites.add_box(spr::red_dead, 20, 20, 10, 10, eng::MaskKind::empty, 6);
    names[spr::red_dead] = "spr_red_dead";
    // The heads, like the hat further down, get a name but no box: they are looked up by number or
    // name, and no size or mask is defined for them.
    names[spr::red_head] = "spr_red_head";
    names[spr::green_head] = "spr_green_head";
    sprites.add_box(spr::nomask, 1, 1, 0, 0, eng::MaskKind::empty);
    names[spr::nomask] = "spr_nomask";
    names[spr::hat] = "spr_hat_1";
    sprites.add_box(spr::wall, 40, 40);
    names[spr::wall] = "spr_wall";
    sprites.add_box(spr::door, 40, 40, 20, 20, eng::MaskKind::bounding_box, 4);
    names[spr::door] = "spr_door";
    sprites.add_box(spr::box, 40, 40);
    names[spr::box] = "spr_box";
    sprites.add_box(spr::knife, 8, 8, 4, 4);
    names[spr::knife] = "spr_knife";
  }

  // The default of -1 stands for no parent and for no sprite. The sprite is set on the kind
  // itself, so new instances start with it.
  void kind(int number, const char* name, int parent = -1, int sprite = -1) {
    rt.define_kind(number, name, parent).sprite = sprite;
  }

  // Each parent is defined ahead of the kinds that name it, down to Doors before Doors2. Keep that
  // order when adding a kind.
  void define_kinds() {
    kind(kinds::Player, "Player", -1, spr::red_walk);
    kind(kinds::OtherPlayer, "OtherPlayer", -1, spr::red_walk);
    kind(kinds::DeadPlayer, "DeadPlayer", -1, spr::red_dead);
    kind(game::kinds::Keyboard, "Keyboard");
    kind(kinds::DummyPlayer, "DummyPlayer", -1, spr::red_walk);
    kind(kinds::Controller, "Controller");
    kind(kinds::Fade, "Fade");
    kind(kinds::BloodSplatter, "BloodSplatter");
    kind(kinds::Knifethrow, "Knifethrow", -1, spr::knife);
    kind(kinds::ObjectsParent, "ObjectsParent");
    kind(kinds::Doors, "Doors", kinds::ObjectsParent, spr::door);
    kind(kinds::Doors2, "Doors2", kinds::Doors, spr::door);
    kind(kinds::EnvironmentParent, "EnvironmentParent");
    kind(kinds::Storage, "Storage", kinds::EnvironmentParent, spr::box);
    // The name ends in the kind's own number, which keeps the four names distinct. The perks below
    // are named the same way.
    for (int k : {kinds::Console, kinds::Console2, kinds::Console3, kinds::Console4})
      kind(k, ("Console" + std::to_string(k)).c_str(), kinds::ObjectsParent, spr::box);
    kind(kinds::WallParent, "WallParent");
    kind(kinds::Wall, "Wall", kinds::WallParent, spr::wall);
    kind(kinds::WallCorner, "WallCorner", kinds::WallParent, spr::wall);
    kind(kinds::LightParent, "LightParent");
    kind(kinds::Light, "Light", kinds::LightParent, spr::wall);
    kind(kinds::LightCorner, "LightCorner", kinds::LightParent, spr::wall);
    for (int k : {kinds::Perk1, kinds::Perk2, kinds::Perk3, kinds::Perk4}) kind(k, ("Perk" + std::to_string(k)).c_str());
    kind(kinds::LobbyScreen, "LobbyScreen");
    kind(kinds::EndScreen, "EndScreen");
    kind(kinds::Vent, "Vent", kinds::ObjectsParent, spr::box);
    kind(kinds::SecurityCameras, "SecurityCameras", kinds::ObjectsParent, spr::box);
    kind(kinds::Customise, "Customise", kinds::ObjectsParent, spr::box);
  }

  // rm_end with its EndScreen and a plain rm_team, for the ways out of a round.
  void add_end_rooms() {
    // The constructor does not call this, so a test that leaves a round has to add these rooms
    // itself before it goes there.
    eng::RoomData end;
    end.name = rm_end;
    end.placements.push_back({kinds::EndScreen, 3, 0, 0, {}});
    rt.add_room(std::move(end));
    eng::RoomData team;
    team.name = "rm_team";
    rt.add_room(std::move(team));
  }

  // Only a Controller is placed here. The Player that the view follows comes from start, or from a
  // placement that a derived class adds.
  void add_room(const char* name) {
    eng::RoomData room;
    room.name = name;
    room.width = 3000;
    room.height = 2000;
    room.views_enabled = true;
    room.views[0].visible = true;
    room.views[0].width = 400;  // the controller gives it the screen's size
    room.views[0].height = 300;
    room.view_follow[0] = "Player";
    room.placements.push_back({kinds::Controller, 1, 0, 0, {}});
    rt.add_room(std::move(room));
  }

  // Starts in the room; with a Player at (x, y) unless `player` is false.
  void start(const char* room, bool player = true, double x = 500, double y = 500) {
    // No frame is stepped here, so a test can still change the player or the state before the
    // first one runs.
    rt.start(rt.room_index(room));
    if (player) rt.create(kinds::Player, x, y);
  }

  // Follows the pointer without a check, so it may be called only while the room has a Controller.
  eng::Instance& controller() { return *find_controller(rt); }
  ControllerFields& fields() { return controller_fields(controller()); }
  // Where a test creates several players, this is the first one the runtime lists.
  eng::Instance* player() { return rt.first(kinds::Player); }

  // One frame with the key released in it (down the frame before).
  void release(int key) {
    // Each call uses up two frames, which a test that counts frames has to include.
    rt.input().key_down(key);
    rt.step_frame();
    rt.input().key_up(key);
    rt.step_frame();
  }

  ~RoundTest() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  eng::Runtime rt;
  // Both this pointer and the client's are borrowed: the objects were handed to the runtime in the
  // constructor, so a test must not delete them.
  game::State* s = nullptr;
  PeerClient* client = nullptr;
  eng::SpriteTable sprites;
  // Sprite number to name, the one source for both lookups set up in the constructor. A sprite
  // left out here cannot be found by name, even if it has a box.
  std::map<int, std::string> names;
};

}  // namespace world::testing
