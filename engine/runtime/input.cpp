// Input: key states with their per-frame edges, typed text, pointers and
// touches, and virtual keys.
//
//   keys        sources of a key (physical, virtual, sided twins), edges
//   text        typed characters and the Backspace rule
//   pointers    the mouse and fingers; virtual keys ride on them
//   frame end   edges and the wheel last one frame
//
// A key is held while any of its sources holds it: the key itself, a
// virtual key bound to it, and for Shift, Control and Alt their left and
// right keys. Pressed and released are the edges of that combined state, so
// a virtual key produces exactly the states its key would.
#include <algorithm>

#include "engine/base/text.h"
#include "engine/runtime/runtime.h"

namespace eng {

namespace {

// The generic key that a left or right key also drives, or 0.
int generic_of(int code) {
  switch (code) {
    case key::lshift: case key::rshift: return key::shift;
    case key::lcontrol: case key::rcontrol: return key::control;
    case key::lalt: case key::ralt: return key::alt;
    default: return 0;
  }
}

}  // namespace

// -------------------------------------------------------------------- keys

bool Input::held_by_anything(int code) const {
  auto down = [](const KeyState& s) { return s.physical || s.virtual_holds > 0; };
  if (down(keys_[static_cast<size_t>(code)])) return true;
  for (int side = 0; side < key::count; ++side)
    if (generic_of(side) == code && down(keys_[static_cast<size_t>(side)])) return true;
  return false;
}

void Input::refresh(int code) {
  KeyState& k = keys_[static_cast<size_t>(code)];
  const bool held = held_by_anything(code);
  if (held && !k.held) {
    k.pressed = true;
    last_key = code;
    if (code == key::backspace && !keyboard_string.empty())
      keyboard_string.resize(utf8_prev(keyboard_string, keyboard_string.size()));
  }
  if (!held && k.held) k.released = true;
  k.held = held;
  if (const int g = generic_of(code)) refresh(g);
}

void Input::key_down(int code) {
  if (!valid(code) || keys_[static_cast<size_t>(code)].physical) return;  // auto-repeat
  keys_[static_cast<size_t>(code)].physical = true;
  refresh(code);
}

void Input::key_up(int code) {
  if (!valid(code) || !keys_[static_cast<size_t>(code)].physical) return;
  keys_[static_cast<size_t>(code)].physical = false;
  refresh(code);
}

bool Input::key_held(int code) const { return valid(code) && keys_[static_cast<size_t>(code)].held; }
bool Input::key_pressed(int code) const { return valid(code) && keys_[static_cast<size_t>(code)].pressed; }
bool Input::key_released(int code) const { return valid(code) && keys_[static_cast<size_t>(code)].released; }

bool Input::any_key_held() const {
  return std::any_of(keys_.begin() + 1, keys_.end(), [](const KeyState& k) { return k.held; });
}

bool Input::any_key_pressed() const {
  return std::any_of(keys_.begin() + 1, keys_.end(), [](const KeyState& k) { return k.pressed; });
}

void Input::clear_key(int code) {
  if (!valid(code)) return;
  // Clearing Shift also forgets the left and right Shift that drive it.
  for (int c = 0; c < key::count; ++c) {
    if (c != code && generic_of(c) != code) continue;
    keys_[static_cast<size_t>(c)] = KeyState{};
  }
  // Clearing the left Shift also lets go of Shift if nothing else holds it;
  // left held, Shift would stay down with no key left to release it.
  if (const int g = generic_of(code); g && !held_by_anything(g)) keys_[static_cast<size_t>(g)] = KeyState{};
  for (auto& held : pointer_vkeys_) std::erase(held, code);
}

// -------------------------------------------------------------------- text

void Input::type_text(const std::string& utf8) {
  const std::string clean = utf8_repair(utf8);
  if (clean.empty()) return;
  keyboard_string += clean;
  frame_text += clean;
  // The typed-text buffer keeps its last 1024 characters.
  const size_t len = utf8_length(keyboard_string);
  if (len > 1024) keyboard_string = utf8_substr(keyboard_string, len - 1024);
  last_char = utf8_substr(clean, utf8_length(clean) - 1);
}

// ---------------------------------------------------------------- pointers

namespace {
const Input::Pointer no_pointer{};  // immutable: what an unknown device reads as
}

const Input::Pointer& Input::pointer(int device) const {
  return device >= 0 && device < pointer_count ? pointers_[static_cast<size_t>(device)] : no_pointer;
}

void Input::pointer_move(int device, double x, double y) {
  if (device < 0 || device >= pointer_count) return;
  pointers_[static_cast<size_t>(device)].x = x;
  pointers_[static_cast<size_t>(device)].y = y;
}

void Input::pointer_down(int device, double x, double y) {
  if (device < 0 || device >= pointer_count) return;
  Pointer& p = pointers_[static_cast<size_t>(device)];
  p.x = x;
  p.y = y;
  if (p.held) return;
  p.held = p.pressed = true;
  press_virtual(device, x, y);
}

void Input::pointer_up(int device, double x, double y) {
  if (device < 0 || device >= pointer_count) return;
  Pointer& p = pointers_[static_cast<size_t>(device)];
  p.x = x;
  p.y = y;
  if (!p.held) return;
  p.held = false;
  p.released = true;
  release_virtual(device);
}

void Input::mouse_button_down(MouseButton b) {
  if (b == MouseButton::left) return pointer_down(0, pointers_[0].x, pointers_[0].y);
  Pointer& p = buttons_[static_cast<size_t>(b)];
  if (!p.held) p.held = p.pressed = true;
}

void Input::mouse_button_up(MouseButton b) {
  if (b == MouseButton::left) return pointer_up(0, pointers_[0].x, pointers_[0].y);
  Pointer& p = buttons_[static_cast<size_t>(b)];
  if (p.held) {
    p.held = false;
    p.released = true;
  }
}

bool Input::mouse_held(MouseButton b) const {
  return b == MouseButton::left ? pointers_[0].held : buttons_[static_cast<size_t>(b)].held;
}
bool Input::mouse_pressed(MouseButton b) const {
  return b == MouseButton::left ? pointers_[0].pressed : buttons_[static_cast<size_t>(b)].pressed;
}
bool Input::mouse_released(MouseButton b) const {
  return b == MouseButton::left ? pointers_[0].released : buttons_[static_cast<size_t>(b)].released;
}

void Input::wheel(int steps) { wheel_ += steps; }

void Input::clear_mouse() {
  for (int d = 0; d < pointer_count; ++d) {
    release_virtual(d);
    Pointer& p = pointers_[static_cast<size_t>(d)];
    p.held = p.pressed = p.released = false;
  }
  for (Pointer& b : buttons_) b.held = b.pressed = b.released = false;
}

// ------------------------------------------------------------ virtual keys

int Input::add_virtual_key(double x, double y, double w, double h, int code) {
  if (!valid(code)) return -1;
  vkeys_.push_back({next_vkey_, x, y, w, h, code});
  return next_vkey_++;
}

void Input::delete_virtual_key(int handle) {
  std::erase_if(vkeys_, [&](const VirtualKey& v) { return v.handle == handle; });
}

void Input::clear_virtual_keys() { vkeys_.clear(); }

void Input::press_virtual(int device, double x, double y) {
  for (const VirtualKey& v : vkeys_) {
    if (x < v.x || y < v.y || x >= v.x + v.w || y >= v.y + v.h) continue;
    ++keys_[static_cast<size_t>(v.code)].virtual_holds;
    pointer_vkeys_[static_cast<size_t>(device)].push_back(v.code);
    refresh(v.code);
  }
}

// The key stays held until the pointer lets go, even if it slides off the
// rectangle: a finger drifting on a button must not drop and repress it.
void Input::release_virtual(int device) {
  auto& held = pointer_vkeys_[static_cast<size_t>(device)];
  for (int code : held) {
    KeyState& k = keys_[static_cast<size_t>(code)];
    if (k.virtual_holds > 0) --k.virtual_holds;
    refresh(code);
  }
  held.clear();
}

// --------------------------------------------------------------- frame end

void Input::end_frame() {
  frame_text.clear();
  for (KeyState& k : keys_) k.pressed = k.released = false;
  for (Pointer& p : pointers_) p.pressed = p.released = false;
  for (Pointer& b : buttons_) b.pressed = b.released = false;
  wheel_ = 0;
}

}  // namespace eng
