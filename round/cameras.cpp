// The security-camera console: watching its three views, the close icon,
// the next and previous camera, and its pictures on the screen layer. The
// lighting reads which view is shown from the views' visibility.
//
//   fields     camera_fields, create
//   watching   watch_cameras, close_cameras, end_camera_viewing
//   step       close, next, previous; the engagement frame
//   pictures   the close icon and the two camera keys
//   set-up     install_cameras
#include "round/map_object_parts.h"

namespace world {

// Fields ------------------------------------------------------------------------------------

CameraFields& camera_fields(eng::Instance& cameras) { return cameras.data_as<CameraFields>(); }

namespace {

void cameras_create(eng::Runtime& rt, eng::Instance& self) {
  set_use_state(self, use_free);
  apply_depth_rule(rt, self);
  CameraFields& f = camera_fields(self);
  f.views = {1, 2, 3};
  f.view = 1;
  const game::State& s = game::state(rt);
  f.vw = s.width;
  f.vh = s.height;
}

int shown_view(const CameraFields& f) { return f.views[static_cast<size_t>(f.view - 1)]; }

void show(eng::Runtime& rt, CameraFields& f, int view) {
  rt.view(shown_view(f)).visible = false;
  f.view = view;
  rt.view(shown_view(f)).visible = true;
}

}  // namespace

// Watching ------------------------------------------------------------------------------------------

void watch_cameras(eng::Runtime& rt, eng::Instance& cameras) {
  objects::controls(rt, 0);
  stop_player(rt);
  CameraFields& f = camera_fields(cameras);
  f.view = 1;
  f.engaged_frame = rt.frame_count();
  rt.view(0).visible = false;
  rt.view(shown_view(f)).visible = true;
  set_use_state(cameras, use_viewing);
}

namespace {

void stop_viewing(eng::Runtime& rt, eng::Instance& cameras) {
  CameraFields& f = camera_fields(cameras);
  rt.view(shown_view(f)).visible = false;
  rt.view(0).visible = true;
  f.view = 1;
  set_use_state(cameras, use_free);
}

}  // namespace

void close_cameras(eng::Runtime& rt, eng::Instance& cameras) {
  objects::controls(rt, 1);
  stop_viewing(rt, cameras);
}

void end_camera_viewing(eng::Runtime& rt) {
  for (eng::Instance* c : rt.instances(kinds::SecurityCameras))
    if (use_state(*c) == use_viewing) stop_viewing(rt, *c);
}

// Step -------------------------------------------------------------------------------------------

namespace {

bool released_in(eng::Runtime& rt, double x1, double y1, double x2, double y2) {
  const eng::Input& in = rt.input();
  if (!in.mouse_released(eng::MouseButton::left)) return false;
  const eng::Input::Pointer& p = in.pointer(0);
  return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

// At most one of close, next and previous a frame. The releases of the
// frame the viewing began are the use press itself, whichever of the
// console and the Controller steps first.
void cameras_step(eng::Runtime& rt, eng::Instance& self) {
  if (use_state(self) != use_viewing) return;
  CameraFields& f = camera_fields(self);
  if (rt.frame_count() == f.engaged_frame) return;
  const eng::Input& in = rt.input();
  if (released_in(rt, f.vw - 130, 43, f.vw - 97, 76)) close_cameras(rt, self);
  else if (in.key_released(round_key::act)) show(rt, f, f.view % 3 + 1);
  else if (in.key_released(round_key::use)) show(rt, f, (f.view + 1) % 3 + 1);
}

// Pictures -------------------------------------------------------------------------------------------

void cameras_gui(eng::Runtime& rt, eng::Instance& self) {
  if (use_state(self) == use_free) return;
  const CameraFields& f = camera_fields(self);
  objects::draw_named(rt, "spr_menu_icons", 5, f.vw - 130, 43);
  objects::draw_named(rt, "spr_buttons", 4, f.vw - 67, 200);
  objects::draw_named(rt, "spr_buttons", 3, f.vw - 130, 255);
}

}  // namespace

// Set-up -------------------------------------------------------------------------------------------

void install_cameras(eng::Runtime& rt) {
  if (eng::ObjectKind* k = rt.kind_mut(kinds::SecurityCameras))
    k->on(eng::EventType::create, cameras_create)
        .on(eng::EventType::step, cameras_step)
        .on(eng::EventType::draw_screen, cameras_gui);
}

}  // namespace world
