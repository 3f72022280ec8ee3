// engine_smoke: a small scene that exercises the whole engine layer in a
// window (or headless): a view following a walker across a tiled room,
// sprites with rotation, mirroring and silhouettes, the two overlay passes
// with surfaces and blend factors, primitives and text in three faces on
// the screen layer, and a sound. Everything moves by frame number only, so a
// windowed run and a headless run of the same length draw the same frame.
//
//   art     sprites made in code (no files needed)
//   kinds   walker, overlay, screen text
//   main    runtime, renderer and mixer set up, then the shell
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "engine/gfx/runtime_backend.h"
#include "engine/window/window.h"

namespace {

using namespace eng;

// These ids tie separate places together: make_art stores the images under them, main lists them
// in the runtime's sprite facts, and the kinds name them as their sprite.
constexpr int walker_sprite = 2, crate_sprite = 3;
constexpr int tile_background = 1;
constexpr KindId walker_kind = 1, overlay_kind = 2, hud_kind = 3, crate_kind = 4;
// Both overlay surfaces are made in this size as well, so a room coordinate is also a surface
// coordinate.
constexpr int room_w = 1200, room_h = 700;
// Wall blocks (left, top, right, bottom) that cast shadows.
constexpr double block_rects[][4] = {{500, 300, 700, 340}, {820, 420, 860, 560}, {300, 480, 420, 520}, {950, 200, 1000, 300}};

// Art -----------------------------------------------------------------------------

Image disc(int size, Colour body, Colour rim) {
  Image img(size, size);
  // The centre may fall between pixels: size 24 gives 11.5, so columns 0 and 23 lie equally far
  // out. Pixels up to 9.5 away get the body colour, those up to 11.5 the rim, and the corners are
  // left as the new image had them.
  double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double d = std::hypot(x - c, y - c);
      if (d <= c) img.set(x, y, make_pixel(d > c - 2 ? rim : body, 255));
    }
  return img;
}

void make_art(SpriteStore& store, BackgroundStore& backgrounds) {
  Image tile(32, 32, make_pixel(make_colour_rgb(20, 24, 40), 255));
  for (int i = 0; i < 32; ++i) {
    // Only the top row and left column are lit; the neighbouring tiles supply the lines on the
    // other two sides.
    tile.set(i, 0, make_pixel(make_colour_rgb(40, 48, 80), 255));
    tile.set(0, i, make_pixel(make_colour_rgb(40, 48, 80), 255));
  }
  backgrounds.put(tile_background, tile);

  std::vector<Image> frames;
  for (int f = 0; f < 4; ++f) {
    // The red part rises with the frame, 60, 100, 140, 180, so the walker's four frames can be
    // told apart.
    Image body = disc(24, make_colour_rgb(60 + 40 * f, 200, 90), c_black);
    for (int x = 14; x < 22; ++x)  // a visor, so mirroring shows
      for (int y = 7; y < 11; ++y) body.set(x, y, make_pixel(make_colour_rgb(180, 220, 255), 255));
    frames.push_back(body);
  }
  // Half of the 24 pixel disc on both axes, so turning xscale to -1 flips the walker in place.
  store.put(walker_sprite, sprite_from_images(frames, 12, 12));

  Image crate(20, 20, make_pixel(make_colour_rgb(150, 100, 50), 255));
  // The diagonal breaks the crate's symmetry, which makes its rotation visible.
  for (int i = 0; i < 20; ++i) crate.set(i, i, make_pixel(make_colour_rgb(90, 60, 30), 255));
  store.put(crate_sprite, sprite_from_images({crate}, 10, 10));
}

SoundData beep() {
  SoundData s;
  for (int i = 0; i < mix_rate / 10; ++i) {
    // A tenth of a second at 440 Hz holds 44 whole cycles, so the tone ends close to zero and
    // stops without a click. The same value is pushed twice, once for each stereo channel.
    auto v = static_cast<int16_t>(6000 * std::sin(i * 2 * std::numbers::pi * 440 / mix_rate));
    s.samples.push_back(v);
    s.samples.push_back(v);
  }
  return s;
}

