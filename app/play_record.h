// What a run went through, kept for the report (--report): the rooms it
// entered and the rounds it saw decided. Read off the game's state each
// frame, so it needs no hook in the screens or the round.
//
//   PlayRecord        the rooms and the rounds
//   record_play       hangs the recorder on a runtime (the game client does)
//   add_play_record   "rooms" and "rounds" into the report
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace eng {
class Runtime;
}  // namespace eng

namespace app {

struct PlayRecord {
  struct Room {
    std::string room;
    uint64_t frame = 0;  // the first frame run in it
  };
  struct Round {
    int team = 0;       // the own team when it was decided
    int result = 0;     // result_imposters_won, result_crew_won or result_disconnected
    int kills = 0;      // bodies and infections seen
    int meetings = 0;   // meetings seen opening
    uint64_t frame = 0; // the frame it was decided in
  };
  std::vector<Room> rooms;
  std::vector<Round> rounds;

  // The round under way (on the map, not yet decided).
  bool in_round = false;
  bool decided = false;
  bool in_meeting = false;
  std::vector<int64_t> bodies;  // DeadPlayer instances seen this round
  int infected_before = 0;
  Round current;
};

void record_play(eng::Runtime& rt);
// Null when no recorder is hung.
const PlayRecord* play_record(eng::Runtime& rt);

// "rooms": [{"room", "frame"}], "rounds": [{"team", "result", "kills",
// "meetings", "frame"}].
void add_play_record(eng::Runtime& rt, nlohmann::ordered_json& report);

}  // namespace app
