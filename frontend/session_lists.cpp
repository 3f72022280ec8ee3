// The session browser's two lists, built only from what the client holds:
// its last session list and its copy of the game ini. Nothing is sent.
//
//   candidate     one session's count, type and keys, read once
//   skips         the public list's and the private list's, in their order
//   builders      find_public, find_private: rebuild, sort by count
//   invitations   delete_private
#include <array>
#include <optional>
#include <string>

#include "engine/base/text.h"
#include "frontend/frontend.h"

namespace game {

namespace {

// One candidate: its count and type, and its keys as the client's copy
// holds them, each read on first use, so a skip reads no more than it
// needs. A key the copy does not hold is absent, which no number equals.
enum class Key : uint8_t { players, imposters, is_private, inprogress, hostname, tamselcount, roguecount, gamemode, language };
constexpr const char* key_names[] = {"players",     "imposters",  "private",  "inprogress", "hostname",
                                     "tamselcount", "roguecount", "gamemode", "language"};

class Candidate {
 public:
  Candidate(ClientRoutines& client, int64_t session)
      : client_(client),
        session(session),
        count(client.cvn_session_player_count(session)),
        type(client.cvn_session_type(session)) {}
  const SessionKey& operator[](Key k) {
    std::optional<SessionKey>& held = keys_[static_cast<size_t>(k)];
    if (!held) held = read_session_key(client_, session, key_names[static_cast<size_t>(k)]);
    return *held;
  }

 private:
  ClientRoutines& client_;
  std::array<std::optional<SessionKey>, std::size(key_names)> keys_;

 public:
  const int64_t session;
  const int count, type;
};

bool equals(const SessionKey& k, double n) { return k.is_number() && k.number == n; }

// A side is full when its count equals what the session leaves for it; a
// count or a size that is no number leaves nothing to compare.
bool crew_full(Candidate& c) {
  const SessionKey &players = c[Key::players], &imposters = c[Key::imposters];
  return players.is_number() && imposters.is_number() && equals(c[Key::tamselcount], players.number - imposters.number);
}
bool imposters_full(Candidate& c) {
  return c[Key::imposters].is_number() && equals(c[Key::roguecount], c[Key::imposters].number);
}

bool language_filtered(Candidate& c, const ListFilters& f) {
  if (f.chat_selected == "any") return false;
  const SessionKey& language = c[Key::language];
  return !(language.kind == SessionKey::Kind::text && language.text == f.chat_selected);
}

bool other_mode(Candidate& c, const ListFilters& f) {
  for (int mode : {mode_chosen, mode_random, mode_infected})
    if (equals(c[Key::gamemode], mode) && f.mode != mode) return true;
  return false;
}

// The client reads a key it does not hold as "", so a stored "" counts as absent.
bool absent_or(const SessionKey& k, double n) {
  return k.kind == SessionKey::Kind::absent || (k.kind == SessionKey::Kind::text && k.text.empty()) || equals(k, n);
}

// The sizes the mode screen can make; anything else is a damaged or forged key.
bool sizes_made_by_a_host(Candidate& c) {
  return c[Key::players].whole_in(4, 12).has_value() && c[Key::imposters].whole_in(1, 3).has_value();
}

bool side_full(Candidate& c, const ListFilters& f) {
  return (f.team == team_crew && crew_full(c)) || (f.team == team_imposter && imposters_full(c));
}

bool session_full(Candidate& c) { return c.count >= c[Key::players].number; }

}  // namespace

// Skips -------------------------------------------------------------------------------

namespace {

ListSkip public_skip_of(Candidate& c, const ListFilters& f) {
  if (language_filtered(c, f)) return ListSkip::language;
  if (other_mode(c, f)) return ListSkip::mode;
  if (f.imposters_selected != imposters_all && !equals(c[Key::imposters], f.imposters_selected))
    return ListSkip::imposters_filter;
  if (absent_or(c[Key::is_private], 1)) return ListSkip::is_private;
  if (absent_or(c[Key::inprogress], 1)) return ListSkip::inprogress;
  if (!sizes_made_by_a_host(c)) return ListSkip::sizes;
  if (side_full(c, f)) return ListSkip::side_full;
  if (session_full(c)) return ListSkip::full;
  return ListSkip::none;
}

// An invitation lists its session public or private, whatever the
// imposters filter; only the host's own invitation counts.
ListSkip private_skip_of(Candidate& c, const ListFilters& f, const std::string& inviter) {
  if (language_filtered(c, f)) return ListSkip::language;
  if (other_mode(c, f)) return ListSkip::mode;
  const SessionKey& host = c[Key::hostname];
  if (host.kind != SessionKey::Kind::text || !eng::equals_nocase(host.text, inviter)) return ListSkip::not_the_host;
  if (!sizes_made_by_a_host(c)) return ListSkip::sizes;
  if (absent_or(c[Key::inprogress], 1)) return ListSkip::inprogress;
  if (side_full(c, f)) return ListSkip::side_full;
  if (session_full(c)) return ListSkip::full;
  return ListSkip::none;
}

void add_row(eng::Grid& list, Candidate& c) {
  const int row = list.add_row();
  const SessionKey& host = c[Key::hostname];
  list.set(lobby_col::session, row, static_cast<double>(c.session));
  list.set(lobby_col::host, row, host.kind == SessionKey::Kind::text ? host.text : std::string());
  list.set(lobby_col::count, row, c.count);
  list.set(lobby_col::type, row, c.type);
  list.set(lobby_col::players, row, c[Key::players].number);
  list.set(lobby_col::imposters, row, c[Key::imposters].number);
}

void start_list(JoinFields& j) {
  j.lobby_list = eng::Grid(lobby_col::width, 0);
  j.lobby_ypos = j.lobby_ytop;
}

}  // namespace

ListFilters list_filters(const State& s, const JoinFields& j) { return {j.chat_selected, j.imposters_selected, s.mode, s.team}; }

ListSkip public_skip(ClientRoutines& client, int64_t session, const ListFilters& f) {
  Candidate c(client, session);
  return public_skip_of(c, f);
}

ListSkip private_skip(ClientRoutines& client, int64_t session, const ListFilters& f, const std::string& inviter) {
  Candidate c(client, session);
  return private_skip_of(c, f, inviter);
}

// Builders ----------------------------------------------------------------------------

void find_public(eng::Runtime& rt, JoinFields& j) {
  start_list(j);
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return;
  const ListFilters f = list_filters(state(rt), j);
  for (int i = 0; i < client->cvn_session_count(); ++i) {
    Candidate c(*client, client->cvn_session_id(i));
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
    Candidate c(*client, static_cast<int64_t>(session.num()));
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
