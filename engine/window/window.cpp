// The SDL2 window and the frame loop.
//
//   key codes             pure tables, testable without a display
//   Window                opening, events into the input, presenting, audio
//   Shell                 command line, window or headless, 60 fps pacing
#include "engine/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace eng {

// Key codes -------------------------------------------------------------

int key_code_for(int sdl_key) {
  // SDL names letter keys by their lower-case character while the engine uses the capital: SDLK_b
  // gives 'B', 66.
  if (sdl_key >= SDLK_a && sdl_key <= SDLK_z) return 'A' + (sdl_key - SDLK_a);
  if (sdl_key >= SDLK_0 && sdl_key <= SDLK_9) return '0' + (sdl_key - SDLK_0);
  // F1 to F12 become 112 to 123, so F5 is 116.
  if (sdl_key >= SDLK_F1 && sdl_key <= SDLK_F12) return 112 + (sdl_key - SDLK_F1);
  // Keypad 1 to 9 become 97 to 105. SDL places keypad 0 after 9, so it cannot join this range and
  // has its own entry in the table.
  if (sdl_key >= SDLK_KP_1 && sdl_key <= SDLK_KP_9) return 97 + (sdl_key - SDLK_KP_1);
  struct Pair {
    SDL_Keycode sdl;
    int code;
  };
  static constexpr Pair table[] = {
      {SDLK_BACKSPACE, key::backspace}, {SDLK_TAB, key::tab},       {SDLK_RETURN, key::enter},
      {SDLK_KP_ENTER, key::enter},      {SDLK_LSHIFT, key::lshift}, {SDLK_RSHIFT, key::rshift},
      {SDLK_LCTRL, key::lcontrol},      {SDLK_RCTRL, key::rcontrol}, {SDLK_LALT, key::lalt},
      {SDLK_RALT, key::ralt},           {SDLK_ESCAPE, key::escape}, {SDLK_SPACE, key::space},
      {SDLK_PAGEUP, 33},                {SDLK_PAGEDOWN, 34},        {SDLK_END, 35},
      {SDLK_HOME, 36},                  {SDLK_LEFT, key::left},     {SDLK_UP, key::up},
      {SDLK_RIGHT, key::right},         {SDLK_DOWN, key::down},     {SDLK_INSERT, 45},
      {SDLK_DELETE, 46},                {SDLK_KP_0, 96},            {SDLK_KP_MULTIPLY, 106},
      {SDLK_KP_PLUS, key::add},         {SDLK_KP_MINUS, key::subtract}, {SDLK_KP_PERIOD, 110},
      {SDLK_KP_DIVIDE, 111},            {SDLK_PAUSE, 19},           {SDLK_PRINTSCREEN, 44},
      // Punctuation keys, so typing them counts as a key going down.
      {SDLK_SEMICOLON, 186},            {SDLK_EQUALS, 187},         {SDLK_COMMA, 188},
      {SDLK_MINUS, 189},                {SDLK_PERIOD, 190},         {SDLK_SLASH, 191},
      {SDLK_BACKQUOTE, 192},            {SDLK_LEFTBRACKET, 219},    {SDLK_BACKSLASH, 220},
      {SDLK_RIGHTBRACKET, 221},         {SDLK_QUOTE, 222},
  };
  for (const Pair& p : table)
    if (p.sdl == sdl_key) return p.code;
  // Zero means no code; the overload below then tries the key's place, and Window::key drops the
  // event if that fails too.
  return 0;
}

int key_code_for(int sdl_key, int sdl_scancode) {
  // The symbol wins, so letters follow the user's layout. The physical place counts only when the
  // symbol has no code: on a Russian layout the key in the A position yields a Cyrillic letter,
  // which the table lacks, and still comes out as 'A'.
  if (int code = key_code_for(sdl_key)) return code;
  const int sc = sdl_scancode;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // Scancodes run from 1 to 9 with 0 after them, unlike the characters, so 0 is handled by itself.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  struct Pair {
    int scancode, code;
  };
  static constexpr Pair places[] = {
      {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},       {SDL_SCANCODE_COMMA, 188},
      {SDL_SCANCODE_MINUS, 189},     {SDL_SCANCODE_PERIOD, 190},       {SDL_SCANCODE_SLASH, 191},
      {SDL_SCANCODE_GRAVE, 192},     {SDL_SCANCODE_LEFTBRACKET, 219},  {SDL_SCANCODE_BACKSLASH, 220},
      {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
  };
  for (const Pair& p : places)
    if (p.scancode == sc) return p.code;
  return 0;
}

