// The shell: sizes, key codes, arguments, the window's event translation
// (pushed SDL events), and the real window under Xvfb showing the same frame
// a headless run writes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/window/window.h"

namespace eng {
namespace {

TEST(LogicalSize, WidthFollowsTheDisplayAspect) {
  struct Case {
    int w, h, want;
  } cases[] = {{1138, 640, 569}, {1920, 1080, 569}, {640, 480, 427}, {2532, 1170, 693}, {800, 800, 320}, {0, 0, 320}};
  for (const Case& c : cases) EXPECT_EQ(logical_width_for(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(KeyCodes, SdlKeysMapToTheGamesCodes) {
  struct Case {
    int sdl, code;
  } cases[] = {
      {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},    {SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},
      {SDLK_SPACE, 32},    {SDLK_a, 65},     {SDLK_q, 81},      {SDLK_z, 90},        {SDLK_0, 48},
      {SDLK_LEFT, 37},     {SDLK_UP, 38},    {SDLK_RIGHT, 39},  {SDLK_DOWN, 40},     {SDLK_LSHIFT, 160},
      {SDLK_RCTRL, 163},   {SDLK_F1, 112},   {SDLK_DELETE, 46}, {SDLK_KP_PLUS, 107}, {SDLK_CAPSLOCK, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(key_code_for(c.sdl), c.code) << SDL_GetKeyName(c.sdl);
}

TEST(KeyCodes, EveryKeyThatTypesGoesDownAsAKey) {
  // Text entry takes a character in only when a key went down that frame,
  // so punctuation and letters of other layouts need a code too.
  struct Case {
    int sdl, scancode, code;
  } cases[] = {
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 188},   {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 189},   {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
      {0x0444, SDL_SCANCODE_A, 65},            // a Cyrillic layout's letter on the A key
      {0x0439, SDL_SCANCODE_Q, 81},            // and on the Q key
      {SDLK_AMPERSAND, SDL_SCANCODE_1, 49},    // a layout whose digit row types symbols
      {0x00E9, SDL_SCANCODE_2, 50},
      {SDLK_a, SDL_SCANCODE_Q, 65},            // the layout's own letter wins over the place
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(key_code_for(c.sdl, c.scancode), c.code) << c.sdl;
}

TEST(ShellArgs, ReadsTheShellsOwnAndLeavesTheRest) {
  const char* argv[] = {"prog", "--headless", "--frames", "12", "--size", "800x600", "--screenshot", "a.png",
                        "-update", "--size", "bogus"};
  ShellOptions o = parse_shell_args(11, argv);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 12);
  EXPECT_EQ(o.window.width, 800);
  EXPECT_EQ(o.window.height, 600);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.window.title, "Airlock");
}

// The window's event translation, without a display: SDL's dummy video
// driver opens a window, and events pushed onto SDL's queue come out of
// pump() as the runtime's input.
class WindowPump : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string why;
    window = Window::open({"Airlock", 1138, 640, false}, &why);
    if (!window) GTEST_SKIP() << "no dummy window: " << why;
    // The screen layer is half the window's size: positions halve.
    ASSERT_EQ(window->width(), 1138);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
  }
  bool pump() { return window->pump(input, 569, 320); }
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void push_key(SDL_Keycode sym, SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    push(e);
  }
  static void push_button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  static void push_finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    push(e);
  }
  static void push_window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    push(e);
  }

  std::unique_ptr<Window> window;
  Input input;
};

TEST_F(WindowPump, KeysAndTextBecomeTheGamesKeysAndTypedText) {
  push_key(SDLK_a, SDL_SCANCODE_A, true);
  push_key(SDLK_a, SDL_SCANCODE_A, true);  // a repeat is not a second press
  push_key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "Жa");
  push(text);
  ASSERT_TRUE(pump());
  EXPECT_TRUE(input.key_held('A'));
  EXPECT_TRUE(input.key_pressed('A'));
  EXPECT_TRUE(input.key_held(160));  // left Shift
  EXPECT_TRUE(input.key_held(16));   // and the shared Shift
  EXPECT_EQ(input.keyboard_string, "Жa");
  input.end_frame();
  push_key(SDLK_a, SDL_SCANCODE_A, false);
  ASSERT_TRUE(pump());
  EXPECT_FALSE(input.key_held('A'));
  EXPECT_TRUE(input.key_released('A'));
  EXPECT_TRUE(input.key_held(16));
}

TEST_F(WindowPump, MouseAndWheelLandInScreenLayerCoordinates) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 200;
  motion.motion.y = 100;
  push(motion);
  ASSERT_TRUE(pump());
  EXPECT_DOUBLE_EQ(input.pointer(0).x, 100);
  EXPECT_DOUBLE_EQ(input.pointer(0).y, 50);
  EXPECT_FALSE(input.pointer(0).held);

  push_button(SDL_BUTTON_LEFT, true, 400, 300);
  push_button(SDL_BUTTON_RIGHT, true, 400, 300);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the wheel turns the other way
  push(wheel);
  ASSERT_TRUE(pump());
  EXPECT_TRUE(input.pointer(0).held && input.pointer(0).pressed);
  EXPECT_DOUBLE_EQ(input.pointer(0).x, 200);
  EXPECT_DOUBLE_EQ(input.pointer(0).y, 150);
  EXPECT_TRUE(input.mouse_held(MouseButton::right));
  EXPECT_TRUE(input.wheel_down());
  input.end_frame();

