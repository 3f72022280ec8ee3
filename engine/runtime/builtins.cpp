// Built-in instance variables by name, for code that names them in data:
// the network client's synced variables and room creation values. One table
// row per name: how to read it and, for writable ones, how to write it.
#include <array>
#include <string_view>

#include "engine/runtime/runtime.h"

namespace eng {

namespace {

// Maps the text name of a built-in instance variable to a pair of plain functions, so data can
// read or write an instance without compiled-in knowledge of its fields. A read goes from
// Runtime::builtin_get through lookup to the row's getter; a write goes from Runtime::builtin_set
// through the same lookup to the row's setter. Getters also receive the runtime, because some
// values come from the sprite, the bounding box or the room instead of the instance. The table is
// constant, so nothing has to be registered before the first call.
struct Builtin {
  std::string_view name;
  Value (*get)(const Runtime&, const Instance&);
  void (*set)(Instance&, const Value&);  // null: read-only
};

// Follows the drawn sprite, whereas bbox() prefers the mask sprite when one is set, so
// sprite_width and bbox_left can describe different sprites. The result is null for a negative
// sprite number, which is why the getters that use it fall back to 0.
const SpriteFacts* facts(const Runtime& rt, const Instance& in) { return rt.sprite_facts(in.sprite); }

// Values arrive from the network and from files: a number beyond int (or
// not a number at all) must not reach a plain conversion.
int to_int(const Value& v) {
  const double d = v.num();
  // Only NaN differs from itself. It has to be caught here because both range tests below are
  // false for it and it would reach the cast.
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  // The lowest int is written as a subtraction because 2147483648 does not fit an int, so negating
  // that literal would give a wider type.
  if (d <= -2147483648.0) return -2147483647 - 1;
  // The cast drops the fraction towards zero: 3.9 becomes 3 and -3.9 becomes -3.
  return static_cast<int>(d);
}

// The lambdas must stay captureless to convert to the function pointers of a row. Setters store
// straight into the instance and do not call reindex, so the wall index follows a moved or
// rescaled instance at the next refresh_index. Flags turn true only above 0.5, so 0.5 itself gives
// false. Sizes keep the sign of the scale: a width of 32 at image_xscale -2 reads as -64.
constexpr std::array builtins = {
    Builtin{"x", [](const Runtime&, const Instance& i) { return Value(i.x); }, [](Instance& i, const Value& v) { i.x = v.num(); }},
    Builtin{"y", [](const Runtime&, const Instance& i) { return Value(i.y); }, [](Instance& i, const Value& v) { i.y = v.num(); }},
    Builtin{"xprevious", [](const Runtime&, const Instance& i) { return Value(i.xprevious); }, nullptr},
    Builtin{"yprevious", [](const Runtime&, const Instance& i) { return Value(i.yprevious); }, nullptr},
    Builtin{"xstart", [](const Runtime&, const Instance& i) { return Value(i.xstart); }, nullptr},
    Builtin{"ystart", [](const Runtime&, const Instance& i) { return Value(i.ystart); }, nullptr},
    Builtin{"speed", [](const Runtime&, const Instance& i) { return Value(i.speed()); }, [](Instance& i, const Value& v) { i.set_speed(v.num()); }},
    Builtin{"direction", [](const Runtime&, const Instance& i) { return Value(i.direction()); }, [](Instance& i, const Value& v) { i.set_direction(v.num()); }},
    Builtin{"hspeed", [](const Runtime&, const Instance& i) { return Value(i.hspeed()); }, [](Instance& i, const Value& v) { i.set_hspeed(v.num()); }},
    Builtin{"vspeed", [](const Runtime&, const Instance& i) { return Value(i.vspeed()); }, [](Instance& i, const Value& v) { i.set_vspeed(v.num()); }},
    Builtin{"depth", [](const Runtime&, const Instance& i) { return Value(i.depth); }, [](Instance& i, const Value& v) { i.depth = v.num(); }},
    Builtin{"visible", [](const Runtime&, const Instance& i) { return Value(i.visible); }, [](Instance& i, const Value& v) { i.visible = v.num() > 0.5; }},
    Builtin{"persistent", [](const Runtime&, const Instance& i) { return Value(i.persistent); }, [](Instance& i, const Value& v) { i.persistent = v.num() > 0.5; }},
    Builtin{"sprite_index", [](const Runtime&, const Instance& i) { return Value(i.sprite); }, [](Instance& i, const Value& v) { i.sprite = to_int(v); }},
    Builtin{"mask_index", [](const Runtime&, const Instance& i) { return Value(i.mask); }, [](Instance& i, const Value& v) { i.mask = to_int(v); }},
    Builtin{"image_index", [](const Runtime&, const Instance& i) { return Value(i.frame); }, [](Instance& i, const Value& v) { i.frame = v.num(); }},
    Builtin{"image_speed", [](const Runtime&, const Instance& i) { return Value(i.anim_speed); }, [](Instance& i, const Value& v) { i.anim_speed = v.num(); }},
    Builtin{"image_xscale", [](const Runtime&, const Instance& i) { return Value(i.xscale); }, [](Instance& i, const Value& v) { i.xscale = v.num(); }},
    Builtin{"image_yscale", [](const Runtime&, const Instance& i) { return Value(i.yscale); }, [](Instance& i, const Value& v) { i.yscale = v.num(); }},
    Builtin{"image_angle", [](const Runtime&, const Instance& i) { return Value(i.angle); }, [](Instance& i, const Value& v) { i.angle = v.num(); }},
    Builtin{"image_alpha", [](const Runtime&, const Instance& i) { return Value(i.alpha); }, [](Instance& i, const Value& v) { i.alpha = v.num(); }},
    Builtin{"image_blend", [](const Runtime&, const Instance& i) { return Value(i.blend); }, [](Instance& i, const Value& v) { i.blend = to_int(v); }},
    Builtin{"id", [](const Runtime&, const Instance& i) { return Value(static_cast<double>(i.id)); }, nullptr},
    Builtin{"object_index", [](const Runtime&, const Instance& i) { return Value(i.kind); }, nullptr},
    Builtin{"image_number", [](const Runtime& rt, const Instance& i) { const SpriteFacts* f = facts(rt, i); return Value(f ? f->frames : 0); }, nullptr},
    Builtin{"sprite_width", [](const Runtime& rt, const Instance& i) { const SpriteFacts* f = facts(rt, i); return Value(f ? f->width * i.xscale : 0.0); }, nullptr},
    Builtin{"sprite_height", [](const Runtime& rt, const Instance& i) { const SpriteFacts* f = facts(rt, i); return Value(f ? f->height * i.yscale : 0.0); }, nullptr},
    Builtin{"sprite_xoffset", [](const Runtime& rt, const Instance& i) { const SpriteFacts* f = facts(rt, i); return Value(f ? f->xorigin : 0); }, nullptr},
    Builtin{"sprite_yoffset", [](const Runtime& rt, const Instance& i) { const SpriteFacts* f = facts(rt, i); return Value(f ? f->yorigin : 0); }, nullptr},
    Builtin{"bbox_left", [](const Runtime& rt, const Instance& i) { return Value(rt.bbox(i).left); }, nullptr},
    Builtin{"bbox_top", [](const Runtime& rt, const Instance& i) { return Value(rt.bbox(i).top); }, nullptr},
    // Inclusive: the last pixel the box covers, not one past it.
    Builtin{"bbox_right", [](const Runtime& rt, const Instance& i) { return Value(rt.bbox(i).right - 1); }, nullptr},
    Builtin{"bbox_bottom", [](const Runtime& rt, const Instance& i) { return Value(rt.bbox(i).bottom - 1); }, nullptr},
    Builtin{"room", [](const Runtime& rt, const Instance&) { return Value(rt.room()); }, nullptr},
    Builtin{"room_width", [](const Runtime& rt, const Instance&) { return Value(rt.room_width()); }, nullptr},
    Builtin{"room_height", [](const Runtime& rt, const Instance&) { return Value(rt.room_height()); }, nullptr},
    Builtin{"room_speed", [](const Runtime& rt, const Instance&) { return Value(rt.frame_rate()); }, nullptr},
};

// Matches the whole name, case included, so "x" does not find "xstart". The pointer refers to the
// static table and stays valid.
const Builtin* lookup(const std::string& name) {
  for (const Builtin& b : builtins)
    if (b.name == name) return &b;
  return nullptr;
}

}  // namespace

// An empty optional means the name is not built in, which differs from a value of 0, such as
// image_number on an instance without a sprite.
std::optional<Value> Runtime::builtin_get(const Instance& inst, const std::string& name) const {
  if (const Builtin* b = lookup(name)) return b->get(*this, inst);
  return std::nullopt;
}

// False covers both an unknown name and a read-only one; builtin_get tells them apart. In either
// case the instance is unchanged.
bool Runtime::builtin_set(Instance& inst, const std::string& name, const Value& v) {
  const Builtin* b = lookup(name);
  if (!b || !b->set) return false;
  b->set(inst, v);
  // True means the setter ran, not that the value was kept exactly: 3.9 written to sprite_index is
  // stored as 3.
  return true;
}

}  // namespace eng