// Kinds ---------------------------------------------------------------------------

struct Scene {
  // The scene only borrows these three; main owns them, and they have to outlive the scene.
  Renderer& r;
  SpriteStore& sprites;
  Mixer& mixer;
  int beep = -1;
  int body_font = -1, comic_font = -1, title_font = -1;
  // Created by overlay_draw when it first needs them, since no surface exists before drawing
  // starts.
  int shadow = Renderer::no_surface, sight = Renderer::no_surface;
};

void walker_step(Runtime& rt, Instance& self, Scene& scene) {
  double t = static_cast<double>(rt.frame_count());
  // The position depends on the frame count alone, never on the previous position, so equal frame
  // numbers give equal places. It spans x 220 to 980 and y 150 to 550, which keeps the walker
  // inside the room; count 0 gives (980, 350).
  double nx = 600 + 380 * std::cos(t / 90), ny = 350 + 200 * std::sin(t / 60);
  // Compared before self.x is overwritten, because the old value tells the direction of travel.
  // Standing still counts as facing right.
  self.xscale = nx < self.x ? -1 : 1;
  self.x = nx;
  self.y = ny;
  // Plays when the count is 1, 121, 241 and so on, two seconds apart at 60 fps.
  if (rt.frame_count() % 120 == 1) scene.mixer.play(scene.beep, 5, false, 0.5);
}

void walker_draw(Runtime& rt, Instance& self, Scene& scene) {
  // The sprite has to be in the store by now; make_art puts it there before the first frame.
  const Sprite& s = *scene.sprites.find(self.sprite);
  // An outline of four silhouettes, then the sprite on top.
  for (double a = 45; a < 405; a += 90) {
    // The angles are 45, 135, 225 and 315 degrees, so each copy is shifted by about 1.4 px on both
    // axes. The sine is subtracted because y grows downwards.
    double rad = a * std::numbers::pi / 180;
    scene.r.draw_sprite_silhouette(s, self.frame, self.x + 2 * std::cos(rad), self.y - 2 * std::sin(rad),
                                   self.xscale, 1, 0, 0x00FFFF, 1);
  }
  rt.draw_self(self);
}

