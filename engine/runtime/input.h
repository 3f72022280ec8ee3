// Input: key codes, and the state of keys, text, pointers and touches and
// the virtual keys, as the window shell or a script feeds it (input.cpp).
//
//   input              key codes, Input
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/value.h"
namespace eng {

// --------------------------------------------------------------------- input

// Key codes the game reads.
namespace key {
constexpr int backspace = 8, tab = 9, enter = 13, shift = 16, control = 17,
              alt = 18, escape = 27, space = 32, left = 37, up = 38, right = 39,
              down = 40, a = 65, q = 81, z = 90, add = 107, subtract = 109,
              lshift = 160, rshift = 161, lcontrol = 162, rcontrol = 163,
              lalt = 164, ralt = 165;
constexpr int count = 256;
}  // namespace key

enum class MouseButton { left, right, middle };
constexpr int pointer_count = 5;  // pointer 0 is the mouse and the first touch

// Input as the game reads it during a frame. The platform layer (or a test)
// feeds it between frames, in screen-layer coordinates; pressed and released
// hold for the one frame that follows the change.
class Input {
 public:
  // --- feeding
  void key_down(int code);
  void key_up(int code);
  void type_text(const std::string& utf8);  // typed characters
  // Pointer `device`: the mouse (device 0, left button) or a finger.
  void pointer_move(int device, double screen_x, double screen_y);
  void pointer_down(int device, double screen_x, double screen_y);
  void pointer_up(int device, double screen_x, double screen_y);
  void mouse_button_down(MouseButton b);  // right / middle; Left = pointer 0
  void mouse_button_up(MouseButton b);
  void wheel(int steps);                  // > 0 up, < 0 down

  // --- keys
  bool key_held(int code) const;
  bool key_pressed(int code) const;
  bool key_released(int code) const;
  bool any_key_held() const;
  bool any_key_pressed() const;
  int last_key = 0;
  std::string last_char;        // the last character typed
  // Every character typed since the last frame end, in order: a frame may
  // carry several, and each one counts.
  std::string frame_text;
  // The typed-text buffer: keeps the last 1024 characters; each Backspace
  // press (key or virtual key) removes one. The game may set it.
  std::string keyboard_string;
  void clear_key(int code);     // forget held/pressed/released of one key
  void clear_mouse();           // forget every pointer's buttons

  // --- pointers, screen-layer coordinates (room ones: Runtime::pointer_room_x/y)
  struct Pointer {
    double x = 0, y = 0;
    bool held = false, pressed = false, released = false;
  };
  const Pointer& pointer(int device) const;
  bool mouse_held(MouseButton b) const;
  bool mouse_pressed(MouseButton b) const;
  bool mouse_released(MouseButton b) const;
  bool wheel_up() const { return wheel_ > 0; }
  bool wheel_down() const { return wheel_ < 0; }

  // --- virtual keys: screen-layer rectangles that act exactly like a key
  // while a pointer holds them. A room change removes them all (the new
  // room's create events add its own).
  int add_virtual_key(double x, double y, double w, double h, int code);
  void delete_virtual_key(int handle);
  void clear_virtual_keys();

  // Runtime: the end of a frame drops pressed/released and the wheel.
  void end_frame();

 private:
  struct KeyState { bool physical = false; int virtual_holds = 0; bool held = false, pressed = false, released = false; };
  struct VirtualKey { int handle; double x, y, w, h; int code; };
  bool held_by_anything(int code) const;  // itself or a side, physically or on screen
  void refresh(int code);
  bool valid(int code) const { return code >= 0 && code < key::count; }
  void press_virtual(int device, double x, double y);
  void release_virtual(int device);
  std::array<KeyState, key::count> keys_{};
  std::array<Pointer, pointer_count> pointers_{};
  std::array<std::vector<int>, pointer_count> pointer_vkeys_{};  // codes held by each pointer
  std::array<Pointer, 3> buttons_{};
  std::vector<VirtualKey> vkeys_;
  int next_vkey_ = 1;
  int wheel_ = 0;
};

}  // namespace eng
