// The map objects in a whole game client on the real map: a closed door
// casts its shadow, a console's panel shows on the screen layer, a hidden
// player's hop arrow points at the partner vent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/client.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"
#include "tests/round/whole_client.h"

namespace world::testing {
namespace {

class ObjectsOnTheMap : public WholeClientTest {
 protected:
  void SetUp() override {
    start_client("airlock_objects_map");
    press(eng::key::space);  // OFFLINE, then Start on the mode screen
    into_practice();
    eng::run_frames(rt, 2);
  }
  // The player placed at (x, y), the camera on it.
  void stand_at(double x, double y) {
    eng::Instance* p = rt.first(kinds::Player);
    p->x = x;
    p->y = y;
    eng::run_frames(rt, 30);
  }
  // The summed brightness of a rectangle of the last frame.
  long brightness(int x, int y, int w, int h) {
    long n = 0;
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) {
        const eng::Pixel p = frame().get(xx, yy);
        n += (p & 255) + (p >> 8 & 255) + (p >> 16 & 255);
      }
    return n;
  }
};

// The suites are the objects'; the fixture is the whole client.
using Doors = ObjectsOnTheMap;
using Consoles = ObjectsOnTheMap;

TEST_F(Doors, OnTheMapAClosedDoorDarkensTheRoomBehindIt) {
  eng::Instance* door = rt.find(110103);  // across an east-west mouth
  ASSERT_NE(door, nullptr);
  stand_at(door->x - 50, door->y);
  // The floor just beyond the door, lit through the open mouth.
  const long open = brightness(358, 150, 40, 50);
  use_map_object(rt, *door);
  eng::run_frames(rt, 20);
  ASSERT_EQ(door->frame, 7);
  const long closed = brightness(358, 150, 40, 50);
  EXPECT_LT(closed, open * 3 / 4) << open << " " << closed;
}

TEST_F(Consoles, OnTheMapThePanelComesUpOverTheScreen) {
  eng::Instance* console = rt.find(110303);
  ASSERT_NE(console, nullptr);
  stand_at(console->x + 30, console->y);
  const eng::Image before = frame().crop(160, 30, 250, 180);
  use_map_object(rt, *console);
  eng::run_frames(rt, 40);
  const eng::Image after = frame().crop(160, 30, 250, 180);
  int changed = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 250; ++x) changed += before.get(x, y) != after.get(x, y);
  EXPECT_GT(changed, 250 * 180 * 3 / 4);
  EXPECT_EQ(console_fields(*console).gui_y_position, 20);
  EXPECT_EQ(controller_fields(*find_controller(rt)).enable_joystick, 0);
}

}  // namespace
}  // namespace world::testing
