// Highscore lists, achievements and statistics as the service defines them:
// the caches the built-in windows read, and the senders back.
//
//   readers    achievements, statistics, highscore lists
//   senders    reach, set, submit (add, replace), guest submit
//   received   definitions, reached, values, lists, entries, clears,
//              the guest result
//   actions    the guest-highscore result
#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

namespace {

// Caches the service's achievements, statistics and highscore lists in p.features.scores, answers
// reads from there and sends changes back. Each kind pairs a map, for lookup by name or list id,
// with an order vector, for lookup by position, so the two must gain and lose entries together.
// Received frames enter at receive_scores, which updates the caches; the guest result is queued as
// an action instead, and handle_score_action later hands it to the stored callback. Own
// achievements and statistics change in the cache as they are sent, while highscore entries wait
// for the service to send them.
constexpr const char* missing_list = "Highscore list does not exist.";

// The pointer leads into the map itself, so a write through it changes the cache. It holds until
// that entry is erased.
template <class Map>
auto* find_in(Map& m, const typename Map::key_type& k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

// The index is signed so that a negative one is refused before the cast to size_t, which would
// turn -1 into a huge position.
const std::string& at_or_empty(const std::vector<std::string>& v, int64_t i) {
  // Static because a reference is returned and must still refer to something after the call.
  static const std::string none;
  return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(i)] : none;
}

}  // namespace

// The highscore lists, their order and the guest callback stay. The name and id maps of the
// achievements go together, since receive_reached follows one into the other.
void Scores::clear_login() {
  achievements.clear();
  achievement_order.clear();
  achievement_ids.clear();
  statistics.clear();
  statistic_order.clear();
}

// -- Readers ---------------------------------------------------------------------

int Client::cvn_achievement_count() const {
  return static_cast<int>(p_->features.scores.achievement_order.size());
}
std::string Client::cvn_achievement_find(int64_t index) const {
  return at_or_empty(p_->features.scores.achievement_order, index);
}
std::string Client::cvn_achievement_description(const std::string& n) const {
  auto* a = find_in(p_->features.scores.achievements, n);
  return a ? a->text : "";
}
int Client::cvn_achievement_isreached(const std::string& n) const {
  auto* a = find_in(p_->features.scores.achievements, n);
  // An unknown name reads the same as one not yet reached: 0.
  return a && a->reached;
}
int Client::cvn_statistic_count() const { return static_cast<int>(p_->features.scores.statistic_order.size()); }
std::string Client::cvn_statistic_find(int64_t index) const {
  return at_or_empty(p_->features.scores.statistic_order, index);
}
std::string Client::cvn_statistic_description(const std::string& n) const {
  auto* s = find_in(p_->features.scores.statistics, n);
  return s ? s->text : "";
}
double Client::cvn_statistic_get(const std::string& n) const {
  auto* s = find_in(p_->features.scores.statistics, n);
  return s ? s->value : 0;
}

int Client::cvn_highscore_list_count() const { return static_cast<int>(p_->features.scores.list_order.size()); }
int64_t Client::cvn_highscore_list_id(int64_t index) const {
  const auto& o = p_->features.scores.list_order;
  // List ids arrive as unsigned 32-bit numbers, so -1 cannot be mistaken for a real one.
  return index >= 0 && index < static_cast<int64_t>(o.size()) ? o[static_cast<size_t>(index)] : -1;
}
int Client::cvn_highscore_list_exists(int64_t list) const { return p_->features.scores.lists.count(list) ? 1 : 0; }
std::string Client::cvn_highscore_list_title(int64_t list) const {
  auto* l = find_in(p_->features.scores.lists, list);
  return l ? l->title : "";
}
int Client::cvn_highscore_count(int64_t list) const {
  auto* l = find_in(p_->features.scores.lists, list);
  return l ? static_cast<int>(l->names.size()) : 0;
}
std::string Client::cvn_highscore_name(int64_t list, int64_t index) const {
  auto* l = find_in(p_->features.scores.lists, list);
  return l ? at_or_empty(l->names, index) : "";
}
eng::Value Client::cvn_highscore_score(int64_t list, int64_t index) const {
  auto* l = find_in(p_->features.scores.lists, list);
  // A missing entry gives a string value rather than a number, so a caller can tell it from a
  // stored score of 0.
  if (!l || index < 0 || index >= static_cast<int64_t>(l->scores.size())) return eng::Value("");
  return l->scores[static_cast<size_t>(index)];
}
// -1 for an unknown list too: 0 would read as the head of the list.
int Client::cvn_highscore_find_pos(int64_t list, const std::string& name) const {
  // Names are compared with their case, unlike in cvn_highscore_self_score. The position is the
  // order of arrival, and a name listed twice gives its first place.
  auto* l = find_in(p_->features.scores.lists, list);
  if (!l) return -1;
  for (size_t i = 0; i < l->names.size(); ++i)
    if (l->names[i] == name) return static_cast<int>(i);
  return -1;
}
// Both names lower-cased, so an own name with capitals finds its entries.
double Client::cvn_highscore_self_score(int64_t list) const {
  auto* l = find_in(p_->features.scores.lists, list);
  // 0 stands for an unknown list and for no own entry, so it cannot be told from a real score of
  // 0.
  if (!l) return 0;
  const std::string self = eng::to_lower(p_->players.own_name);
  for (size_t i = 0; i < l->names.size(); ++i)
    if (eng::to_lower(l->names[i]) == self) return l->scores[i];
  return 0;
}

