// The runtime's core: the kind registry, the instance list, event dispatch
// and the order of one frame.
//
//   construction     Runtime, ~Runtime
//   kinds            define_kind, kind lookups, is_a, family
//   instance motion  Instance speed/direction setters
//   instances        create, destroy, queries, compaction, ids
//   activation       deactivate/activate by kind, region, instance
//   events           handler lookup, perform, event_inherited
//   the frame        step_frame and its phases
//
// Instances live in table_.all in creation order and are only removed from it by
// compact(), which runs between phases; a destroyed instance stays in
// memory (dead) until then, so references held by a running handler stay
// valid.
#include <algorithm>
#include <cmath>

#include "engine/runtime/runtime.h"
#include "engine/runtime/spatial_index.h"

namespace eng {

// ------------------------------------------------------------ construction

Runtime::Runtime(Platform::Mode mode) : platform_(mode) {
  table_.index = std::make_unique<SpatialIndex>();
  table_.index->reset(0, 0);  // one cell until a room gives the size
}

// Popping one by one fixes the order of destruction, which clearing the vector would leave to the
// library.
Runtime::~Runtime() {
  // Components (network client, renderer, game state) may still reach into
  // the runtime while they shut down, so they go first, newest first.
  while (!components_.empty()) components_.pop_back();
}

// ------------------------------------------------------------------- kinds

ObjectKind& Runtime::define_kind(KindId number, std::string name, KindId parent) {
  // All checks come before the first change, so a refused definition leaves the registry as it
  // was.
  if (number < 0 || number > max_kind)
    throw std::invalid_argument("object kind numbers run from 0 to " + std::to_string(max_kind) + ": " + name);
  if (info_of(number)) throw std::invalid_argument("object kind number already used: " + std::to_string(number));
  // Requiring the parent first rules out cycles, a kind being its own parent included, and means
  // the parent's lists are complete when they are copied below.
  if (parent != no_kind && !info_of(parent))
    throw std::invalid_argument("parent of " + name + " is not defined yet");
  // Unnamed kinds are exempt, so there may be several of them.
  if (!name.empty() && kind_by_name(name) != no_kind)
    throw std::invalid_argument("object kind name already used: " + name);
  // Pointers to this entry are kept in slots_ and in the chains of child kinds, so entries must
  // not move or be removed while the registry is in use.
  KindInfo& info = kinds_[number];
  info.kind.number = number;
  info.kind.name = std::move(name);
  info.kind.parent = parent;
  // Both lists run from the kind itself up to the root. With 2 a child of 1 and 3 a child of 2,
  // kind 3 gets the ancestors 3, 2, 1; handler lookup depends on this nearest-first order.
  info.ancestors.push_back(number);
  info.chain.push_back(&info);
  if (KindInfo* up = info_of(parent)) {
    info.ancestors.insert(info.ancestors.end(), up->ancestors.begin(), up->ancestors.end());
    info.chain.insert(info.chain.end(), up->chain.begin(), up->chain.end());
  }
  // Gaps stay null: defining kind 7 first makes eight slots, of which only the last is filled.
  if (slots_.size() <= static_cast<size_t>(number)) slots_.resize(static_cast<size_t>(number) + 1, nullptr);
  slots_[static_cast<size_t>(number)] = &info;
  // The new kind may belong to a family that is already cached, so the cached lists are dropped.
  family_cache_.clear();
  ++resolve_epoch_;
  return info.kind;
}

const ObjectKind* Runtime::kind(KindId number) const {
  const KindInfo* ki = info_of(number);
  return ki ? &ki->kind : nullptr;
}

ObjectKind* Runtime::kind_mut(KindId number) {
  // The caller can change handlers through the returned pointer, so what was resolved earlier has
  // to be checked again.
  ++resolve_epoch_;
  KindInfo* ki = info_of(number);
  return ki ? &ki->kind : nullptr;
}

// Walks the whole registry, so it suits setup and loading better than work done for each instance.
KindId Runtime::kind_by_name(const std::string& name) const {
  for (const auto& [n, info] : kinds_)
    if (info.kind.name == name) return n;
  return no_kind;
}

// A kind counts as its own descendant, because its ancestor list starts with itself. An undefined
// kind is nothing, not even one of all_kinds.
bool Runtime::is_a(KindId k, KindId ancestor) const {
  const KindInfo* ki = info_of(k);
  if (!ki) return false;
  if (ancestor == all_kinds) return true;
  return std::find(ki->ancestors.begin(), ki->ancestors.end(), ancestor) != ki->ancestors.end();
}

// Being indexed is inherited: one indexed ancestor is enough, and a child cannot opt out.
bool Runtime::kind_indexed(KindId k) const {
  const KindInfo* ki = info_of(k);
  if (!ki) return false;
  return std::any_of(ki->chain.begin(), ki->chain.end(), [](const KindInfo* a) { return a->kind.indexed; });
}

// Built on first use and kept until define_kind clears the cache, so the returned reference must
// not be held across a new definition. An undefined kind gives an empty list.
const std::vector<KindId>& Runtime::family(KindId kind_number) const {
  auto cached = family_cache_.find(kind_number);
  if (cached != family_cache_.end()) return cached->second;
  std::vector<KindId> out;
  for (const auto& [n, info] : kinds_)
    if (is_a(n, kind_number)) out.push_back(n);
  return family_cache_[kind_number] = std::move(out);
}

// Refreshes the table of which handler answers which event. If the handler count at every level is
// unchanged the old table is kept and only marked as checked; otherwise it is rebuilt from the
// chain.
const Runtime::Resolved& Runtime::resolve_again(const KindInfo& ki) const {
  Resolved& r = ki.resolved;
  bool fresh = r.valid && r.sizes.size() == ki.chain.size();
  for (size_t i = 0; fresh && i < ki.chain.size(); ++i) fresh = r.sizes[i] == ki.chain[i]->kind.handlers.size();
  r.checked = resolve_epoch_;
  if (fresh) return r;
  r = Resolved{};
  r.checked = resolve_epoch_;
  for (int t = 0; t < simple_events; ++t) {
    // The chain runs from child to root, so the first non-empty handler is the one that overrides
    // the rest.
    for (const KindInfo* level : ki.chain) {
      auto h = level->kind.handlers.find({static_cast<EventType>(t), 0});
      if (h != level->kind.handlers.end() && h->second) {
        r.handler[static_cast<size_t>(t)] = &h->second;
        r.level[static_cast<size_t>(t)] = level->kind.number;
        break;
      }
    }
  }
  for (const KindInfo* level : ki.chain)
    for (const auto& [ev, h] : level->kind.handlers) {
      if (ev.type == EventType::timer && h) r.any_timer = true;
      if (ev.type != EventType::collision || !h) continue;
      const int other = ev.sub;
      // If a child handles collisions with 5 and its parent with 5 and 6, the list becomes 5 from
      // the child and 6 from the parent.
      const bool taken = std::any_of(r.collisions.begin(), r.collisions.end(), [other](auto& k) { return k.first == other; });
      if (!taken) r.collisions.emplace_back(ev.sub, level->kind.number);  // a child's handler hides its parent's
    }
  // These counts are what the next check compares against.
  for (const KindInfo* level : ki.chain) r.sizes.push_back(level->kind.handlers.size());
  r.valid = true;
  return r;
}

// --------------------------------------------------------- instance motion

namespace {
// Keeps cos(90) and friends from leaving 1e-17 drifts in exact motion.
double snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }
}  // namespace

