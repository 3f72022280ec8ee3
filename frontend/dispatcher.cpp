// The P2P message table and its dispatcher.
//
//   slots         the runtime's handler slots
//   table         one row per message: id, name, arguments, senders, handler
//   checks        the argument schema, the host test and the sender rules
//   dispatcher    p2p_send_msg
#include <cmath>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"

namespace game {

// Slots ---------------------------------------------------------------------------

P2pHandlers& p2p_handlers(eng::Runtime& rt) {
  // The slots are created on first use and kept in the runtime, so later calls return the same
  // object, whether the first caller was filling a slot or dispatching a message.
  if (P2pHandlers* h = rt.find<P2pHandlers>()) return *h;
  return rt.emplace<P2pHandlers>();
}

// Table ---------------------------------------------------------------------------

namespace {

using Id = int64_t;
using A = P2pArg;
using S = P2pSenders;

// Calls a slot when it holds a handler.
template <class Slot, class... Args>
bool run(const Slot& slot, eng::Runtime& rt, Args&&... args) {
  // False means only that the slot is empty; p2p_send_msg turns it into its "no handler" line.
  // Whatever the handler itself returns is ignored.
  if (!slot) return false;
  slot(rt, std::forward<Args>(args)...);
  return true;
}

// The checks have passed before these read a value.
const std::string& text(const P2pArgs& a, int i) { return a[static_cast<size_t>(i)].text(); }
// Exact only for arguments declared A::whole: is_whole has then refused fractions and anything
// beyond 2^53, so the cast to 64 bits loses nothing.
Id whole(const P2pArgs& a, int i) { return static_cast<Id>(a[static_cast<size_t>(i)].num()); }
// Read only from team, step and clock_kind arguments, whose schemas admit nothing but -1, 1, 2 or
// 3, so narrowing to int cannot overflow.
int small(const P2pArgs& a, int i) { return static_cast<int>(a[static_cast<size_t>(i)].num()); }
double number(const P2pArgs& a, int i) { return a[static_cast<size_t>(i)].num(); }

// The number after the senders is the index of the argument that must carry the sender's own name:
// 1 for chat, 0 for vote, -1 where there is none. A member_named row needs a real index there, and
// one of kind A::name, because p2p_sender_allowed reads it as text. The argument count must also
// cover every index the row's lambda reads, since arguments past the count are neither copied nor
// checked.
constexpr P2pRow table[] = {
    {p2p_start, "p2p_start", 0, {}, S::host, -1, "get_start",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs&) { return run(h.get_start, rt, s); }},
    // The reopening host sends to -1 those it no longer knows: anyone.
    {p2p_host, "p2p_host", 1, {A::whole}, S::anyone, -1, "get_host",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) { return run(h.get_host, rt, s, whole(a, 0)); }},
    {p2p_chat, "p2p_chat", 3, {A::text, A::name, A::whole}, S::member_named, 1, "get_chat",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.get_chat, rt, s, text(a, 0), text(a, 1), whole(a, 2));
     }},
    // Invitations come from outside the session.
    {p2p_invite, "p2p_invite", 3, {A::name, A::name, A::whole}, S::anyone, -1, "get_invite",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.get_invite, rt, s, text(a, 0), text(a, 1), whole(a, 2));
     }},
    {p2p_vote, "p2p_vote", 2, {A::name, A::name_or_skip}, S::member_named, 0, "get_vote",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       // The second argument goes on as a raw value, not through text(), because A::name_or_skip
       // lets through either a name or the number -1; the handler has to tell them apart.
       return run(h.get_vote, rt, s, text(a, 0), a[1]);
     }},
    {p2p_kill, "p2p_kill", 1, {A::name}, S::member, -1, "get_kill",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) { return run(h.get_kill, rt, s, text(a, 0)); }},
    {p2p_report, "p2p_report", 0, {}, S::member, -1, "get_report",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs&) { return run(h.get_report, rt, s); }},
    {p2p_result, "p2p_result", 0, {}, S::member, -1, "get_result",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs&) { return run(h.get_result, rt, s); }},
    {p2p_team, "p2p_team", 2, {A::name, A::team}, S::host, -1, "get_team",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.get_team, rt, s, text(a, 0), small(a, 1));
     }},
    {p2p_setting, "p2p_setting", 2, {A::name, A::step}, S::host, -1, "get_setting",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       // Carries the setting's name and a step, not a row and a new value, matching what send_step
       // sends from the settings tab.
       return run(h.get_setting, rt, s, text(a, 0), small(a, 1));
     }},
    {p2p_kick, "p2p_kick", 1, {A::whole}, S::host, -1, "kick_player",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.kick_player, rt, s, whole(a, 0));
     }},
    {p2p_time, "p2p_time", 3, {A::number, A::number, A::clock_kind}, S::member, -1, "sync_time",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.sync_time, rt, s, number(a, 0), number(a, 1), small(a, 2));
     }},
    {p2p_door, "p2p_door", 1, {A::whole}, S::member, -1, "use_door",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) { return run(h.use_door, rt, s, whole(a, 0)); }},
    // The vent's own messages carry a second argument 0 that nothing reads.
    {p2p_vent, "p2p_vent", 1, {A::whole}, S::member, -1, "use_vent",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) { return run(h.use_vent, rt, s, whole(a, 0)); }},
    {p2p_console, "p2p_console", 1, {A::whole}, S::member, -1, "use_console",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.use_console, rt, s, whole(a, 0));
     }},
    {p2p_colours, "p2p_colours", 2, {A::whole, A::whole}, S::member, -1, "use_colours",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.use_colours, rt, s, whole(a, 0), whole(a, 1));
     }},
    {p2p_notification, "p2p_notification", 3, {A::whole, A::whole, A::whole}, S::member, -1, "get_notification",
     [](eng::Runtime& rt, const P2pHandlers& h, Id s, const P2pArgs& a) {
       return run(h.get_notification, rt, s, whole(a, 0), whole(a, 1), whole(a, 2));
     }},
};

