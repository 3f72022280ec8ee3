// Text entry: the short-lived Keyboard that types a login name or a chat
// line, with the platform's on-screen keyboard on phones.
//
//   screens      which screen the Keyboard types for, and its rules
//   line breaks  line_break, measured in fnt_Arial
//   events       keyboard_init, keyboard (the step), keyboard_draw, and the
//                destroy event that hides the platform keyboard
//   endings      delete_char, send, destroy, uppercase
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/panel_parts.h"

namespace game {

namespace {

KeyboardFields& fields(eng::Instance& self) { return self.data_as<KeyboardFields>(); }

// The platform keyboard's layout for names and phone numbers, with the
// default return key, no automatic capitals and no suggestions.
constexpr int layout_name_phone = 5;
constexpr int key_m = 77;

enum class Screen { none, login, chat, browser };

Screen screen_of(eng::Runtime& rt) {
  if (find_screen(rt, screen_kinds::LoginScreen)) return Screen::login;
  if (panels::controller(rt)) return Screen::chat;
  if (find_screen(rt, screen_kinds::JoinScreen)) return Screen::browser;
  return Screen::none;
}

std::string placeholder(const State& s) { return language_text(s, text_row::name_placeholder); }

// The screen's rules on the text typed so far, then its global.
std::string apply_rules(eng::Runtime& rt, Screen screen, std::string text) {
  if (screen == Screen::login) {
    text = login_name_rule(text);
    state(rt).username = text;
    return text;
  }
  if (screen == Screen::none) return text;
  text = line_break(rt, text, is_phone(rt.platform()) ? 900 : 650, 2);
  text = eng::utf8_substr(text, 0, chat_line_limit);
  frontend(rt).message = text;
  return text;
}

void update_global(eng::Runtime& rt, Screen screen, const std::string& text) {
  if (screen == Screen::login) state(rt).username = text;
  else if (screen != Screen::none) frontend(rt).message = text;
}

// The last code point goes, and with it a first break left at the end.
void drop_last(std::string& text) {
  if (text.empty()) return;
  text.resize(eng::utf8_prev(text, text.size()));
  const size_t first = text.find('#');
  if (first != std::string::npos && first + 1 == text.size()) text.pop_back();
}

}  // namespace

bool is_phone(const eng::Platform& p) { return p.os == eng::OsType::android || p.os == eng::OsType::ios; }

// Line breaks ------------------------------------------------------------------------------

namespace {

bool breaks_line(char32_t c) { return c == U'#' || c == U'\n'; }

// The widths of the result's lines, kept as characters are appended; a
// break inserted inside a line splits it, which is measured again.
struct Lines {
  const TextMeasure& advance;
  std::vector<double> widths{0};

  double of(char32_t c) const { return c == U'\r' ? 0 : advance(c); }
  void append(char32_t c) {
    if (breaks_line(c)) widths.push_back(0);
    else widths.back() += of(c);
  }
  void measure_all(const std::u32string& text) {
    widths.assign(1, 0);
    for (char32_t c : text) append(c);
  }
  double widest() const { return *std::max_element(widths.begin(), widths.end()); }
};

}  // namespace

std::string line_break(std::string_view text, double width, int limit, const TextMeasure& advance) {
  static const TextMeasure no_width = [](char32_t) { return 0.0; };
  std::u32string result;
  Lines lines{advance ? advance : no_width};
  size_t taken = 0;
  for (char32_t ch : eng::utf8_decode(text)) {
    result.push_back(ch);
    lines.append(ch);
    ++taken;
    if (lines.widest() <= width || taken > result.size()) continue;
    // Each break lands before the taken-th character of the result, so a
    // later break of one call lands one character earlier per break before it.
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(taken - 1), U'#');
    lines.measure_all(result);
  }
  if (limit >= 0 && std::count(result.begin(), result.end(), U'#') == limit && !result.empty()) result.pop_back();
  return eng::utf8_encode(result);
}

TextMeasure arial_measure(eng::Runtime& rt) {
  const State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return {};
  eng::Font* font = &r->fonts().get(s.drawing.fnt_Arial);
  return [font](char32_t c) { return font->glyph(c).advance; };
}

std::string line_break(eng::Runtime& rt, std::string_view text, double width, int limit) {
  return line_break(text, width, limit, arial_measure(rt));
}

// Events -------------------------------------------------------------------------------------

