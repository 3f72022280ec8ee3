// Input as the game reads it inside a frame: key edges, sided keys, typed
// text, pointers, and virtual keys that must be indistinguishable from
// their keys.
#include <gmock/gmock.h>

#include "engine/base/text.h"
#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

using ::testing::ElementsAre;

constexpr KindId watcher = 70;

// Records, every step, what the game would read about one key.
struct KeyWatch {
  Runtime rt;
  std::vector<std::string> frames;
  explicit KeyWatch(int code) {
    rt.define_kind(watcher, "Watcher").on(EventType::step, [this, code](Runtime& r, Instance&) {
      const Input& in = r.input();
      frames.push_back(std::string(in.key_pressed(code) ? "P" : "-") + (in.key_held(code) ? "H" : "-") +
                       (in.key_released(code) ? "R" : "-") + (in.any_key_pressed() ? "a" : "-") +
                       std::to_string(in.last_key));
    });
    RoomData room;
    room.name = "rm_input";
    rt.add_room(room);
    rt.start();
    rt.create(watcher, 0, 0);
  }
};

TEST(VirtualKey, ActsExactlyLikeItsKey) {
  // The same presses, once on the keyboard and once as taps on a virtual key.
  struct Press {
    uint64_t frame, length;
  };
  const std::vector<Press> presses = {{1, 1}, {4, 3}, {9, 1}, {10, 2}};
  KeyWatch keyboard(key::control), touch(key::control);
  touch.rt.input().add_virtual_key(260, 200, 60, 60, key::control);
  InputScript by_key, by_touch;
  for (const Press& p : presses) {
    by_key.key_tap(p.frame, key::control, p.length);
    by_touch.tap(p.frame, 290, 230, p.length);
  }
  run_frames(keyboard.rt, 15, by_key);
  run_frames(touch.rt, 15, by_touch);
  EXPECT_EQ(keyboard.frames, touch.frames);
  EXPECT_THAT(std::vector<std::string>(keyboard.frames.begin(), keyboard.frames.begin() + 4),
              ElementsAre("---" "-0", "PH-a17", "--R-17", "---" "-17"));
}

TEST(VirtualKey, OnlyInsideItsRectangleAndHeldUntilThePointerLetsGo) {
  KeyWatch w(key::space);
  Input& in = w.rt.input();
  const int handle = in.add_virtual_key(0, 0, 10, 10, key::space);
  in.pointer_down(0, 20, 5);  // outside
  w.rt.step_frame();
  in.pointer_up(0, 20, 5);
  in.pointer_down(1, 5, 5);   // a second finger, inside
  w.rt.step_frame();
  in.pointer_move(1, 50, 50);  // slides off: still held
  w.rt.step_frame();
  in.pointer_up(1, 50, 50);
  w.rt.step_frame();
  in.delete_virtual_key(handle);
  in.pointer_down(0, 5, 5);
  w.rt.step_frame();
  EXPECT_THAT(w.frames, ElementsAre("---" "-0", "PH-a32", "-H-" "-32", "--R-32", "---" "-32"));
}

TEST(VirtualKey, KeyboardAndVirtualKeyTogetherReleaseOnlyWhenBothLetGo) {
  KeyWatch w(key::enter);
  Input& in = w.rt.input();
  in.add_virtual_key(0, 0, 10, 10, key::enter);
  in.key_down(key::enter);
  w.rt.step_frame();
  in.pointer_down(0, 1, 1);
  in.key_up(key::enter);
  w.rt.step_frame();
  in.pointer_up(0, 1, 1);
  w.rt.step_frame();
  EXPECT_THAT(w.frames, ElementsAre("PH-a13", "-H-" "-13", "--R-13"));
}