// The polar pair and the components describe the same motion, so each setter updates the other
// form. Speed 0 clears the components but keeps the direction for a later set_speed.
void Instance::set_speed(double s) {
  speed_ = s;
  hspeed_ = snap(lengthdir_x(s, direction_));
  vspeed_ = snap(lengthdir_y(s, direction_));
}

// The angle is wrapped first, then set_speed recomputes the components at the present speed.
void Instance::set_direction(double d) {
  direction_ = wrap_angle(d);
  set_speed(speed_);
}

void Instance::set_hspeed(double h) {
  hspeed_ = h;
  speed_ = std::hypot(hspeed_, vspeed_);
  // At rest the components have no angle, so the last direction is kept. With hspeed 3 and vspeed
  // 4 the speed becomes 5 and the direction follows.
  if (speed_ > 0) direction_ = point_direction(0, 0, hspeed_, vspeed_);
}

void Instance::set_vspeed(double v) {
  vspeed_ = v;
  speed_ = std::hypot(hspeed_, vspeed_);
  if (speed_ > 0) direction_ = point_direction(0, 0, hspeed_, vspeed_);
}

// A variable that was never set reads as a default Value and is not added to the map.
Value Instance::var(const std::string& name) const {
  auto it = vars.find(name);
  return it == vars.end() ? Value() : it->second;
}

