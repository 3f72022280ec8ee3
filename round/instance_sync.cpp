// The instance sync as the round uses it for bodies and knives: the
// variables go onto the instance and into the client's queue, the client
// syncs the instance and runs its user event 12 here and on every copy;
// offline, or when the client announced nothing, this copy runs its user
// event 12 itself with the same values. Online the instance is put on the
// whole pixels the announcement carries.
//
//   local values   what a user event 12 run here reads
//   sync           sync_instance
//   reading        synced_value
#include <cmath>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"

namespace world {

namespace {

// Local values ------------------------------------------------------------------------

// Set only while this client runs a user event 12 of its own.
struct LocalSync {
  const std::vector<SyncedVariable>* values = nullptr;
};

LocalSync& local_sync(eng::Runtime& rt) {
  if (LocalSync* l = rt.find<LocalSync>()) return *l;
  return rt.emplace<LocalSync>();
}

void run_locally(eng::Runtime& rt, eng::Instance& inst, const std::vector<SyncedVariable>& values) {
  LocalSync& l = local_sync(rt);
  const std::vector<SyncedVariable>* outer = l.values;
  l.values = &values;
  rt.event_user(inst, 12);
  l.values = outer;
}

}  // namespace

// Sync ----------------------------------------------------------------------------------

void sync_instance(eng::Runtime& rt, eng::Instance& inst, int kind, std::initializer_list<SyncedVariable> variables) {
  const std::vector<SyncedVariable> values(variables);
  for (const SyncedVariable& v : values) inst.set_var(v.name, v.value);
  game::ClientRoutines* cl = game::find_client_routines(rt);
  if (game::state(rt).online && cl) {
    // The announcement carries whole pixels (a remote player is shown
    // between them while it glides): this copy stands where the others will.
    inst.x = std::round(inst.x);
    inst.y = std::round(inst.y);
    for (const SyncedVariable& v : values) cl->cvn_instance_sync_var_add(v.name, v.value);
    // The client ran user event 12 on this copy as it will on the others.
    if (cl->cvn_instance_sync(inst.id, kind) != 0) return;
  }
  if (rt.exists(inst.id)) run_locally(rt, inst, values);
}

// Reading ---------------------------------------------------------------------------------

eng::Value synced_value(eng::Runtime& rt, const std::string& name) {
  if (const LocalSync* l = rt.find<LocalSync>(); l && l->values) {
    for (const SyncedVariable& v : *l->values)
      if (v.name == name) return v.value;
    return 0;
  }
  const game::ClientRoutines* cl = game::find_client_routines(rt);
  return cl ? cl->cvn_instance_sync_variable(name) : eng::Value(0);
}

}  // namespace world