namespace {

// Audio is kept this far ahead of the speaker (one 60 fps frame's worth, x3).
constexpr int audio_frames_per_frame = mix_rate / 60;

}  // namespace

// Window --------------------------------------------------------------------------

struct Window::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Set once the subsystem has started, so a window that failed halfway shuts down only what it
  // had opened.
  bool video = false, audio = false;
  // Goes from the dependent to what it depends on: the texture belongs to the renderer, the
  // renderer to the window, and the subsystems go last.
  ~Sdl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string* error) {
  // Reads SDL's message before the half-built window is destroyed on return, as the clean-up could
  // replace it.
  auto fail = [&](const char* what) -> std::unique_ptr<Window> {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  // "0" asks for nearest-pixel scaling. SDL reads the hint when a texture is created, so it has to
  // be set before the first present.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Touches arrive as touches only, so a tap is never counted twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  std::unique_ptr<Window> w(new Window());
  w->sdl_ = std::make_unique<Sdl>();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("no display");
  w->sdl_->video = true;
  w->sdl_->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     std::max(1, options.width), std::max(1, options.height),
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->sdl_->window) return fail("cannot open the window");
  Uint32 flags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, flags);
  // Without an accelerated renderer the software one still shows the picture; only when both fail
  // does opening fail.
  if (!w->sdl_->renderer) w->sdl_->renderer = SDL_CreateRenderer(w->sdl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (!w->sdl_->renderer) return fail("cannot draw into the window");
  // The size in output pixels, which on a high-density display is larger than the window size that
  // was asked for.
  SDL_GetRendererOutputSize(w->sdl_->renderer, &w->width_, &w->height_);
  // Makes SDL send the SDL_TEXTINPUT events that pump hands on as typed text.
  SDL_StartTextInput();

  // Sound is optional: without an output device the game runs silent.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    w->sdl_->audio = true;
    SDL_AudioSpec want{}, have{};
    want.freq = mix_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    // No callback is set, so the device plays what feed_audio queues. Allowing no changes makes
    // SDL convert to the hardware's format itself, and the mixer's 16-bit stereo always fits. An
    // id of 0 means no device, which the rest of the class tests for.
    w->audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // SDL opens devices paused, so playback has to be started.
    if (w->audio_ != 0) SDL_PauseAudioDevice(w->audio_, 0);
  }
  return w;
}

Window::~Window() {
  // This body runs before sdl_ is destroyed, so the device closes while the audio subsystem is
  // still up.
  if (audio_ != 0) SDL_CloseAudioDevice(audio_);
}

// Gives each finger a small pointer number for as long as it touches, always the lowest free one.
// If fingers hold slots 0 and 1 and the first lifts, the next touch gets 0 again. Answers -1 when
// all slots are taken, or for an unknown finger when allocate is false.
int Window::finger_slot(int64_t finger, bool allocate) {
  auto it = fingers_.find(finger);
  if (it != fingers_.end()) return it->second;
  if (!allocate) return -1;
  for (int slot = 0; slot < pointer_count; ++slot) {
    bool used = std::any_of(fingers_.begin(), fingers_.end(), [&](const auto& kv) { return kv.second == slot; });
    if (!used) return fingers_[finger] = slot;
  }
  return -1;
}