// The map's two overlays: hidden areas from wall quads (blending off, then
// dest-alpha factors) and the sight disc cut out subtractively.
void overlay_draw(Runtime& rt, Instance&, Scene& scene) {
  Renderer& r = scene.r;
  const View& v = rt.view(0);
  Instance* walker = rt.first(walker_kind);
  if (!walker) return;
  // Drawn into both surfaces under whatever blend factors are set at the time, so the caller has
  // to choose them first.
  auto static_scene = [&] {
    r.draw_background_tiled_ext(tile_background, 0, 0, 1, 1, c_grey, 1);
    r.set_colour(make_colour_rgb(90, 90, 110));
    for (const auto& b : block_rects) r.draw_rectangle(b[0], b[1], b[2], b[3], false);
  };
  // Checked on every draw, so a surface that no longer exists is simply made again.
  if (!r.surface_exists(scene.shadow)) scene.shadow = r.surface_create(room_w, room_h);
  r.surface_set_target(scene.shadow);
  r.clear(c_black, 0);
  // The surface starts at alpha 0 and the quads must write their own alpha unmixed, since that
  // alpha is the mask for the second step.
  r.set_blend_enabled(false);
  r.set_colour(c_grey);
  // Each wall block's outline, every corner pushed 1500 px away from the walker.
  for (const auto& b : block_rects) {
    const double corner[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
    r.primitive_begin(PrimitiveKind::triangle_strip);
    // Runs to 4 so that the first corner comes round again and closes the outline: ten vertices,
    // two triangles for each of the four edges.
    for (int i = 0; i <= 4; ++i) {
      double px = corner[i % 4][0], py = corner[i % 4][1];
      double d = std::atan2(py - walker->y, px - walker->x);
      r.vertex(px, py);
      // With the walker at (400, 300), corner (500, 300) is pushed to (2000, 300). The room's
      // diagonal is about 1389 px, so 1500 carries any corner inside it past the room's edge.
      r.vertex(px + 1500 * std::cos(d), py + 1500 * std::sin(d));
    }
    r.primitive_end();
  }
  // An opaque source is scaled by the alpha already on the surface: where a quad wrote 1 the
  // scenery replaces it, and where the surface is still 0 nothing appears.
  r.set_blend_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha);
  static_scene();
  // Blend mode and target are renderer state, so both go back to normal before the result is drawn
  // into the view.
  r.set_blend_mode(BlendMode::normal);
  r.surface_reset_target();
  r.draw_surface_part(scene.shadow, v.x, v.y, v.width, v.height, v.x, v.y);

  if (!r.surface_exists(scene.sight)) scene.sight = r.surface_create(room_w, room_h);
  r.surface_set_target(scene.sight);
  r.set_colour(c_grey);
  // Repaints the whole visible part, which is all that is copied out below, so last frame's
  // picture needs no separate clear.
  r.draw_rectangle(v.x, v.y, v.x + v.width, v.y + v.height, false);
  r.set_blend_mode(BlendMode::subtract);
  // The disc is centred on the view and not on the walker; the two differ once the view stops at a
  // room edge.
  double cx = v.x + v.width / 2.0, cy = v.y + v.height / 2.0, ld = 270;
  // Under subtraction the white centre takes away the most and the black rim nothing, so the hole
  // fades out 135 px from the middle.
  r.draw_ellipse_colour(cx - ld / 2, cy - ld / 2, cx + ld / 2, cy + ld / 2, c_white, c_black, false);
  r.set_blend_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha);
  static_scene();
  r.set_blend_mode(BlendMode::normal);
  r.surface_reset_target();
  r.draw_surface_part(scene.sight, v.x, v.y, v.width, v.height, v.x, v.y);
}

void hud_draw(Runtime& rt, Instance&, Scene& scene) {
  Renderer& r = scene.r;
  // Items on the right are measured from this width, so they keep their margin at any aspect
  // ratio.
  double vw = rt.screen_width();
  r.set_alpha(0.8);
  r.draw_rectangle_colour(8, 8, 200, 90, make_colour_rgb(40, 40, 120), make_colour_rgb(120, 40, 40),
                          make_colour_rgb(40, 120, 40), make_colour_rgb(20, 20, 20), false);
  // Alpha stays set until changed, so it is put back before the opaque shapes.
  r.set_alpha(1);
  r.set_colour(c_white);
  r.draw_roundrect(vw - 120, 8, vw - 8, 40, false, 8);
  r.set_colour(c_black);
  r.draw_roundrect(vw - 120, 8, vw - 8, 40, true, 8);
  r.set_colour(make_colour_rgb(255, 200, 0));
  r.draw_arrow(vw - 64, 60, vw - 64, 100, 10);
  r.draw_circle(vw - 30, 80, 12, true);

  r.set_font(scene.title_font);
  r.set_colour(c_white);
  r.set_halign(HAlign::left);
  r.set_valign(VAlign::top);
  r.draw_text(14, 12, "Airlock");
  r.set_font(scene.body_font);
  r.draw_text_transformed(14, 44, "Engine smoke test#Привет, экипаж! ñ ç ã", 0.5, 0.5, 0);
  r.set_font(scene.comic_font);
  r.set_halign(HAlign::centre);
  r.set_colour(c_black);
  r.draw_text(vw - 64, 16, "HOST");
  r.set_halign(HAlign::left);
  r.set_font(scene.body_font);
  r.set_colour(c_white);
  // Large enough: "frame ", at most 20 digits and the terminator make 27 bytes.
  char line[64];
  std::snprintf(line, sizeof line, "frame %llu", static_cast<unsigned long long>(rt.frame_count()));
  r.draw_text_transformed(14, 300, line, 0.4, 0.4, 0);
}

// Main ----------------------------------------------------------------------------