// Row by id, for ids 0-255 (one byte on the wire).
struct RowIndex {
  // Starts out all null, so an id without a message yields nullptr from p2p_row.
  std::array<const P2pRow*, 256> rows{};
  constexpr RowIndex() {
    // If two rows shared an id, the later one would silently replace the earlier. An id outside
    // 0-255 would index past the array, which stops the build because kIndex is evaluated at
    // compile time.
    for (const P2pRow& r : table) rows[static_cast<size_t>(r.id)] = &r;
  }
};
constexpr RowIndex kIndex;

}  // namespace

std::span<const P2pRow> p2p_table() { return table; }

// The range test comes before the cast: an id of -1 would otherwise become a huge index. 256 and
// above give nullptr as well, which p2p_send_msg reports as an unknown message.
const P2pRow* p2p_row(int id) { return id >= 0 && id < 256 ? kIndex.rows[static_cast<size_t>(id)] : nullptr; }

// Checks -------------------------------------------------------------------------

namespace {

// Beyond 2^53 a double no longer holds every whole number, so no id lies there.
constexpr double whole_limit = 9007199254740992.0;

bool is_whole(const eng::Value& v) {
  if (!v.is_number()) return false;
  double n = v.num();
  // 2.5 fails because its floor is 2; -3 and 2^53 itself pass. NaN and the infinities are refused
  // before the floor is taken.
  return std::isfinite(n) && std::floor(n) == n && std::fabs(n) <= whole_limit;
}

bool is_one_of(const eng::Value& v, std::initializer_list<double> set) {
  if (!v.is_number()) return false;
  for (double x : set)
    if (v.num() == x) return true;
  return false;
}

std::string check_text(const eng::Value& v, size_t limit) {
  if (!v.is_text()) return "is not a text";
  // The limit counts characters, not bytes, so an accented letter of two bytes uses up one. A text
  // of exactly the limit passes.
  if (eng::utf8_length(v.text()) > limit) return "is longer than " + std::to_string(limit) + " characters";
  return "";
}

// Why one argument does not fit its schema; "" when it does.
std::string check_argument(P2pArg kind, const eng::Value& v) {
  switch (kind) {
    case A::text: return check_text(v, p2p_text_limit);
    case A::name: return check_text(v, p2p_name_limit);
    case A::number:
      if (!v.is_number()) return "is not a number";
      return std::isfinite(v.num()) ? "" : "is not a finite number";
    case A::whole:
      if (!v.is_number()) return "is not a number";
      return is_whole(v) ? "" : "is not a whole number";
    case A::team:
    case A::step: return is_one_of(v, {-1, 1}) ? "" : "is not -1 or 1";
    case A::clock_kind: return is_one_of(v, {1, 2, 3}) ? "" : "is not 1, 2 or 3";
    case A::name_or_skip:
      // Text is tested first, so the text "-1" counts as a name and only the number -1 means a
      // skip.
      if (v.is_text()) return check_text(v, p2p_name_limit);
      return v.num() == -1 ? "" : "is neither a name nor -1";
  }
  // Reached only by a kind the switch does not list; such an argument is refused, so a new kind
  // needs its own case before a row can use it.
  return "has an unknown kind";
}

bool is_member(ClientRoutines& client, int64_t sender) {
  // The own client is tested apart from the others listed below. An own id of 0 does not count as
  // a match for sender 0.
  if (sender != 0 && sender == client.cvn_self_playerid()) return true;
  int others = client.cvn_other_count();
  for (int i = 0; i < others; ++i)
    if (client.cvn_other_find(i) == sender) return true;
  return false;
}

// Names compared without regard to case; plain ASCII without building the
// lower-case copies.
bool same_name(std::string_view a, std::string_view b) {
  auto ascii = [](std::string_view s) {
    // The loop variable must be unsigned: where char is signed, bytes from 0x80 up would read as
    // negative and pass for ASCII.
    for (unsigned char c : s)
      if (c >= 0x80) return false;
    return true;
  };
  if (!ascii(a) || !ascii(b)) return eng::equals_nocase(a, b);
  // Different lengths settle the matter only for ASCII, where changing case keeps the byte count;
  // that is why the test above comes first.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // Only A-Z are shifted, 'A' 65 to 'a' 97. Without the range test '[' (91) would become '{'
    // (123) and two different names would match.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string sender_name(ClientRoutines& client, int64_t sender) {
  // The own name has its own call, since the cvn_other functions deal with the other members.
  // Membership is not tested here; p2p_sender_allowed does that before asking for the name.
  if (sender == client.cvn_self_playerid()) return client.cvn_self_name();
  return client.cvn_other_get_string(sender, "name");
}

void drop(eng::Runtime& rt, const P2pRow& row, int64_t sender, const std::string& reason) {
  rt.platform().debug("Dropped p2p message " + std::to_string(row.id) + " (" + row.name + ") from " +
                      std::to_string(sender) + ": " + reason);
}

}  // namespace