void keyboard_init(eng::Runtime& rt, eng::Instance& self) {
  if (is_phone(rt.platform())) rt.platform().keyboard.show(layout_name_phone);
  fields(self) = KeyboardFields{};
}

void keyboard(eng::Runtime& rt, eng::Instance& self) {
  eng::Input& in = rt.input();
  eng::Platform& platform = rt.platform();
  const bool phone = is_phone(platform);
  if (!phone && in.mouse_pressed(eng::MouseButton::left)) return destroy(rt, self);
  if (phone) {
    if (in.key_released(eng::key::backspace)) delete_char(rt, self);
    if (in.key_released(key_m) || in.key_released(eng::key::control)) return destroy(rt, self);
  } else if (in.key_pressed(eng::key::backspace)) {
    // Every desktop system deletes on the press.
    delete_char(rt, self);
  }
  if (in.key_released(eng::key::enter)) {
    platform.keyboard.hide();
    return send(rt, self);
  }
  // Text typed without a key counts as a key; every character of the frame
  // goes through the rules, one by one.
  if (!in.any_key_pressed() && in.frame_text.empty()) return;
  const Screen screen = screen_of(rt);
  std::string& text = fields(self).text;
  for (char32_t ch : eng::utf8_decode(in.frame_text)) {
    const std::string typed = eng::utf8_encode(ch);
    text = apply_rules(rt, screen, (phone ? platform.keyboard.text : text) + typed);
    if (phone) platform.keyboard.text = text;
  }
  in.last_char.clear();
}

void keyboard_draw(eng::Runtime& rt, eng::Instance&) {
  eng::Platform& platform = rt.platform();
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r || !is_phone(platform) || !platform.keyboard.visible) return;
  const double top = s.height - platform.keyboard.height;
  r->set_colour(eng::c_white);
  r->draw_rectangle(0, top + 40, s.width, top + 100, false);
  panels::text(*r, s, 22, top + 50, platform.keyboard.text, 0.5, eng::c_black);
}

namespace {

// However typing ends, also when another object destroys the Keyboard,
// the platform keyboard goes and its buffer is emptied.
void keyboard_gone(eng::Runtime& rt, eng::Instance&) {
  eng::VirtualKeyboard& kb = rt.platform().keyboard;
  kb.text.clear();
  if (kb.visible) kb.hide();
}

}  // namespace

void define_keyboard(eng::Runtime& rt) {
  eng::ObjectKind* k = rt.kind_mut(kinds::Keyboard);
  if (!k) k = &rt.define_kind(kinds::Keyboard, "Keyboard");
  k->on(eng::EventType::create, keyboard_init)
      .on(eng::EventType::step, keyboard)
      .on(eng::EventType::draw_screen, keyboard_draw)
      .on(eng::EventType::destroy, keyboard_gone);
}

// Endings ------------------------------------------------------------------------------------

void delete_char(eng::Runtime& rt, eng::Instance& self) {
  rt.input().clear_key(eng::key::backspace);
  std::string& text = fields(self).text;
  drop_last(text);
  if (is_phone(rt.platform())) drop_last(rt.platform().keyboard.text);
  update_global(rt, screen_of(rt), text);
}

void send(eng::Runtime& rt, eng::Instance& self) {
  rt.platform().keyboard.text.clear();
  State& s = state(rt);
  const std::string& text = fields(self).text;
  const Screen screen = screen_of(rt);
  if (screen == Screen::login) {
    if (text.empty()) s.username = placeholder(s);
    save_setting(s, "username", text.empty() ? s.username : text);
  } else if (screen != Screen::none && !text.empty()) {
    send_chat_line(rt, text);
    frontend(rt).message = "";
  }
  destroy(rt, self);
}

void destroy(eng::Runtime& rt, eng::Instance& self) {
  rt.platform().keyboard.text.clear();
  State& s = state(rt);
  KeyboardFields& f = fields(self);
  const Screen screen = screen_of(rt);
  if (screen == Screen::login) {
    if (f.text.empty()) s.username = placeholder(s);
    save_setting(s, "username", s.username);
  } else if (screen != Screen::none && !f.text.empty()) {
    f.text.clear();
    frontend(rt).message = "";
  }
  rt.destroy(self);
}

void uppercase(eng::Instance& self) {
  KeyboardFields& f = fields(self);
  f.caps = f.caps ? 0 : 1;
  f.wind = f.caps;
}

}  // namespace game