// --------------------------------------------------------------- instances

InstanceId Runtime::next_dynamic_id() {
  // Tries each id of the dynamic range at most once. With a range of 10 to 12, the id after 12 is
  // 10 again, passed over if still in use; a destroyed instance's id thus returns only after the
  // counter has gone round.
  for (InstanceId tries = 0; tries < id_limit - first_dynamic_id; ++tries) {
    const InstanceId id = table_.next_id++;
    if (table_.next_id >= id_limit) table_.next_id = first_dynamic_id;
    if (!table_.by_id.count(id)) return id;
  }
  throw std::length_error("every instance id is in use");
}

// The kind must exist, which callers check. The create event is left to them, so that enter_room
// can set the placement's values first.
Instance& Runtime::make_instance(KindId kind_number, InstanceId id, double x, double y) {
  KindInfo& info = *info_of(kind_number);
  auto inst = std::make_unique<Instance>();
  Instance& in = *inst;
  in.id = id;
  in.kind = kind_number;
  in.x = in.xprevious = in.xstart = x;
  in.y = in.yprevious = in.ystart = y;
  // These defaults come from the kind's own record; nothing here looks at its parent.
  in.depth = info.kind.depth;
  in.visible = info.kind.visible;
  in.persistent = info.kind.persistent;
  in.sprite = info.kind.sprite;
  in.mask = info.kind.mask;
  // Serials grow with each instance, so sorting by them restores creation order after member lists
  // are merged.
  in.serial_ = table_.next_serial++;
  // The list owns the instance. Growing the list moves only the pointers, so references to
  // instances stay valid.
  table_.all.push_back(std::move(inst));
  table_.by_id[id] = &in;
  info.members.push_back(&in);
  if (kind_indexed(kind_number)) {
    table_.indexed.push_back(&in);
    reindex(in);
  }
  return in;
}

// The create event may destroy the new instance; the reference returned is then to a dead one,
// which stays in memory until the next compact().
Instance& Runtime::create(KindId kind_number, double x, double y) {
  if (!info_of(kind_number))
    throw std::invalid_argument("no object kind " + std::to_string(kind_number));
  Instance& in = make_instance(kind_number, next_dynamic_id(), x, y);
  run_event(in, {EventType::create, 0});
  // Indexed again because the create event may have changed its position or size.
  if (in.alive()) reindex(in);
  return in;
}

// For callers that may hold an undefined kind: they get null and a log line where create() would
// throw.
Instance* Runtime::try_create(KindId kind_number, double x, double y) {
  if (!info_of(kind_number)) {
    platform_.debug("create: no object kind " + std::to_string(kind_number));
    return nullptr;
  }
  return &create(kind_number, x, y);
}

// The id is free and lookups fail from here on, but the object stays in table_.all and the member
// lists until compact(), so loops over them must test alive_.
void Runtime::unlink(Instance& inst) {
  inst.alive_ = false;
  table_.by_id.erase(inst.id);
  if (inst.in_index_) table_.index->remove(inst);
  table_.dead_pending = true;
}