RoomData smoke_room(int view_w) {
  RoomData room;
  room.name = "rm_smoke";
  room.width = room_w;
  room.height = room_h;
  room.views_enabled = true;
  View& v = room.views[0];
  v.visible = true;
  v.width = view_w;
  v.height = logical_height;
  v.port_width = view_w;
  v.port_height = logical_height;
  // Half the view as border leaves no slack, so follow_axis keeps the target centred. In a view
  // 1000 wide at 0, a target at 700 moves the view to 200.
  v.hborder = view_w / 2;
  v.vborder = logical_height / 2;
  // Must match the name that main gives to define_kind.
  room.view_follow[0] = "Walker";
  Background bg;
  bg.image = tile_background;
  room.backgrounds.push_back(bg);
  room.placements.push_back({walker_kind, 100001, 600, 350, {}});
  // Five rows of six, each row shifted 30 px to the right. Crate 13 is column 1 of row 2, so it
  // lands on (340, 340) with an angle of 390. The ids 100100 to 100129 stay clear of the other
  // placements.
  for (int i = 0; i < 30; ++i)
    room.placements.push_back(
        {crate_kind, 100100 + i, 80.0 + (i % 6) * 200 + (i / 6) * 30, 80.0 + (i / 6) * 130, {{"image_angle", i * 30}}});
  room.placements.push_back({overlay_kind, 100200, 0, 0, {{"depth", -1000}}});
  room.placements.push_back({hud_kind, 100201, 0, 0, {}});
  return room;
}

}  // namespace

int main(int argc, char** argv) {
  ShellOptions options = parse_shell_args(argc, argv);
  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if ((options.headless || !display) && options.frames < 0) {
    // Headless and unbounded would run unseen forever: show five seconds' worth.
    options.frames = 300;
    if (options.screenshot.empty()) options.screenshot = std::filesystem::temp_directory_path() / "engine_smoke.png";
    std::printf("Headless: drawing %d frames into %s\n", options.frames, options.screenshot.c_str());
  }
  // In test mode run_shell advances the clock by a fixed step per frame, so time too follows the
  // frame number.
  Runtime rt(Platform::Mode::test);
  Renderer renderer;
  SpriteStore sprites;
  Mixer mixer;
  make_art(sprites, renderer.backgrounds());
  StoreSprites facts(sprites);
  for (int s : {walker_sprite, crate_sprite}) facts.add(s);
  RuntimeBackend backend(renderer, sprites);
  // The runtime receives addresses only, so backend and facts have to live while frames are
  // stepped; as locals of main they outlast run_shell.
  rt.set_draw_backend(&backend);
  rt.set_sprite_source(&facts);

  Scene scene{renderer, sprites, mixer};
  scene.beep = mixer.add_sound(beep());
  scene.body_font = renderer.fonts().add_font("fnt_Arial", 24);
  scene.comic_font = renderer.fonts().add_font("fnt_Comic", 12, true);
  scene.title_font = renderer.fonts().add_font("Arial Black", 18, true);

  ObjectKind& walker = rt.define_kind(walker_kind, "Walker");
  walker.sprite = walker_sprite;
  // The handlers hold scene by reference, so they see the sound and font ids set above and the
  // surfaces created later.
  walker.on(EventType::step, [&](Runtime& r, Instance& i) { walker_step(r, i, scene); });
  walker.on(EventType::draw, [&](Runtime& r, Instance& i) { walker_draw(r, i, scene); });
  walker.depth = -10;
  rt.define_kind(crate_kind, "Crate").sprite = crate_sprite;
  rt.define_kind(overlay_kind, "Overlay").on(EventType::draw, [&](Runtime& r, Instance& i) { overlay_draw(r, i, scene); });
  rt.define_kind(hud_kind, "Hud").on(EventType::draw_screen, [&](Runtime& r, Instance& i) { hud_draw(r, i, scene); });

  // The same helper sizes the surface in run_shell, so the view fills it when the display has the
  // requested size.
  int view_w = logical_width_for(options.window.width, options.window.height);
  rt.add_room(smoke_room(view_w));
  rt.start();
  return run_shell(rt, renderer, &mixer, options);
}
