// The desktop shell: an SDL2 window that shows the renderer's frame, turns
// keyboard, text, mouse, touch and wheel events into the runtime's input and
// plays the mixer; and the frame loop that runs a runtime in it, or headless
// when there is no display or --headless is given.
//
//   sizes       the logical width for a display size
//   key codes   SDL keys to the key codes the game reads
//   Window      one SDL window, its renderer and the audio output
//   Shell       options from the command line and the frame loop
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace eng {

// The key code of an SDL key (SDL_Keycode), 0 for keys the game never reads.
int key_code_for(int sdl_key);
// The same, falling back on the key's place (SDL_Scancode) when the layout
// gives it a symbol of its own (a Cyrillic letter is the Latin letter on the
// same key), so every key that types a character also goes down as a key.
int key_code_for(int sdl_key, int sdl_scancode);

// What the game may ask about the window; attached to the runtime.
struct WindowState {
  bool headless = true;
  bool focused = true;
  int width = 0, height = 0;  // in display pixels
};

struct WindowOptions {
  std::string title = "Airlock";
  int width = 1138, height = 640;
  bool vsync = true;
};

class Window {
 public:
  // Null (and a reason) when no window can be opened, e.g. without a display.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool focused() const { return focused_; }
  bool has_audio() const { return audio_ != 0; }

  // Feeds every pending event into `input`, in screen-layer coordinates of a
  // screen layer of screen_w x screen_h. False once the window was closed.
  bool pump(Input& input, int screen_w, int screen_h);
  // Shows the frame scaled to the window, nearest neighbour; with `capture`,
  // also reads back what the window now shows.
  void present(const Image& frame, Image* capture = nullptr);
  // Keeps the audio output about three frames ahead; false without output.
  bool feed_audio(Mixer& mixer);

 private:
  Window() = default;
  void key(Input& input, int sdl_key, int sdl_scancode, bool down);
  void release_all(Input& input);
  int finger_slot(int64_t finger, bool allocate);

  struct Sdl;
  std::unique_ptr<Sdl> sdl_;
  uint32_t audio_ = 0;
  int width_ = 0, height_ = 0;
  bool focused_ = true;
  int tex_w_ = 0, tex_h_ = 0;
  std::map<int, bool> held_;           // key codes held down physically
  std::map<int64_t, int> fingers_;     // touch finger -> pointer device
};

struct ShellOptions {
  bool headless = false;
  int frames = -1;  // stop after this many frames; -1 until the game ends
  // Pace every frame on the wall clock, headless and with `frames` too, so
  // that several processes play together.
  bool realtime = false;
  WindowOptions window;
  std::filesystem::path screenshot;   // the last frame as PNG
  std::filesystem::path window_shot;  // what the window showed last, as PNG
};
// --headless, --frames N, --size WxH, --screenshot FILE, --window-shot FILE.
// Unknown arguments are left for the game.
ShellOptions parse_shell_args(int argc, const char* const* argv);

// Runs the started runtime frame by frame: input, step, present, sound, at
// the runtime's frame rate (60 for the game). Without a display it runs headless: the mixer only
// records and moves on, the frame stays in the renderer. Returns the exit code.
int run_shell(Runtime& rt, Renderer& renderer, Mixer* mixer, const ShellOptions& options);

}  // namespace eng