void Runtime::destroy(Instance& inst) {
  if (!inst.alive_ || inst.dying_) return;
  inst.dying_ = true;  // a destroy event that destroys itself again is a no-op
  KindId level = no_kind;
  // Calls the handler directly instead of through run_event, so a deactivated instance gets its
  // destroy event too. During it the instance is still alive and registered under its id.
  if (const Handler* h = find_handler(inst.kind, {EventType::destroy, 0}, &level))
    invoke(inst, {EventType::destroy, 0}, level, *h);
  unlink(inst);
}

// Unlike find(), this also reaches deactivated instances; an id not in use does nothing.
void Runtime::destroy(InstanceId id) {
  auto it = table_.by_id.find(id);
  if (it != table_.by_id.end()) destroy(*it->second);
}

// A deactivated instance is treated as absent, as it is by exists(), count() and instances().
Instance* Runtime::find(InstanceId id) {
  auto it = table_.by_id.find(id);
  return it != table_.by_id.end() && it->second->active_ ? it->second : nullptr;
}

bool Runtime::exists(InstanceId id) const {
  auto it = table_.by_id.find(id);
  return it != table_.by_id.end() && it->second->active_;
}

std::vector<Instance*> Runtime::instances(KindId kind_number) {
  std::vector<Instance*> out;
  instances(kind_number, out);
  return out;
}

// Replaces the contents of out, so a caller can reuse one vector without allocating each time.
void Runtime::instances(KindId kind_number, std::vector<Instance*>& out) {
  out.clear();
  auto usable = [](const Instance* p) { return p->alive_ && p->active_; };
  if (kind_number == all_kinds) {
    for (auto& p : table_.all)
      if (usable(p.get())) out.push_back(p.get());
    return;
  }
  const auto& fam = family(kind_number);
  for (KindId k : fam)
    for (Instance* p : info_of(k)->members)
      if (usable(p)) out.push_back(p);
  // Each member list is already in creation order, so only a merge of several kinds needs sorting.
  if (fam.size() > 1)
    std::sort(out.begin(), out.end(), [](const Instance* a, const Instance* b) { return a->serial_ < b->serial_; });
}

int Runtime::count(KindId kind_number) const {
  int n = 0;
  if (kind_number == all_kinds) {
    for (const auto& p : table_.all) n += p->alive_ && p->active_;
    return n;
  }
  for (KindId k : family(kind_number))
    for (const Instance* p : info_of(k)->members) n += p->alive_ && p->active_;
  return n;
}

// Works on a list taken beforehand, so fn may create or destroy freely: new instances are not
// visited, and ones destroyed or deactivated on the way are skipped.
void Runtime::each(KindId kind_number, const std::function<void(Instance&)>& fn) {
  for (Instance* p : instances(kind_number))
    if (p->alive_ && p->active_) fn(*p);
}

// A kind without children needs no merged list: the answer is its first
// usable member, found without allocating (the game asks every frame).
Instance* Runtime::first(KindId kind_number) {
  if (kind_number != all_kinds) {
    const auto& fam = family(kind_number);
    if (fam.size() == 1) {
      for (Instance* p : info_of(fam[0])->members)
        if (p->alive_ && p->active_) return p;
      return nullptr;
    }
  }
  return nth(kind_number, 0);
}

// Counts from 0 in creation order; an n outside the list gives null.
Instance* Runtime::nth(KindId kind_number, int n) {
  auto list = instances(kind_number);
  return n >= 0 && n < static_cast<int>(list.size()) ? list[static_cast<size_t>(n)] : nullptr;
}

namespace {
// The instance whose distance to the point `better` prefers over every
// other; strict, so of equal distances the earlier-created stays.
template <class Better>
Instance* pick_by_distance(const std::vector<Instance*>& list, double x, double y, const Instance* except,
                           Better better) {
  Instance* best = nullptr;
  double best_d = 0;
  for (Instance* p : list) {
    if (p == except) continue;
    const double d = point_distance(x, y, p->x, p->y);
    if (!best || better(d, best_d)) { best = p; best_d = d; }
  }
  return best;
}
}  // namespace

