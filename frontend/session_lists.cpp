// The session browser's two lists, built only from what the client holds:
// its last session list and its copy of the game ini. Nothing is sent.
//
//   candidate     one session's count, type and keys, read once
//   skips         the public list's and the private list's, in their order
//   builders      find_public, find_private: rebuild, sort by count
//   invitations   delete_private
#include <string>

#include "engine/base/text.h"
#include "frontend/frontend.h"

namespace game {

namespace {

// The keys of one candidate as the client's copy holds them; a key it does
// not hold is absent, which no number equals.
struct Candidate {
  int64_t session = 0;
  int count = -1, type = -1;
  SessionKey players, imposters, is_private, inprogress, hostname, tamselcount, roguecount, gamemode, language;
};

Candidate read_candidate(ClientRoutines& client, int64_t session) {
  auto key = [&](const char* name) { return read_session_key(client, session, name); };
  Candidate c;
  c.session = session;
  c.count = client.cvn_session_player_count(session);
  c.type = client.cvn_session_type(session);
  c.players = key("players");
  c.imposters = key("imposters");
  c.is_private = key("private");
  c.inprogress = key("inprogress");
  c.hostname = key("hostname");
  c.tamselcount = key("tamselcount");
  c.roguecount = key("roguecount");
  c.gamemode = key("gamemode");
  c.language = key("language");
  return c;
}

bool equals(const SessionKey& k, double n) { return k.is_number() && k.number == n; }

// A side is full when its count equals what the session leaves for it; a
// count or a size that is no number leaves nothing to compare.
bool crew_full(const Candidate& c) {
  return c.players.is_number() && c.imposters.is_number() && equals(c.tamselcount, c.players.number - c.imposters.number);
}
bool imposters_full(const Candidate& c) { return c.imposters.is_number() && equals(c.roguecount, c.imposters.number); }

bool language_filtered(const Candidate& c, const ListFilters& f) {
  return f.chat_selected != "any" && !(c.language.kind == SessionKey::Kind::text && c.language.text == f.chat_selected);
}

bool other_mode(const Candidate& c, const ListFilters& f) {
  for (int mode : {mode_chosen, mode_random, mode_infected})
    if (equals(c.gamemode, mode) && f.mode != mode) return true;
  return false;
}

// The client reads a key it does not hold as "", so a stored "" counts as absent.
bool absent_or(const SessionKey& k, double n) {
  return k.kind == SessionKey::Kind::absent || (k.kind == SessionKey::Kind::text && k.text.empty()) || equals(k, n);
}

// The sizes the mode screen can make; anything else is a damaged or forged key.
bool sizes_made_by_a_host(const Candidate& c) {
  return c.players.whole_in(4, 12).has_value() && c.imposters.whole_in(1, 3).has_value();
}

bool side_full(const Candidate& c, const ListFilters& f) {
  return (f.team == team_crew && crew_full(c)) || (f.team == team_imposter && imposters_full(c));
}

bool session_full(const Candidate& c) { return c.count >= c.players.number; }

}  // namespace

// Skips -------------------------------------------------------------------------------

namespace {

ListSkip public_skip_of(const Candidate& c, const ListFilters& f) {
  if (language_filtered(c, f)) return ListSkip::language;
  if (other_mode(c, f)) return ListSkip::mode;
  if (f.imposters_selected != imposters_all && !equals(c.imposters, f.imposters_selected))
    return ListSkip::imposters_filter;
  if (absent_or(c.is_private, 1)) return ListSkip::is_private;
  if (absent_or(c.inprogress, 1)) return ListSkip::inprogress;
  if (!sizes_made_by_a_host(c)) return ListSkip::sizes;
  if (side_full(c, f)) return ListSkip::side_full;
  if (session_full(c)) return ListSkip::full;
  return ListSkip::none;
}

// An invitation lists its session public or private, whatever the
// imposters filter; only the host's own invitation counts.
ListSkip private_skip_of(const Candidate& c, const ListFilters& f, const std::string& inviter) {
  if (language_filtered(c, f)) return ListSkip::language;
  if (other_mode(c, f)) return ListSkip::mode;
  if (c.hostname.kind != SessionKey::Kind::text || !eng::equals_nocase(c.hostname.text, inviter))
    return ListSkip::not_the_host;
  if (!sizes_made_by_a_host(c)) return ListSkip::sizes;
  if (absent_or(c.inprogress, 1)) return ListSkip::inprogress;
  if (side_full(c, f)) return ListSkip::side_full;
  if (session_full(c)) return ListSkip::full;
  return ListSkip::none;
}

void add_row(eng::Grid& list, const Candidate& c) {
  const int row = list.add_row();
  list.set(lobby_col::session, row, static_cast<double>(c.session));
  list.set(lobby_col::host, row, c.hostname.kind == SessionKey::Kind::text ? c.hostname.text : std::string());
  list.set(lobby_col::count, row, c.count);
  list.set(lobby_col::type, row, c.type);
  list.set(lobby_col::players, row, c.players.number);
  list.set(lobby_col::imposters, row, c.imposters.number);
}

void start_list(JoinFields& j) {
  j.lobby_list = eng::Grid(lobby_col::width, 0);
  j.lobby_ypos = j.lobby_ytop;
}

}  // namespace

ListFilters list_filters(const State& s, const JoinFields& j) { return {j.chat_selected, j.imposters_selected, s.mode, s.team}; }

ListSkip public_skip(ClientRoutines& client, int64_t session, const ListFilters& f) {
  return public_skip_of(read_candidate(client, session), f);
}

ListSkip private_skip(ClientRoutines& client, int64_t session, const ListFilters& f, const std::string& inviter) {
  return private_skip_of(read_candidate(client, session), f, inviter);
}

// Builders ----------------------------------------------------------------------------

void find_public(eng::Runtime& rt, JoinFields& j) {
  start_list(j);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  const ListFilters f = list_filters(state(rt), j);
  for (int i = 0; i < client->cvn_session_count(); ++i) {
    Candidate c = read_candidate(*client, client->cvn_session_id(i));
    if (public_skip_of(c, f) == ListSkip::none) add_row(j.lobby_list, c);
  }
  j.lobby_list.sort(lobby_col::count, false);
}

void find_private(eng::Runtime& rt, JoinFields& j) {
  start_list(j);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  const State& s = state(rt);
  const ListFilters f = list_filters(s, j);
  for (int r = 0; r < s.invites.height(); ++r) {
    const eng::Value& inviter = s.invites.get(invites_col::inviter, r);
    const eng::Value& session = s.invites.get(invites_col::session_id, r);
    if (!inviter.is_text() || !session.is_number()) continue;
    Candidate c = read_candidate(*client, static_cast<int64_t>(session.num()));
    if (private_skip_of(c, f, inviter.text()) == ListSkip::none) add_row(j.lobby_list, c);
  }
  j.lobby_list.sort(lobby_col::count, false);
}

// Invitations -------------------------------------------------------------------------

void delete_private(State& s, int64_t session) {
  for (int r = 0; r < s.invites.height(); ++r) {
    const eng::Value& v = s.invites.get(invites_col::session_id, r);
    if (v.is_number() && v.num() == static_cast<double>(session)) return eng::remove_row(s.invites, r);
  }
}

}  // namespace game