// Left and right modifiers go in as keys of their own; Input holds the
// shared code (16, 17, 18) while either side is.
void Window::key(Input& input, int sdl_key, int sdl_scancode, bool down) {
  int code = key_code_for(sdl_key, sdl_scancode);
  if (code == 0) return;
  // A code not seen before starts out as not held. The same test also drops the late key-up of a
  // key that release_all has already let go.
  bool was = held_[code];
  if (down == was) return;  // key repeat
  held_[code] = down;
  down ? input.key_down(code) : input.key_up(code);
}

// Losing the focus lets go of everything, so no key stays stuck down.
void Window::release_all(Input& input) {
  for (auto& [code, down] : held_)
    if (down) {
      input.key_up(code);
      down = false;
    }
  input.clear_mouse();
}

// Drains the whole event queue and answers false once a quit was among the events; the events
// after it are still handled.
bool Window::pump(Input& input, int screen_w, int screen_h) {
  bool open = true;
  double sx = width_ > 0 ? static_cast<double>(screen_w) / width_ : 1;
  double sy = height_ > 0 ? static_cast<double>(screen_h) / height_ : 1;
  // Mouse positions come in window points; the output may have more pixels.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(sdl_->window, &ww, &wh);
  // A mouse position takes two steps: points to output pixels here, then pixels to the screen
  // layer by sx and sy. With a window 800 points wide, 1600 pixels of output and a screen layer of
  // 960, x = 400 becomes 400 * 2 * 0.6 = 480, the middle in both. The factors are taken once per
  // call, so a resize met in the loop counts from the next pump.
  double px = ww > 0 ? static_cast<double>(width_) / ww : 1, py = wh > 0 ? static_cast<double>(height_) / wh : 1;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: open = false; break;
      case SDL_KEYDOWN: key(input, e.key.keysym.sym, e.key.keysym.scancode, true); break;
      case SDL_KEYUP: key(input, e.key.keysym.sym, e.key.keysym.scancode, false); break;
      case SDL_TEXTINPUT: input.type_text(e.text.text); break;
      case SDL_MOUSEMOTION: input.pointer_move(0, e.motion.x * px * sx, e.motion.y * py * sy); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        double x = e.button.x * px * sx, y = e.button.y * py * sy;
        if (e.button.button == SDL_BUTTON_LEFT) {
          // The left button acts as pointer 0, the number the first finger also gets.
          down ? input.pointer_down(0, x, y) : input.pointer_up(0, x, y);
        } else if (e.button.button == SDL_BUTTON_RIGHT || e.button.button == SDL_BUTTON_MIDDLE) {
          MouseButton b = e.button.button == SDL_BUTTON_RIGHT ? MouseButton::right : MouseButton::middle;
          down ? input.mouse_button_down(b) : input.mouse_button_up(b);
        }
        break;
      }
      // A flipped wheel reports reversed values, so the sign is turned back.
      case SDL_MOUSEWHEEL: input.wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y); break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a touch going down may claim a slot; moves and lifts of a finger that never got one
        // are ignored.
        int slot = finger_slot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) break;
        // SDL gives finger positions as fractions of the window, from 0 to 1, so neither pixel
        // scale is needed.
        double x = e.tfinger.x * screen_w, y = e.tfinger.y * screen_h;
        if (e.type == SDL_FINGERDOWN) input.pointer_down(slot, x, y);
        else if (e.type == SDL_FINGERMOTION) input.pointer_move(slot, x, y);
        else {
          input.pointer_up(slot, x, y);
          // The slot becomes free only after its pointer has been reported up.
          fingers_.erase(e.tfinger.fingerId);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          focused_ = false;
          release_all(input);
        }
        // Only the stored size changes here; run_shell compares it with its own after the pump and
        // resizes the screen.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SDL_GetRendererOutputSize(sdl_->renderer, &width_, &height_);
        break;
      default: break;
    }
  }
  return open;
}