// A null except leaves nobody out; passing the asking instance keeps it from finding itself at
// distance 0.
Instance* Runtime::nearest(double x, double y, KindId kind_number, const Instance* except) {
  return pick_by_distance(instances(kind_number), x, y, except, std::less<double>());
}

Instance* Runtime::furthest(double x, double y, KindId kind_number, const Instance* except) {
  return pick_by_distance(instances(kind_number), x, y, except, std::greater<double>());
}

Instance* Runtime::random_instance(KindId kind_number) {
  auto list = instances(kind_number);
  // Must come before the draw, which would otherwise be asked for an index up to -1.
  if (list.empty()) return nullptr;
  return list[static_cast<size_t>(platform_.random.integer(static_cast<int64_t>(list.size()) - 1))];
}

// The raw pointer lists are cleaned first because their test reads the instance; erasing
// table_.all first would free the objects they still point to. erase_if keeps the order of those
// that remain, so creation order holds.
void Runtime::compact() {
  if (!table_.dead_pending) return;
  auto dead = [](const Instance* p) { return !p->alive_; };
  for (auto& [n, info] : kinds_) std::erase_if(info.members, dead);
  std::erase_if(table_.indexed, dead);
  std::erase_if(table_.all, [](const std::unique_ptr<Instance>& p) { return !p->alive_; });
  table_.dead_pending = false;
}

// -------------------------------------------------------------- activation

void Runtime::deactivate_instance(Instance& inst) { inst.active_ = false; }
void Runtime::activate_instance(Instance& inst) { inst.active_ = true; }

// Covers child kinds as well, and every kind when given all_kinds. The instances keep their ids
// and state but receive no events until activated.
void Runtime::deactivate_kind(KindId kind_number) {
  for (KindId k : family(kind_number))
    for (Instance* p : info_of(k)->members) p->active_ = false;
}

void Runtime::activate_kind(KindId kind_number) {
  for (KindId k : family(kind_number))
    for (Instance* p : info_of(k)->members) p->active_ = true;
}

void Runtime::activate_region(double left, double top, double width, double height) {
  const Rect area{left, top, left + width, top + height};
  auto touches = [&](const Instance& p) {
    const Rect b = bbox(p);
    // An instance without a box is tested as a point, with the right and bottom edges outside: for
    // left 0 and width 32, x 0 is in and 32 is not.
    if (b.empty()) return p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom;
    return b.overlaps(area);
  };
  // Indexed instances are found through the index; the rest are few.
  table_.index->query(area, [&](Instance& p) {
    if (p.alive_ && !p.active_ && touches(p)) p.active_ = true;
  });
  // Skips what the index holds, since the query above has dealt with those.
  for (auto& p : table_.all)
    if (p->alive_ && !p->active_ && !p->in_index_ && touches(*p)) p->active_ = true;
}

// ------------------------------------------------------------------ events

const Handler* Runtime::find_handler(KindId from_level, Event ev, KindId* found_level) const {
  // from_level is where the search starts, not always the instance's own kind: event_inherited
  // passes a parent. found_level is written only when a handler is found.
  const KindInfo* ki = info_of(from_level);
  if (!ki) return nullptr;
  if (static_cast<int>(ev.type) < simple_events) {
    const Resolved& r = resolve(*ki);
    const size_t t = static_cast<size_t>(ev.type);
    if (r.handler[t] && found_level) *found_level = r.level[t];
    return r.handler[t];
  }
  // Events outside the simple range, such as timers with their number in sub, are looked up level
  // by level. An empty handler is passed over, so the parent's answers instead.
  for (const KindInfo* level : ki->chain) {
    auto h = level->kind.handlers.find(ev);
    if (h != level->kind.handlers.end() && h->second) {
      if (found_level) *found_level = level->kind.number;
      return &h->second;
    }
  }
  return nullptr;
}