// -- Senders ---------------------------------------------------------------------

// An unknown name sends nothing: an empty message would mean nothing to the
// service either.
void Client::cvn_achievement_reach(const std::string& n) {
  auto* a = find_in(p_->features.scores.achievements, n);
  if (!a) return;
  // Set without waiting for the service, so cvn_achievement_isreached gives 1 right after this
  // call. The old flag is not tested: a repeated call sends again.
  a->reached = true;
  XServer_preparesend().write_u32(a->id);
  XServer_send(wire::c2s_achievement_reach);
}

void Client::cvn_statistic_set(const std::string& n, const eng::Value& v) {
  auto* s = find_in(p_->features.scores.statistics, n);
  // A value that is not a number is dropped silently, before the cache or the message is touched.
  if (!s || !v.is_number()) return;
  s->value = v.num();
  eng::Buffer& b = XServer_preparesend();
  b.write_u32(s->id);
  b.write_f64(v.num());
  XServer_send(wire::c2s_statistic_set);
}

namespace {

// Shared by add (mode 0) and replace (mode 1). The cached entries are not touched here; they
// change through receive_list.
void submit(Parts& p, int64_t list, double score, uint8_t mode) {
  // Checked before the message is begun, so an unknown list leaves no half-built one behind.
  if (!p.features.scores.lists.count(list)) return p.host.error_box(missing_list);
  eng::Buffer& b = p.client.XServer_preparesend();
  // The cast keeps the 32 bits the id arrived with: list 3000000000 is written as -1294967296,
  // which has the same bits.
  b.write_s32(static_cast<int32_t>(list));
  b.write_f64(score);
  b.write_u8(mode);
  p.client.XServer_send(wire::c2s_highscore_submit);
}

}  // namespace

void Client::cvn_highscore_add(int64_t list, double score) { submit(*p_, list, score, 0); }
void Client::cvn_highscore_replace(int64_t list, double score) { submit(*p_, list, score, 1); }

namespace {
// The name sits between list and score, so this layout is not submit's with a field added at the
// end. The caller has already checked the list.
void XCvn_highscore_add_guest(Parts& p, int64_t list, const std::string& name, double score) {
  eng::Buffer& b = p.client.XServer_preparesend();
  b.write_s32(static_cast<int32_t>(list));
  wire::write_wire_string(b, name);
  b.write_f64(score);
  b.write_u8(0);
  p.client.XServer_send(wire::c2s_guest_highscore);
}
}  // namespace

void Client::cvn_highscore_add_guest(int64_t list, const std::string& name, double score, NumberCallback result) {
  // Refused before the slot is touched, so an earlier callback stays in place.
  if (!result) {
    return XServer_error(
        "server_script_*: The script provided does not exist. Please make sure you haven't got a resource with "
        "the same name as the script");
  }
  // There is one slot, and a later call replaces the callback. It is filled before the list check,
  // so it changes even when the list is unknown and nothing is sent.
  p_->features.scores.guest_result = std::move(result);
  if (!p_->features.scores.lists.count(list)) return p_->host.error_box(missing_list);
  XCvn_highscore_add_guest(*p_, list, name, score);
}

// -- Received ----------------------------------------------------------------------