void Window::present(const Image& frame, Image* capture) {
  if (frame.empty()) return;
  // The texture is kept from frame to frame and made anew only when the frame's size changes.
  if (!sdl_->texture || tex_w_ != frame.width || tex_h_ != frame.height) {
    if (sdl_->texture) SDL_DestroyTexture(sdl_->texture);
    // 0xAABBGGRR words are SDL's ABGR8888.
    sdl_->texture = SDL_CreateTexture(sdl_->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                      frame.width, frame.height);
    // The frame is copied as it is, so alpha values left in it cannot let the black background
    // through.
    SDL_SetTextureBlendMode(sdl_->texture, SDL_BLENDMODE_NONE);
    tex_w_ = frame.width;
    tex_h_ = frame.height;
  }
  // After a failed creation the pointer stays null, so the next frame tries again.
  if (!sdl_->texture) return;
  SDL_UpdateTexture(sdl_->texture, nullptr, frame.pixels.data(), frame.width * 4);
  SDL_SetRenderDrawColor(sdl_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl_->renderer);
  // Without rectangles the frame is stretched over the whole output, whatever its own size.
  SDL_RenderCopy(sdl_->renderer, sdl_->texture, nullptr, nullptr);
  if (capture) {
    *capture = Image(width_, height_);
    // Read before presenting, because the back buffer's contents are undefined afterwards. A
    // failed read leaves an empty image, which run_shell reports.
    if (SDL_RenderReadPixels(sdl_->renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, capture->pixels.data(),
                             width_ * 4) != 0)
      *capture = Image();
  }
  SDL_RenderPresent(sdl_->renderer);
}

// Tops the queue up to its target. False means that there is no device, and the caller must then
// move the mixer on itself; a queue that is already full still answers true.
bool Window::feed_audio(Mixer& mixer) {
  if (audio_ == 0) return false;
  const Uint32 bytes_per_frame = 4;
  // Three 60ths of a second, about 50 ms of sound, at two channels of two bytes per sample frame.
  const Uint32 target = 3 * audio_frames_per_frame * bytes_per_frame;
  Uint32 queued = SDL_GetQueuedAudioSize(audio_);
  if (queued >= target) return true;
  // Only the shortfall is mixed, so the speaker sets the mixer's pace and not the frame rate: with
  // two of the three parts still queued, one more is made.
  size_t frames = (target - queued) / bytes_per_frame;
  std::vector<int16_t> buf(frames * 2);
  mixer.mix(buf.data(), frames);
  SDL_QueueAudio(audio_, buf.data(), static_cast<Uint32>(buf.size() * sizeof(int16_t)));
  return true;
}

// Shell ---------------------------------------------------------------------------

ShellOptions parse_shell_args(int argc, const char* const* argv) {
  ShellOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that needs a value but comes last matches no branch and is skipped, just like an
    // unknown one.
    bool has_next = i + 1 < argc;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--frames" && has_next) {
      // Negative numbers become 0 and text that is no number reads as 0, so this option cannot ask
      // for an endless run.
      o.frames = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--size" && has_next) {
      int w = 0, h = 0;
      // Expects the form 1280x720 with both sides from 1 to 16384. Anything else keeps the default
      // size, though the argument is used up.
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        o.window.width = w;
        o.window.height = h;
      }
    } else if (a == "--screenshot" && has_next) {
      o.screenshot = argv[++i];
    } else if (a == "--window-shot" && has_next) {
      o.window_shot = argv[++i];
    }
  }
  return o;
}

namespace {

void size_screen(Runtime& rt, int display_w, int display_h) {
  rt.platform().display_width = display_w;
  rt.platform().display_height = display_h;
  // The height is fixed and only the width follows the display's shape, so a resize changes how
  // much is seen sideways and not the scale.
  int lw = logical_width_for(display_w, display_h);
  rt.set_surface_size(lw, logical_height);
  rt.set_screen_layer_size(lw, logical_height);
}

// Frame rate as measured over the last second of frames.
struct Pacer {
  uint64_t freq = SDL_GetPerformanceFrequency();
  // The deadline of the coming frame in counter ticks; window_start copies it, so it has to be
  // declared first.
  uint64_t next = SDL_GetPerformanceCounter();
  uint64_t window_start = next;
  int frames = 0;