void Runtime::invoke(Instance& inst, Event ev, KindId level, const Handler& h) {
  // Records whose event is running and at which level its handler was found, which event_inherited
  // needs to continue from there.
  context_.push_back({&inst, ev, level});
  struct Pop {
    std::vector<EventContext>& c;
    // A destructor does the pop so the stack stays matched even when the handler throws.
    ~Pop() { c.pop_back(); }
  } pop{context_};
  h(*this, inst);
}

// The shared gate for events: dead and deactivated instances get none, so phases may pass
// instances whose state changed after their list was taken.
void Runtime::run_event(Instance& inst, Event ev) {
  if (!inst.alive_ || !inst.active_) return;
  KindId level = no_kind;
  if (const Handler* h = find_handler(inst.kind, ev, &level)) invoke(inst, ev, level, *h);
}

void Runtime::perform(Instance& inst, Event ev) {
  // Performing a destroy event removes the instance as well; it does not just run the handler.
  if (ev.type == EventType::destroy) return destroy(inst);
  run_event(inst, ev);
}

// Searches from the innermost running event for this instance and continues above the level whose
// handler is running. For an instance of kind 3 using a handler of its parent 2, the search starts
// at 2's parent; starting from the instance's kind would find the same handler again.
void Runtime::event_inherited(Instance& inst) {
  for (auto it = context_.rbegin(); it != context_.rend(); ++it) {
    if (it->inst != &inst) continue;
    const ObjectKind* k = kind(it->level);
    if (!k || k->parent == no_kind) return;
    KindId level = no_kind;
    if (const Handler* h = find_handler(k->parent, it->ev, &level)) {
      // Copied because invoke pushes onto context_, which may reallocate and invalidate the
      // iterator.
      const Event ev = it->ev;
      // The inherited handler may change other_, and the calling handler still needs its own after
      // this returns.
      Instance* saved_other = other_;
      invoke(inst, ev, level, *h);
      other_ = saved_other;
    }
    return;
  }
}

// --------------------------------------------------------------- the frame

std::vector<Instance*> Runtime::handled(EventType type) const {
  // Only the kinds that handle the event are walked, so pieces without a
  // handler (walls) cost nothing in that phase.
  std::vector<Instance*> out;
  int kinds_seen = 0;
  for (const auto& [n, info] : kinds_) {
    const Resolved& r = resolve(info);
    // Timers and collisions have sub numbers and no single slot, so their summaries from
    // resolve_again are used.
    const bool handles = type == EventType::timer ? r.any_timer
                         : type == EventType::collision ? !r.collisions.empty()
                                                        : r.handler[static_cast<size_t>(type)] != nullptr;
    if (!handles || info.members.empty()) continue;
    ++kinds_seen;
    for (Instance* p : info.members)
      if (p->alive_) out.push_back(p);
  }
  // A single kind's members are already in creation order.
  if (kinds_seen > 1)
    std::sort(out.begin(), out.end(), [](const Instance* a, const Instance* b) { return a->serial_ < b->serial_; });
  return out;
}

void Runtime::run_phase(EventType type) {
  // The list is taken when the phase starts: an instance created during the
  // phase waits for the next one ("created during step, first step next
  // frame").
  for (Instance* p : handled(type)) run_event(*p, {type, 0});
  // Must wait until the loop is over, as the list may hold instances destroyed during the phase.
  compact();
}

void Runtime::deliver_network() {
  // Events posted while these are delivered wait for the next frame.
  std::vector<SocketEvent> batch;
  // The swap empties the queue, so events posted by handlers land in a new batch and cannot
  // prolong this loop.
  batch.swap(net_queue_);
  for (const SocketEvent& ev : batch) {
    current_net_ = &ev;
    run_phase(EventType::async_network);
  }
  // The pointer refers into the local batch, so it is cleared before the batch goes away.
  current_net_ = nullptr;
}