TEST(Keys, LeftAndRightShiftAndControlDriveTheGenericKey) {
  Input in;
  in.key_down(key::lshift);
  EXPECT_TRUE(in.key_pressed(key::shift));
  EXPECT_TRUE(in.key_held(key::lshift));
  in.key_down(key::rshift);
  in.key_up(key::lshift);
  EXPECT_TRUE(in.key_held(key::shift));  // the right one still holds it
  EXPECT_FALSE(in.key_released(key::shift));
  in.key_up(key::rshift);
  EXPECT_TRUE(in.key_released(key::shift));
  in.end_frame();
  in.key_down(key::rcontrol);
  EXPECT_TRUE(in.key_pressed(key::control));
  in.clear_key(key::control);
  EXPECT_FALSE(in.key_held(key::control));
  EXPECT_FALSE(in.key_held(key::rcontrol));
  in.key_up(key::rcontrol);  // the cleared key's release is not reported
  EXPECT_FALSE(in.key_released(key::control));
}

TEST(Keys, ClearingOneSideLetsGoOfTheGenericKeyItAloneHeld) {
  Input in;
  in.key_down(key::lshift);
  in.key_down(key::rcontrol);
  in.key_down(key::lcontrol);
  in.end_frame();
  in.clear_key(key::lshift);
  in.clear_key(key::rcontrol);
  EXPECT_FALSE(in.key_held(key::shift));
  EXPECT_FALSE(in.key_released(key::shift));  // cleared, like the side itself
  EXPECT_TRUE(in.key_held(key::control));      // the left one still holds it
  in.key_up(key::lshift);
  in.key_up(key::lcontrol);
  EXPECT_FALSE(in.key_held(key::shift));
  EXPECT_FALSE(in.key_held(key::control));
}

TEST(Keys, RepeatsAreIgnoredAndATapInsideOneFrameShowsBothEdges) {
  Input in;
  in.key_down(key::a);
  in.key_down(key::a);  // auto-repeat
  in.key_up(key::a);
  EXPECT_TRUE(in.key_pressed(key::a));
  EXPECT_TRUE(in.key_released(key::a));
  EXPECT_FALSE(in.key_held(key::a));
  in.end_frame();
  EXPECT_FALSE(in.key_pressed(key::a));
  EXPECT_FALSE(in.any_key_held());
  EXPECT_FALSE(in.key_held(-1));
  EXPECT_FALSE(in.key_held(1000));
}

TEST(Keys, TypedTextAndBackspace) {
  Input in;
  in.type_text("Hé");
  in.type_text("ллo");
  EXPECT_EQ(in.keyboard_string, "Héллo");
  EXPECT_EQ(in.last_char, "o");
  in.key_down(key::backspace);
  in.key_up(key::backspace);
  in.key_down(key::backspace);
  EXPECT_EQ(in.keyboard_string, "Héл");  // one code point per press
  in.keyboard_string.clear();
  in.key_up(key::backspace);
  in.key_down(key::backspace);  // on an empty buffer: nothing
  EXPECT_EQ(in.keyboard_string, "");
  in.type_text(std::string("\xff\xfe", 2));  // broken bytes are repaired, not kept
  EXPECT_TRUE(utf8_valid(in.keyboard_string));
  in.keyboard_string.clear();
  in.type_text(std::string(1500, 'x'));
  EXPECT_EQ(in.keyboard_string.size(), 1024u);
}

TEST(Pointers, EdgesWheelAndClearing) {
  Input in;
  in.pointer_down(0, 3, 4);
  in.wheel(1);
  EXPECT_TRUE(in.mouse_pressed(MouseButton::left));
  EXPECT_TRUE(in.pointer(0).held);
  EXPECT_EQ(in.pointer(0).x, 3);
  EXPECT_TRUE(in.wheel_up());
  in.mouse_button_down(MouseButton::right);
  in.end_frame();
  EXPECT_FALSE(in.pointer(0).pressed);
  EXPECT_TRUE(in.mouse_held(MouseButton::right));
  EXPECT_FALSE(in.wheel_up());
  in.clear_mouse();
  EXPECT_FALSE(in.pointer(0).held);
  EXPECT_FALSE(in.mouse_held(MouseButton::right));
  in.pointer_up(0, 3, 4);  // after a clear the release is not reported
  EXPECT_FALSE(in.pointer(0).released);
  EXPECT_FALSE(in.pointer(99).held);
}

}  // namespace
}  // namespace eng::testing