// Takes the list as received, not the padded copy, so that a missing argument can be told from an
// empty one: a chat message with two values gives "argument 3 is missing". Only the first misfit
// is reported. Values beyond the row's count are not looked at, which is how the vent's extra 0
// gets through.
std::string p2p_check_arguments(const P2pRow& row, std::span<const eng::Value> values) {
  for (int i = 0; i < row.arg_count; ++i) {
    const auto at = static_cast<size_t>(i);
    std::string why = at < values.size() ? check_argument(row.args[at], values[at]) : "is missing";
    if (!why.empty()) return "argument " + std::to_string(i + 1) + " " + why;
  }
  return "";
}

namespace {

// The current session's key "hostname"; "" when it holds no name. Session
// ids are whole numbers, whose text is their digits.
std::string session_hostname(ClientRoutines& client) {
  // Read again on each call, not cached here, because host_handover rewrites this key when the
  // role changes hands.
  eng::Value hostname = client.cvn_ini_game_read(std::to_string(client.cvn_session_current_id()), "hostname");
  return hostname.is_text() ? hostname.text() : "";
}

}  // namespace

int64_t session_host_id(ClientRoutines& client) {
  std::string hostname = session_hostname(client);
  // -1 stands for no known host. The own name is compared before the search, which covers only the
  // other members.
  if (hostname.empty()) return -1;
  std::string own = client.cvn_self_name();
  if (!own.empty() && same_name(hostname, own)) return client.cvn_self_playerid();
  return client.cvn_other_find_by_name(hostname);
}

// Call it only after p2p_check_arguments has passed, since the member_named case reads an argument
// as text. Rows open to anyone are settled before the client is looked up, so they need none; all
// others are refused without a client.
bool p2p_sender_allowed(eng::Runtime& rt, const P2pRow& row, int64_t sender, const P2pArgs& args) {
  if (row.senders == S::anyone) return true;
  ClientRoutines* client = find_client_routines(rt);
  if (!client) return false;
  switch (row.senders) {
    case S::anyone: return true;
    // Names are unique ignoring case, so the sender is the host exactly
    // when it is a member bearing the name; asking for the sender's own
    // name spares a search of every member's.
    case S::host: {
      std::string hostname = session_hostname(*client);
      // An empty hostname must fail first, or a member whose name reads as empty would match it
      // and count as the host.
      return !hostname.empty() && is_member(*client, sender) && same_name(hostname, sender_name(*client, sender));
    }
    case S::member: return is_member(*client, sender);
    case S::member_named:
      return is_member(*client, sender) &&
             same_name(args[static_cast<size_t>(row.name_arg)].text(), sender_name(*client, sender));
  }
  return false;
}

// Dispatcher ---------------------------------------------------------------------

void p2p_send_msg(eng::Runtime& rt, int id, int64_t sender, const std::vector<eng::Value>& values) {
  const P2pRow* row = p2p_row(id);
  if (!row) {
    rt.platform().debug("Unknown p2p message with message id " + std::to_string(id) + " received!");
    return;
  }
  // The client destroys its list when the callback returns; handlers keep
  // these copies.
  P2pArgs args;
  // Bounded by both counts: surplus values are left out, and entries for missing ones keep their
  // default until the argument check below rejects the message.
  for (size_t i = 0; i < static_cast<size_t>(row->arg_count) && i < values.size(); ++i) args[i] = values[i];

  if (std::string why = p2p_check_arguments(*row, values); !why.empty()) return drop(rt, *row, sender, why);
  if (!p2p_sender_allowed(rt, *row, sender, args)) {
    // The host's messages from anybody else are dropped without a word.
    if (row->senders == S::host) return;
    ClientRoutines* client = find_client_routines(rt);
    // Looked up again only to word the reason. For a plain member row a refusal means the sender
    // is no member; the name reason arises where a member sent a name other than its own.
    bool member = client && is_member(*client, sender);
    return drop(rt, *row, sender,
                member ? "the name it carries is not the sender's" : "the sender is not a member of the session");
  }
  // The call reports false only for an empty slot, so a message that arrives before its handler is
  // registered is logged and lost, not kept for later.
  if (!row->call(rt, p2p_handlers(rt), sender, args)) drop(rt, *row, sender, "no handler " + std::string(row->handler) + " yet");
}

}  // namespace game