void Runtime::run_timers() {
  // Timers count down only for instances whose kind, or a parent of it, handles some timer.
  for (Instance* p : handled(EventType::timer)) {
    Instance& in = *p;
    // Alive and active are tested before each timer, because an earlier one may have destroyed or
    // deactivated the instance.
    for (int t = 0; t < timer_count && in.alive_ && in.active_; ++t) {
      int& left = in.timers[static_cast<size_t>(t)];
      // A timer set to 3 goes 2, 1, 0 and fires on the third pass. Zero and negative values are
      // idle.
      if (left > 0 && --left == 0) {
        left = -1;  // the handler may set it again
        run_event(in, {EventType::timer, t});
      }
    }
  }
  compact();
}

void Runtime::run_motion() {
  // No events run in this loop, so the list cannot change under it.
  for (auto& p : table_.all) {
    if (!p->alive_ || !p->active_ || (p->hspeed_ == 0 && p->vspeed_ == 0)) continue;
    p->x += p->hspeed_;
    p->y += p->vspeed_;
    if (p->in_index_ || kind_indexed(p->kind)) reindex(*p);
  }
}

void Runtime::run_animation() {
  // An animation_end handler may create instances and grow the list, so the loop uses indexes and
  // a fixed end; new instances start animating next frame.
  const size_t n = table_.all.size();
  for (size_t i = 0; i < n; ++i) {
    Instance& in = *table_.all[i];
    if (!in.alive_ || !in.active_ || in.anim_speed == 0) continue;
    const SpriteFacts* f = sprite_facts(in.sprite);
    if (!f || f->frames <= 0) continue;
    const double frames = f->frames;
    in.frame += in.anim_speed;
    if (in.frame >= frames || in.frame < 0) {
      // With 4 frames, 3.5 plus 0.75 gives 4.25 and wraps to 0.25. Larger steps and negative
      // values take the remainder, and -0.5 then becomes 3.5.
      if (in.frame >= frames && in.frame < 2 * frames) in.frame -= frames;  // the usual case, exact
      else in.frame = std::fmod(in.frame, frames);
      if (in.frame < 0) in.frame += frames;
      if (simple_handler(in, EventType::animation_end)) run_event(in, {EventType::animation_end, 0});
    }
  }
  compact();
}

// The order of phases is part of the game's behaviour: timers fire before step, motion comes
// before collisions, and drawing sees the final positions.
void Runtime::step_frame() {
  if (!running_) return;
  compact();
  if (platform_.mode() == Platform::Mode::real) {
    // The measured rate, over windows of about a second.
    const int64_t now = platform_.now_us();
    if (fps_window_start_us_ < 0) fps_window_start_us_ = now;
    ++fps_window_frames_;
    if (now - fps_window_start_us_ >= 1000000) {
      // Frames divided by the window's true length, which may exceed a second: 50 frames in
      // 1250000 microseconds give 40.
      platform_.measured_fps = fps_window_frames_ * 1e6 / static_cast<double>(now - fps_window_start_us_);
      fps_window_start_us_ = now;
      fps_window_frames_ = 0;
    }
  }
  ++resolve_epoch_;
  // Polled before deliver_network, so network events queued here are handled in this same frame.
  for (size_t i = 0; i < pollers_.size(); ++i) pollers_[i]();
  deliver_network();
  refresh_index();  // also notes every instance's previous position
  run_phase(EventType::begin_step);
  run_timers();
  run_phase(EventType::step);
  run_motion();
  run_collisions();
  run_phase(EventType::end_step);
  run_animation();
  for (Background& bg : rooms_.backgrounds) {
    bg.x += bg.hspeed;
    bg.y += bg.vspeed;
  }
  // Follows after motion, collisions and end_step, so the views do not lag a frame behind their
  // targets.
  follow_views();
  draw_frame();
  ++frames_;
  // Ending takes precedence over a pending room change, and once running_ is false further calls
  // return at once.
  if (end_requested_) {
    run_phase(EventType::game_end);
    running_ = false;
  } else if (rooms_.pending >= 0) {
    // Done outside all phases, so no handler of the old room is still running when its instances
    // are freed.
    change_room(rooms_.pending);
  }
  input_.end_frame();
  compact();
}

}  // namespace eng
