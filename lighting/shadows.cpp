// The wall outlines and their shadows.
//
//   attach          the config on the runtime, the kinds' events, kinds by name
//   Shadows         create (the tables from the outline source), step (the projection)
//   offered         omit_shadows, set_shadows
#include <cmath>

#include "lighting/lighting.h"

namespace lighting {

namespace {

// The config as a runtime component.
struct Attached {
  Config config;
};

// The instance view 0 follows, when it still exists.
eng::Instance* viewed(eng::Runtime& rt) {
  eng::InstanceId id = rt.view(0).follow;
  return id == eng::no_instance ? nullptr : rt.find(id);
}

}  // namespace

// Attach --------------------------------------------------------------------------

void attach(eng::Runtime& rt, Config config) {
  const Kinds kinds = config.kinds;
  rt.emplace<Attached>(Attached{std::move(config)});
  if (eng::ObjectKind* k = rt.kind_mut(kinds.shadows)) {
    k->visible = false;
    k->on(eng::EventType::create, shadows_create).on(eng::EventType::step, shadows_step);
  }
  if (eng::ObjectKind* k = rt.kind_mut(kinds.surface)) {
    k->on(eng::EventType::create, surface_create)
        .on(eng::EventType::step, surface_step)
        .on(eng::EventType::draw, surface_draw);
  }
}

Kinds kinds_by_name(const eng::Runtime& rt, const std::string& visible_wall) {
  auto k = [&](const char* name) { return rt.kind_by_name(name); };
  Kinds kinds;
  kinds.shadows = k("Shadows");
  kinds.surface = k("Surface");
  kinds.light = k("Light");
  kinds.wall = k("Wall");
  kinds.environment_parent = k("EnvironmentParent");
  kinds.doors = k("Doors");
  kinds.vent = k("Vent");
  kinds.security_cameras = k("SecurityCameras");
  kinds.storage = k("Storage");
  kinds.large_flame = k("LargeFlame");
  kinds.consoles = {k("Console"), k("Console2"), k("Console3"), k("Console4")};
  kinds.visible_wall = rt.kind_by_name(visible_wall);
  return kinds;
}

const Config* config(const eng::Runtime& rt) {
  const Attached* a = rt.find<Attached>();
  return a ? &a->config : nullptr;
}

// Shadows ---------------------------------------------------------------------------

void shadows_create(eng::Runtime& rt, eng::Instance& self) {
  self.visible = false;
  self.alpha = 0;
  ShadowsData& data = self.data_as<ShadowsData>();
  const Config* c = config(rt);
  if (!c || !c->outlines) return;
  Outlines outlines = c->outlines();
  for (size_t t = 0; t < outlines.size(); ++t) {
    data.shadow[t].clear();
    for (const Point& p : outlines[t]) data.shadow[t].push_back({p.x, p.y, 0, 0});
  }
}

void shadows_step(eng::Runtime& rt, eng::Instance& self) {
  const eng::Instance* v = viewed(rt);
  if (!v) return;  // nobody to see from: the last projections stay
  ShadowsData& data = self.data_as<ShadowsData>();
  for (auto& table : data.shadow) {
    for (ShadowRow& row : table) {
      // On the viewer the direction is 0: the vertex is pushed to the right.
      double d = eng::point_direction(v->x, v->y, row.x, row.y);
      row.px = row.x + eng::lengthdir_x(kProjection, d);
      row.py = row.y + eng::lengthdir_y(kProjection, d);
    }
  }
}

const ShadowsData* shadows_of(eng::Runtime& rt) {
  const Config* c = config(rt);
  if (!c) return nullptr;
  eng::Instance* s = rt.first(c->kinds.shadows);
  return s && s->data.has_value() ? &s->data_as<ShadowsData>() : nullptr;
}

// Offered ---------------------------------------------------------------------------

std::optional<int> omit_shadows(eng::Runtime& rt, double x1, double y1, double x2, double y2, double x3,
                                double y3, double x4, double y4, const eng::Instance& me) {
  const eng::Instance* v = viewed(rt);
  if (!v) return std::nullopt;
  const Config* c = config(rt);
  if (!c) return 1;
  const Point corners[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  // The piece each corner's line of sight meets does not depend on which
  // piece is being asked about, so the four lines are cast once.
  eng::Instance* hit[4];
  for (int i = 0; i < 4; ++i)
    hit[i] = rt.collision_line(corners[i].x, corners[i].y, v->x, v->y, c->kinds.light, true, &me);
  for (eng::Instance* piece : rt.instances(c->kinds.light)) {
    if (piece == &me) continue;
    if (hit[0] == piece && hit[1] == piece && hit[2] == piece && hit[3] == piece) return 0;
  }
  return 1;
}

BlockShadow set_shadows(const eng::Instance& self) {
  const double x = self.x, y = self.y;
  return {{{x, y, 0, 0, 0}, {x, y + 40, 0, 0, 0}, {x + 40, y + 40, 0, 0, 0}, {x + 40, y, 0, 0, 0}}};
}

}  // namespace lighting
