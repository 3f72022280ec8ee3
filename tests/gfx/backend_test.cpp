// The renderer behind the runtime: views, default draws, the screen layer,
// and sprite facts for collisions.
#include <gtest/gtest.h>

#include "engine/gfx/runtime_backend.h"

namespace eng {
namespace {

constexpr KindId block_kind = 1, painter_kind = 2;
constexpr int red_sprite = 7;

int count_of(const Image& img, Pixel p) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += img.get(x, y) == p;
  return n;
}

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Image red(4, 4, make_pixel(make_colour_rgb(255, 0, 0), 255));
    sprites.put(red_sprite, sprite_from_images({red}, 2, 2));
    facts.add(red_sprite);
    rt.set_sprite_source(&facts);
    rt.set_draw_backend(&backend);
    rt.set_surface_size(64, 32);
    rt.define_kind(block_kind, "Block").sprite = red_sprite;
  }
  void start(RoomData room) {
    rt.add_room(std::move(room));
    rt.start();
  }
  const Image& frame() { return renderer.frame(); }

  Runtime rt;
  Renderer renderer;
  SpriteStore sprites;
  StoreSprites facts{sprites};
  RuntimeBackend backend{renderer, sprites};
};

TEST_F(BackendTest, DrawsInstancesThroughTheViewIntoItsPort) {
  RoomData room;
  room.width = 400;
  room.height = 200;
  room.colour = static_cast<int>(make_colour_rgb(0, 0, 40));
  room.views_enabled = true;
  View& v = room.views[0];
  v.visible = true;
  v.x = 100;
  v.y = 50;
  v.width = 32;
  v.height = 32;
  v.port_x = 0;
  v.port_y = 0;
  v.port_width = 32;
  v.port_height = 32;
  room.placements.push_back({block_kind, 100001, 110, 60, {}});
  room.placements.push_back({block_kind, 100002, 140, 60, {}});  // inside the room, right of the view
  start(room);
  rt.step_frame();
  EXPECT_EQ(backend.frames_drawn(), 1);
  ASSERT_EQ(frame().width, 64);
  // The block's origin (2, 2) lands at view pixel (10, 10).
  EXPECT_EQ(frame().get(8, 8), make_pixel(make_colour_rgb(255, 0, 0), 255));
  EXPECT_EQ(frame().get(11, 11), make_pixel(make_colour_rgb(255, 0, 0), 255));
  EXPECT_EQ(frame().get(12, 12), make_pixel(room.colour, 255));
  // The second block would reach x 38..41 on the surface, but the port ends at 32.
  EXPECT_EQ(frame().get(39, 9), make_pixel(room.colour, 255));
}

// Sprite 7 is red; background 7 is a green picture of its own: a room's
// background draws from the backgrounds, never from the sprites.
TEST_F(BackendTest, RoomBackgroundsDrawFromTheirOwnTableAndScroll) {
  const Pixel green = make_pixel(make_colour_rgb(0, 200, 0), 255);
  Image picture(16, 16, green);
  picture.set(0, 0, make_pixel(c_white, 255));
  renderer.backgrounds().put(red_sprite, picture);
  RoomData room;
  room.width = 64;
  room.height = 32;
  Background bg;
  bg.image = red_sprite;
  bg.hspeed = -2;
  room.backgrounds.push_back(bg);
  start(room);
  rt.step_frame();
  EXPECT_EQ(count_of(frame(), make_pixel(make_colour_rgb(255, 0, 0), 255)), 0);
  // Scrolled 2 to the left before the first draw: white corners at x = 14, 30, ...
  EXPECT_EQ(frame().get(14, 0), make_pixel(c_white, 255));
  EXPECT_EQ(frame().get(30, 16), make_pixel(c_white, 255));
  EXPECT_EQ(frame().get(0, 0), green);
  rt.step_frame();
  EXPECT_EQ(frame().get(12, 0), make_pixel(c_white, 255));
}

TEST_F(BackendTest, ScreenLayerDrawsOnTopInItsOwnCoordinates) {
  rt.define_kind(painter_kind, "Painter").on(EventType::draw_screen, [&](Runtime&, Instance&) {
    renderer.set_colour(c_white);
    renderer.draw_rectangle(0, 0, 1, 1, false);  // screen layer of 32 x 16 on a 64 x 32 surface
  });
  rt.set_screen_layer_size(32, 16);
  RoomData room;
  room.placements.push_back({painter_kind, 100001, 0, 0, {}});
  start(room);
  rt.step_frame();
  EXPECT_EQ(frame().get(3, 3), 0xFFFFFFFFu);  // scaled 2x
  EXPECT_EQ(frame().get(4, 4), make_pixel(c_black, 255));
}

TEST_F(BackendTest, SpriteFactsCarryPreciseMasks) {
  Image ring(3, 3, make_pixel(c_white, 255));
  ring.set(1, 1, 0);
  sprites.put(9, sprite_from_images({ring}, 1, 1));
  ASSERT_TRUE(facts.add(9));
  EXPECT_FALSE(facts.add(99));
  const SpriteFacts* f = facts.sprite(9);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->xorigin, 1);
  EXPECT_EQ(f->bbox_right, 2);
  ASSERT_EQ(f->masks.size(), 1u);
  EXPECT_TRUE(f->masks[0].test(0, 0));
  EXPECT_FALSE(f->masks[0].test(1, 1));
  EXPECT_EQ(facts.sprite(99), nullptr);
}

}  // namespace
}  // namespace eng