  push_button(SDL_BUTTON_LEFT, false, 402, 300);
  ASSERT_TRUE(pump());
  EXPECT_FALSE(input.pointer(0).held);
  EXPECT_TRUE(input.pointer(0).released);
  EXPECT_DOUBLE_EQ(input.pointer(0).x, 201);
}

TEST_F(WindowPump, FingersTakeTheirOwnPointersInScreenLayerFractions) {
  push_finger(SDL_FINGERDOWN, 71, 0.5f, 0.25f);
  push_finger(SDL_FINGERDOWN, 72, 0.1f, 0.5f);
  ASSERT_TRUE(pump());
  EXPECT_TRUE(input.pointer(0).held);
  EXPECT_NEAR(input.pointer(0).x, 284.5, 1e-3);
  EXPECT_NEAR(input.pointer(0).y, 80, 1e-3);
  EXPECT_TRUE(input.pointer(1).held);
  EXPECT_NEAR(input.pointer(1).x, 56.9, 1e-3);

  push_finger(SDL_FINGERMOTION, 72, 0.2f, 0.5f);
  push_finger(SDL_FINGERUP, 71, 0.5f, 0.25f);
  ASSERT_TRUE(pump());
  EXPECT_FALSE(input.pointer(0).held);
  EXPECT_NEAR(input.pointer(1).x, 113.8, 1e-3);
  EXPECT_TRUE(input.pointer(1).held);
  // A finger that never went down moves nothing.
  push_finger(SDL_FINGERMOTION, 99, 0.9f, 0.9f);
  ASSERT_TRUE(pump());
  EXPECT_NEAR(input.pointer(0).x, 284.5, 1e-3);
}

TEST_F(WindowPump, LosingTheFocusLetsGoOfEverythingAndQuitEndsThePump) {
  push_key(SDLK_w, SDL_SCANCODE_W, true);
  push_button(SDL_BUTTON_LEFT, true, 10, 10);
  ASSERT_TRUE(pump());
  ASSERT_TRUE(input.key_held('W'));
  push_window(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_TRUE(pump());
  EXPECT_FALSE(window->focused());
  EXPECT_FALSE(input.key_held('W'));
  EXPECT_FALSE(input.pointer(0).held);
  // The key-up that comes after the focus returned changes nothing, and a
  // new press counts again.
  push_window(SDL_WINDOWEVENT_FOCUS_GAINED);
  push_key(SDLK_w, SDL_SCANCODE_W, false);
  push_key(SDLK_w, SDL_SCANCODE_W, true);
  ASSERT_TRUE(pump());
  EXPECT_TRUE(window->focused());
  EXPECT_TRUE(input.key_held('W'));

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_FALSE(pump());
}

TEST(Shell, HeadlessRunDrawsRecordsSoundAndSizesTheScreen) {
  Runtime rt;
  Renderer renderer;
  Mixer mixer;
  SoundData s;
  s.samples.assign(2 * 1000, 100);
  int snd = mixer.add_sound(s);
  rt.define_kind(1, "Beeper").on(EventType::create, [&](Runtime&, Instance&) { mixer.play(snd, 3, false); });
  RoomData room;
  room.placements.push_back({1, 100001, 0, 0, {}});
  rt.add_room(room);
  rt.start();
  ShellOptions o;
  o.headless = true;
  o.frames = 3;
  o.window.width = 1920;
  o.window.height = 1080;
  EXPECT_EQ(run_shell(rt, renderer, &mixer, o), 0);
  EXPECT_EQ(rt.frame_count(), 3u);
  EXPECT_EQ(rt.surface_width(), 569);
  EXPECT_EQ(rt.surface_height(), 320);
  EXPECT_EQ(rt.platform().display_width, 1920);
  ASSERT_NE(rt.find<WindowState>(), nullptr);
  EXPECT_TRUE(rt.get<WindowState>().headless);
  ASSERT_EQ(mixer.played().size(), 1u);
  EXPECT_EQ(mixer.played()[0].priority, 3);
  EXPECT_FALSE(mixer.is_playing(snd));  // 3 frames of 735 samples ran past its 1000
}

std::filesystem::path temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("airlock_window_" + std::to_string(::getpid()) + "_" + name);
}

int run(const std::string& cmd) { return std::system(("ASAN_OPTIONS=detect_leaks=0 " + cmd + " 2>/dev/null").c_str()); }

TEST(RealWindow, ShowsTheFrameAHeadlessRunWrites) {
  if (run("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  auto shown = temp("shown.png"), window = temp("window.png"), headless = temp("headless.png");
  std::string smoke = ENGINE_SMOKE;
  ASSERT_EQ(run("xvfb-run -a -s '-screen 0 1280x800x24' " + smoke + " --frames 8 --size 1138x640 --screenshot " +
                shown.string() + " --window-shot " + window.string()),
            0);
  ASSERT_EQ(run(smoke + " --headless --frames 8 --size 1138x640 --screenshot " + headless.string()), 0);
  auto a = load_png(shown), b = load_png(window), c = load_png(headless);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->width, 569);
  EXPECT_EQ(a->pixels, c->pixels);  // the same frame with and without a screen
  ASSERT_EQ(b->width, 1138);
  ASSERT_EQ(b->height, 640);
  // The window shows it scaled twice, nearest neighbour.
  int wrong = 0;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x)
      wrong += pixel_colour(b->get(x, y)) != pixel_colour(a->get(x / 2, y / 2));
  EXPECT_EQ(wrong, 0);
  for (const auto& p : {shown, window, headless}) std::filesystem::remove(p);
}

}  // namespace
}  // namespace eng
