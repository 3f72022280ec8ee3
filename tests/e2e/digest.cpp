// The digests: FNV-1a over the values in a fixed order.
//
//   Hash      numbers by their bits, texts with their length
//   client    room, grids, globals, instances, session and players
//   log       the lines in order
#include "tests/e2e/digest.h"

#include <bit>
#include <string_view>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace e2e {

namespace {

// A running hash: what has been added so far is wholly held in h, so the order of the calls
// matters and a digest can be carried on by starting from an earlier h.
struct Hash {
  uint64_t h = log_digest_start;
  std::string* text_out = nullptr;  // also the values as text, when set
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void num(double v) {
    if (v == 0) v = 0;  // -0 and 0 are one value
    // The text has six decimals while the hash takes the full bits, so two runs can differ in
    // digest and still print the same number here.
    if (text_out) *text_out += std::to_string(v) + " ";
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bytes(&bits, sizeof bits);
  }
  void text(std::string_view t) {
    if (text_out) *text_out += "'" + std::string(t) + "' ";
    // The length goes in first, so that "ab" then "c" differs from "a" then "bc".
    num(static_cast<double>(t.size()));
    bytes(t.data(), t.size());
  }
  void value(const eng::Value& v) {
    if (v.is_text()) {
      text(v.text());
    } else {
      // The empty text marks a number, which keeps the number 5 apart from the text "5": one adds
      // length 0 and then the bits of 5, the other length 1 and then a character.
      text("");
      num(v.num());
    }
  }
  void grid(const eng::Grid& g) {
    // The size goes in before the cells, so a 2 by 3 grid and a 3 by 2 grid with the same run of
    // values differ.
    num(g.width());
    num(g.height());
    for (int r = 0; r < g.height(); ++r)
      for (int c = 0; c < g.width(); ++c) value(g.get(c, r));
  }
};

void globals(Hash& h, const game::State& s) {
  for (int v : {s.cvn_is_connected, s.online, s.host, s.team, s.mode, s.start, s.result, s.set_team}) h.num(v);
  h.text(s.error);
  h.text(s.username);
  for (double v : {s.colour, s.hat, s.perk, s.games_won, s.games_lost, s.games_started, s.wins_as_tamsel,
                   s.wins_as_rogue, s.coops_started, s.coops_completed, s.coops_sabotaged, s.rank, s.recommended,
                   s.light_distance, s.voting_time, s.kill_cooldown, s.move_speed, s.round_time, s.kill_distance,
                   s.last_session})
    h.num(v);
  for (const eng::Grid* g : {&s.players, &s.chat_log, &s.players_left, &s.players_infected, &s.friends, &s.invites,
                             &s.colours, &s.settings})
    h.grid(*g);
}

// Adds nothing when the runtime has no client routines.
void session(Hash& h, eng::Runtime& rt) {
  game::ClientRoutines* c = game::find_client_routines(rt);
  if (!c) return;
  h.num(c->cvn_info_isloggedin());
  h.text(c->cvn_self_name());
  h.num(static_cast<double>(c->cvn_self_playerid()));
  h.num(static_cast<double>(c->cvn_session_current_id()));
  const int others = c->cvn_other_count();
  // The count comes before the players, so a player who leaves changes the digest by more than the
  // missing entry.
  h.num(others);
  for (int i = 0; i < others; ++i) {
    const int64_t id = c->cvn_other_find(i);
    h.num(static_cast<double>(id));
    h.text(c->cvn_other_get_string(id, "name"));
  }
}

}  // namespace

// Starts afresh at each call, so it describes one frame and not the history. Instances go in as
// the runtime lists them; a change in their order counts as a difference.
uint64_t client_digest(eng::Runtime& rt, std::string* text) {
  Hash h;
  h.text_out = text;
  h.num(static_cast<double>(rt.frame_count()));
  h.text(rt.room_name());
  if (const game::State* s = rt.find<game::State>()) globals(h, *s);
  for (eng::Instance* i : rt.instances(eng::all_kinds)) {
    h.num(i->kind);
    h.num(i->x);
    h.num(i->y);
    h.num(i->sprite);
    h.num(i->frame);
  }
  session(h, rt);
  return h.h;
}

uint64_t log_digest(const std::vector<std::string>& lines, size_t from, uint64_t before) {
  // Seeding with the earlier digest gives the same result as hashing the lines from the start in
  // one go, so a growing log costs just its new lines each frame.
  Hash h{before};
  for (size_t i = from; i < lines.size(); ++i) h.text(lines[i]);
  return h.h;
}

}  // namespace e2e