  void wait(Platform& p, int fps) {
    // Counted from the last deadline and not from now, so the part of a millisecond that SDL_Delay
    // cannot wait does not add up over many frames. The rate must be above zero.
    next += freq / static_cast<uint64_t>(fps);
    uint64_t now = SDL_GetPerformanceCounter();
    if (now < next) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / freq));
    else if (now > next + freq / 4) next = now;  // far behind: do not race to catch up
    ++frames;
    now = SDL_GetPerformanceCounter();
    // The span closes with the first frame past one second, hence the division by its true length:
    // 48 frames in 1.2 seconds give 40.
    if (now - window_start >= freq) {
      p.measured_fps = frames * static_cast<double>(freq) / static_cast<double>(now - window_start);
      frames = 0;
      window_start = now;
    }
  }
};

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (wl && *wl);
}

}  // namespace

int run_shell(Runtime& rt, Renderer& renderer, Mixer* mixer, const ShellOptions& options) {
  std::unique_ptr<Window> window;
  if (!options.headless && has_display()) {
    std::string error;
    window = Window::open(options.window, &error);
    if (!window) std::fprintf(stderr, "No window (%s): running headless.\n", error.c_str());
  }
  // Uses the state the runtime already holds, or adds one. The reference is kept for the whole
  // loop, so game code can see size and focus change.
  WindowState& state = rt.find<WindowState>() ? rt.get<WindowState>() : rt.emplace<WindowState>();
  state.headless = !window;
  state.width = window ? window->width() : options.window.width;
  state.height = window ? window->height() : options.window.height;
  // Done before the loop, so the first frame is already drawn at the right size.
  size_screen(rt, state.width, state.height);

  Pacer pacer;
  Image capture;
  // Only a headless run with a frame count and without realtime goes unpaced, as fast as it can.
  bool pace = window || options.frames < 0 || options.realtime;
  for (int frame = 0; rt.running() && (options.frames < 0 || frame < options.frames); ++frame) {
    if (window) {
      // Closing the window ends the loop at its next test, so the current frame is still stepped
      // and shown.
      if (!window->pump(rt.input(), rt.screen_width(), rt.screen_height())) rt.end_game();
      state.focused = window->focused();
      // Handled before the step, so the frame is drawn at the new size straight away.
      if (window->width() != state.width || window->height() != state.height) {
        state.width = window->width();
        state.height = window->height();
        size_screen(rt, state.width, state.height);
      }
    }
    rt.step_frame();
    int fps = rt.frame_rate();
    // Test mode advances the clock by a nominal frame, 16666 microseconds at 60 fps, however long
    // the frame really took.
    if (rt.platform().mode() == Platform::Mode::test) rt.platform().advance_us(1000000 / fps);
    // Only a run with a frame count has a known last frame, and only that one is captured; if the
    // game ends sooner, the capture stays empty.
    bool last = options.frames >= 0 && frame + 1 == options.frames;
    if (window) window->present(renderer.frame(), last && !options.window_shot.empty() ? &capture : nullptr);
    // With no window or no audio device the mixer still moves on by one frame of sound, so its
    // sounds come to an end as they would when heard.
    if (mixer && !(window && window->feed_audio(*mixer))) mixer->advance(static_cast<size_t>(mix_rate / fps));
    if (pace) pacer.wait(rt.platform(), fps);
  }

  int code = 0;
  std::string error;
  // Saved from the renderer's own frame, so it works without a window. A failure sets the exit
  // code but does not keep the window shot from being tried.
  if (!options.screenshot.empty() && !renderer.save_frame_png(options.screenshot, &error)) {
    std::fprintf(stderr, "screenshot: %s\n", error.c_str());
    code = 1;
  }
  if (!options.window_shot.empty()) {
    if (!window) {
      std::fprintf(stderr, "window shot: no window\n");
      code = 1;
    } else if (capture.empty() || !save_png(capture, options.window_shot, &error)) {
      std::fprintf(stderr, "window shot: %s\n", capture.empty() ? "nothing read back" : error.c_str());
      code = 1;
    }
  }
  return code;
}

}  // namespace eng
