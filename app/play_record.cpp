// The play record: each frame, before the frame runs, the room and the
// round as the game's state shows them.
//
//   rooms     an entry whenever the room differs from the frame before
//   rounds    begun on entering the map; kills are bodies and infections
//             seen, a meeting is the roster widened past its round
//             columns; decided when the result is set
//   report    the two arrays
#include "app/play_record.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace app {

namespace {

// The roster's columns during a round; a meeting adds its own after them.
constexpr int round_columns = 8;
constexpr int dead_player_kind = 4;

void note_room(eng::Runtime& rt, PlayRecord& r) {
  const std::string room = rt.room_name();
  if (!r.rooms.empty() && r.rooms.back().room == room) return;
  r.rooms.push_back({room, rt.frame_count()});
  if (room == game::rm_map1) {
    r.in_round = true;
    r.decided = false;
    r.in_meeting = false;
    r.bodies.clear();
    r.current = PlayRecord::Round{};
    const game::State* s = rt.find<game::State>();
    r.infected_before = s ? s->players_infected.height() : 0;
  } else {
    r.in_round = false;
  }
}

void note_round(eng::Runtime& rt, PlayRecord& r) {
  if (!r.in_round || r.decided) return;
  const game::State* s = rt.find<game::State>();
  if (!s) return;
  for (eng::Instance* body : rt.instances(dead_player_kind))
    if (std::find(r.bodies.begin(), r.bodies.end(), body->id) == r.bodies.end()) r.bodies.push_back(body->id);
  const bool meeting = s->players.width() > round_columns;
  if (meeting && !r.in_meeting) ++r.current.meetings;
  r.in_meeting = meeting;
  r.current.kills = static_cast<int>(r.bodies.size()) + std::max(0, s->players_infected.height() - r.infected_before);
  if (s->result == game::result_none) return;
  r.decided = true;
  r.current.team = s->team;
  r.current.result = s->result;
  r.current.frame = rt.frame_count() > 0 ? rt.frame_count() - 1 : 0;
  r.rounds.push_back(r.current);
}

}  // namespace

void record_play(eng::Runtime& rt) {
  rt.emplace<PlayRecord>();
  rt.add_poller([&rt] {
    PlayRecord& r = rt.get<PlayRecord>();
    note_room(rt, r);
    note_round(rt, r);
  });
}

const PlayRecord* play_record(eng::Runtime& rt) { return rt.find<PlayRecord>(); }

void add_play_record(eng::Runtime& rt, nlohmann::ordered_json& report) {
  using Json = nlohmann::ordered_json;
  const PlayRecord* r = play_record(rt);
  Json rooms = Json::array(), rounds = Json::array();
  if (r) {
    for (const PlayRecord::Room& room : r->rooms) rooms.push_back(Json{{"room", room.room}, {"frame", room.frame}});
    for (const PlayRecord::Round& round : r->rounds)
      rounds.push_back(Json{{"team", round.team},
                            {"result", round.result},
                            {"kills", round.kills},
                            {"meetings", round.meetings},
                            {"frame", round.frame}});
  }
  report["rooms"] = rooms;
  report["rounds"] = rounds;
}

}  // namespace app