namespace {

// Both kinds share one layout: id, description, then name. All of it is read and checked before a
// cache changes, so a cut-off frame leaves no partial entry.
void receive_definition(Parts& p, uint8_t id, eng::Reader& r) {
  uint32_t def = r.u32();
  auto text = wire::read_wire_string(r);
  auto name = wire::read_wire_string(r);
  if (!text || !name || !r.ok()) return;
  Scores& s = p.features.scores;
  if (id == wire::s2c_achievement_def) {
    // A name defined again keeps its old position; pushing it twice would make the count larger
    // than the map.
    if (!s.achievements.count(*name)) s.achievement_order.push_back(*name);
    // A repeated definition also resets the reached flag, so a reached notice has to follow the
    // definition it belongs to.
    s.achievements[*name] = Scores::Achievement{def, *text, false};
    s.achievement_ids[def] = *name;
    if (p.options.show_errors) p.debug("Achievement: " + *name + " => " + *text);
  } else {
    if (!s.statistics.count(*name)) s.statistic_order.push_back(*name);
    s.statistics[*name] = Scores::Statistic{def, *text, 0};
  }
}

void receive_reached(Parts& p, eng::Reader& r) {
  uint32_t id = r.u32();
  if (!r.ok()) return;
  Scores& s = p.features.scores;
  // The notice carries the number alone, so it goes from id to name and from name to record. An id
  // without a definition is ignored.
  auto* name = find_in(s.achievement_ids, id);
  auto* a = name ? find_in(s.achievements, *name) : nullptr;
  if (!a) return;
  a->reached = true;
  if (p.options.show_errors) p.debug("Achievement " + *name + " has been reached");
}

void receive_value(Parts& p, eng::Reader& r) {
  uint32_t id = r.u32();
  double v = r.f64();
  if (!r.ok()) return;
  // Statistics have no map from id to name, so this scans for the id and leaves at the first
  // match. The debug line below is reached when none matches.
  for (auto& [name, st] : p.features.scores.statistics)
    if (st.id == id) return void(st.value = v);
  p.debug("Unknown statistic received");
}

void receive_list(Parts& p, uint8_t id, eng::Reader& r) {
  // Widened to 64 bits to match the map's key. Whether the read succeeded is checked in each
  // branch before the lists change.
  const int64_t list = r.u32();
  Scores& s = p.features.scores;
  const bool debug = p.host.debug_mode();
  if (id == wire::s2c_highscore_list) {
    auto title = wire::read_wire_string(r);
    if (!title || !r.ok()) return;
    if (debug) p.debug("Creating highscorelist " + std::to_string(list));
    if (s.lists.count(list)) return;  // a known list keeps its title and entries
    s.lists[list] = Scores::List{*title, {}, {}};
    s.list_order.push_back(list);
    if (p.options.show_errors) p.debug("Success.");
  } else if (id == wire::s2c_highscore_entry) {
    auto name = wire::read_wire_string(r);
    double score = r.f64();
    if (!name || !r.ok()) return;
    if (debug) p.debug("Highscorelist " + std::to_string(list) + ": " + *name + " => " + eng::Value(score).str());
    auto* l = find_in(s.lists, list);
    if (!l) return;
    // Names and scores are parallel vectors: they must grow and be cleared together, as
    // cvn_highscore_self_score uses an index found in one to read the other.
    l->names.push_back(*name);
    l->scores.push_back(score);
    if (debug) p.debug("Success.");
  } else {
    // Clearing empties the entries but keeps the list, its title and its position, so new entries
    // can follow without a new definition.
    if (!r.ok()) return;
    if (debug) p.debug("Clearing highscorelist " + std::to_string(list));
    auto* l = find_in(s.lists, list);
    if (!l) return;
    l->names.clear();
    l->scores.clear();
    if (debug) p.debug("Success.");
  }
}

}  // namespace

void receive_scores(Parts& p, const wire::Frame& f, eng::Reader& r) {
  switch (f.id) {
    case wire::s2c_achievement_def:
    case wire::s2c_statistic_def: return receive_definition(p, f.id, r);
    case wire::s2c_achievement_reached: return receive_reached(p, r);
    case wire::s2c_statistic_value: return receive_value(p, r);
    case wire::s2c_guest_highscore_result: {
      uint8_t result = r.u8();
      // The result byte travels in the action's from field, where handle_score_action picks it up.
      if (r.ok()) p.actions.push(Action{action_guest_highscore_result, result, {}, {}});
      return;
    }
    // Whatever has no case above ends here, and receive_list treats an id that is neither list nor
    // entry as a clear. A new message routed to this function needs its own case.
    default: return receive_list(p, f.id, r);
  }
}

// -- Actions ------------------------------------------------------------------------

bool handle_score_action(Parts& p, const Action& a) {
  // False means the action belongs to another handler. True is returned even when no callback is
  // set, since the action is then still dealt with.
  if (a.type != action_guest_highscore_result) return false;
  if (p.features.scores.guest_result) p.features.scores.guest_result(static_cast<double>(a.from));
  return true;
}

}  // namespace net
