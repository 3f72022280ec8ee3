// The report of the last frame (--report): what a test or a player reads to
// see where a scripted run ended.
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "app/client.h"
#include "app/play_record.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace app {

namespace {

using Json = nlohmann::ordered_json;

// Falls back to the kind's number in decimal when the runtime has no such kind, so the caller
// still gets a usable key or label: kind 12 without a definition is reported as "12".
std::string kind_name(const eng::Runtime& rt, eng::KindId kind) {
  const eng::ObjectKind* k = rt.kind(kind);
  return k ? k->name : std::to_string(kind);
}

// Null stands for a sprite without a name to show: there is no State, the media hook is not set,
// the index is negative, or the hook returned an empty name. The tests run in that order, so the
// hook is called only when it is set and the index is 0 or more.
Json sprite_name(eng::Runtime& rt, int sprite) {
  const game::State* s = rt.find<game::State>();
  std::string name = s && s->media.sprite_name && sprite >= 0 ? s->media.sprite_name(sprite) : "";
  return name.empty() ? Json(nullptr) : Json(name);
}

Json player(eng::Runtime& rt) {
  eng::Instance* p = rt.first(game::kinds::Player);
  // A room without a player gives a JSON null here, which a reader of the report can tell from a
  // player standing at 0, 0.
  if (!p) return nullptr;
  return Json{{"x", p->x},
              {"y", p->y},
              {"sprite", sprite_name(rt, p->sprite)},
              {"frame", p->frame},
              {"xscale", p->xscale},
              {"speed", p->speed()},
              {"direction", p->direction()}};
}

Json view0(eng::Runtime& rt) {
  const eng::View& v = rt.view(0);
  // The view may follow nothing, or hold an id that no longer finds an instance. Both end as a
  // null "follow", so the kind is read only from an instance that was found.
  eng::Instance* followed = v.follow == eng::no_instance ? nullptr : rt.find(v.follow);
  return Json{{"x", v.x},
              {"y", v.y},
              {"width", v.width},
              {"height", v.height},
              {"follow", followed ? Json(kind_name(rt, followed->kind)) : Json(nullptr)}};
}

Json counts(eng::Runtime& rt) {
  // The report's JSON type keeps keys in insertion order, so counting goes through a sorted map
  // first. The names then come out in the same order whatever order the instances are walked in.
  // Kinds that share a name are added together.
  std::map<std::string, int> by_name;
  for (eng::Instance* inst : rt.instances(eng::all_kinds)) ++by_name[kind_name(rt, inst->kind)];
  Json out = Json::object();
  for (const auto& [name, n] : by_name) out[name] = n;
  return out;
}

Json value(const eng::Value& v) {
  if (v.is_text()) return v.text();
  return v.num();
}

// The outer array runs over the rows and the inner one over the columns, while the grid itself is
// asked for column first. A grid of width 2 and height 3 becomes three arrays of two values; one
// of height 0 becomes an empty array.
Json rows(const eng::Grid& g) {
  Json out = Json::array();
  for (int r = 0; r < g.height(); ++r) {
    Json row = Json::array();
    for (int c = 0; c < g.width(); ++c) row.push_back(value(g.get(c, r)));
    out.push_back(std::move(row));
  }
  return out;
}

// The lobby's part: the host's Start, the window and its panel, the session's
// privacy, the round's start and result, the departure notices and friends.
void add_lobby(eng::Runtime& rt, const game::State& s, Json& j) {
  eng::Instance* c = world::find_controller(rt);
  // Without a controller the three fields taken from it are written as null rather than left out,
  // so the keys of the report stay the same in every room. The values below come from the State
  // and the front end and don't depend on it.
  const world::ControllerFields* f = c ? &world::controller_fields(*c) : nullptr;
  j["enable_start_button"] = f ? Json(f->enable_start_button) : Json(nullptr);
  j["lobby_window"] = f ? Json(f->enable_lobby_window) : Json(nullptr);
  j["friends_panel"] = f ? Json(f->enable_friends_list) : Json(nullptr);
  j["private_session"] = game::frontend(rt).private_session;
  j["set_team"] = s.set_team;
  j["result"] = s.result;
  j["players_left"] = rows(s.players_left);
  j["friends"] = rows(s.friends);
}

// The own colour, hat and perk, the chat, who wears which colour, and the
// Controller's panels (null without a Controller).
void personalisation_and_talk(eng::Runtime& rt, const game::State& s, Json& j) {
  j["colour"] = s.colour;
  j["hat"] = s.hat;
  j["perk"] = s.perk;
  j["message"] = game::frontend(rt).message;
  j["chat_log"] = rows(s.chat_log);
  Json chosen = Json::array();
  // Takes one column of the colour table, an entry per row, so an index in "chosen" is the row
  // number in the table.
  for (int r = 0; r < s.colours.height(); ++r) chosen.push_back(s.colours.num(game::colours_col::chosen, r));
  j["chosen"] = chosen;
  eng::Instance* controller = world::find_controller(rt);
  const world::ControllerFields* c = controller ? &world::controller_fields(*controller) : nullptr;
  j["colour_selected"] = c ? Json(c->colour_selected) : Json(nullptr);
  j["chat_new"] = c ? Json(c->chat_new) : Json(nullptr);
  j["chat_panel"] = c ? Json(c->enable_chat_log) : Json(nullptr);
  j["customise_menu"] = c ? Json(c->enable_customise_menu) : Json(nullptr);
  // An empty tab name covers both a missing controller and one that has no tab to name; either way
  // the report shows null.
  const std::string tab = controller ? game::customise_tab(*controller) : "";
  j["customise_tab"] = tab.empty() ? Json(nullptr) : Json(tab);
}

// The screen object of a menu room, by its kind's name, with its fields.
Json screen(eng::Runtime& rt) {
  // The screens are tried in turn and the first one found is reported. The fields differ between
  // screens, so a reader should look at "kind" before the rest; a room with none of the four gives
  // null.
  if (const game::MenuFields* m = game::main_menu(rt)) return Json{{"kind", "MainMenu"}, {"sub_menu", m->sub_menu}};
  if (eng::Instance* i = game::find_screen(rt, game::screen_kinds::LoginScreen)) {
    const auto& f = i->data_as<game::LoginFields>();
    return Json{{"kind", "LoginScreen"}, {"sub_menu", f.sub_menu}, {"load", f.spinner.load}};
  }
  if (eng::Instance* i = game::find_screen(rt, game::screen_kinds::TeamScreen)) {
    const auto& f = i->data_as<game::TeamFields>();
    return Json{{"kind", "TeamScreen"},
                {"load", f.spinner.load},
                {"players_selected", f.players_selected},
                {"imposters_selected", f.imposters_selected}};
  }
  if (const game::JoinFields* f = game::join_screen(rt)) {
    return Json{{"kind", "JoinScreen"},
                {"sub_menu", f->sub_menu},
                {"load", f->spinner.load},
                {"private", f->private_list},
                {"new_invite", f->new_invite},
                {"reset_timer", f->reset_timer},
                {"imposters_selected",
                 f->imposters_selected == game::imposters_all ? Json("All") : Json(f->imposters_selected)},
                {"chat_selected", f->chat_selected},
                {"chat_menu", f->chat_menu},
                {"lobby_ypos", f->lobby_ypos},
                {"lobby_list", rows(f->lobby_list)}};
  }
  return nullptr;
}

// The menu's preferences and the screen the player is on.
void add_menus(eng::Runtime& rt, const game::State& s, Json& j) {
  j["language"] = s.language;
  j["volume"] = s.volume;
  j["sound"] = s.sound;
  j["screen"] = screen(rt);
}

// The front end's state: where the online flow stands.
Json frontend(eng::Runtime& rt) {
  const game::State* s = rt.find<game::State>();
  // The helpers further down take the State by reference, so this test has to come before them.
  // Without a State the whole section is null.
  if (!s) return nullptr;
  game::ClientRoutines* client = game::find_client_routines(rt);
  Json j;
  j["online"] = s->online;
  j["host"] = s->host;
  j["logged_in"] = client && client->cvn_info_isloggedin();
  j["name"] = client ? client->cvn_self_name() : "";
  j["username"] = s->username;
  j["error"] = s->error;
  j["mode"] = s->mode;
  j["team"] = s->team;
  j["start"] = s->start;
  // The timer is optional so that one standing at zero is reported as 0, apart from no timer at
  // all, which is null.
  std::optional<double> timer = game::controller_start_timer(rt);
  j["start_timer"] = timer ? Json(*timer) : Json(nullptr);
  j["last_session"] = s->last_session;
  int64_t session = client ? client->cvn_session_current_id() : 0;
  j["session"] = session;
  j["session_type"] = client ? client->cvn_session_type(session) : -1;
  Json settings = Json::array();
  for (int r = 0; r < s->settings.height(); ++r) settings.push_back(value(s->settings.get(game::settings_col::setting, r)));
  j["settings"] = settings;
  j["players"] = rows(s->players);
  j["invites"] = rows(s->invites);
  // These three write into the same object, and keys keep the order in which they are added, so
  // the order of the calls is the layout of the report.
  add_lobby(rt, *s, j);
  personalisation_and_talk(rt, *s, j);
  add_menus(rt, *s, j);
  return j;
}

}  // namespace

std::string frame_report(eng::Runtime& rt) {
  Json j;
  uint64_t frames = rt.frame_count();
  // The count is of frames run while the report numbers frames from 0, as scripts do: after 60
  // frames the last one is 59. The test keeps the unsigned subtraction from wrapping when no frame
  // has run.
  j["frame"] = frames > 0 ? frames - 1 : 0;
  j["room"] = rt.room_name();
  j["player"] = player(rt);
  j["view0"] = view0(rt);
  j["counts"] = counts(rt);
  j["frontend"] = frontend(rt);
  add_play_record(rt, j);
  return j.dump(2) + "\n";
}

bool write_frame_report(eng::Runtime& rt, const std::filesystem::path& path, std::string* error) {
  // Binary mode keeps the line ends as "\n" on every platform, and an earlier report at the same
  // path is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << frame_report(rt);
  // Closing comes before the check because buffered bytes may reach the file only now. A failed
  // flush sets the stream's fail state, as a failed open did, so the one test below covers
  // opening, writing and closing.
  out.close();
  if (!out) {
    // `error` may be null for a caller that wants just the result.
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace app
