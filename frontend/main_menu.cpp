// The main menu: ONLINE and OFFLINE, and the Updates, Settings, Info and
// Stats panels.
//
//   controls  the eighteen virtual keys, each acting only where its panel
//             is open (ONLINE, OFFLINE and the icons with no panel open)
//   create    the name, the update notes on a new version
//   step      players removed, ONLINE, OFFLINE, Escape, icons, volumes,
//             language, links, the error panel over any other
//   draw      logo, icons, the two large buttons, the open panel
//   gains     the volume steps with their tolerance at the bounds
#include <cmath>
#include <string>

#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

// draw_panel shows this text in the Updates panel, which menu_create opens by itself when the
// saved version differs from the running one.
const char* const update_info =
    "26/7/21##Russian traslation now added!##There will be more traslation to come.##Follow the pages on social "
    "media!##Tell your friends and thanks for playing!";

// Gains -------------------------------------------------------------------------------

// A gain moved by a tenth stays within 0 to 1; the bounds are compared with
// a tolerance, so ten additions of 0.1 (which fall short of 1 by a rounding
// error) still count as the top and an eleventh does nothing.
bool step_gain(double& gain, int direction) {
  // Ten additions from 0 give 0.9999999999999999, which is snapped to 1; ten steps down from 1
  // leave about 1.4e-16, which is snapped to 0. The snap also clamps: 0.95 raised gives 1.05 and
  // is stored as 1. A false result means the gain was left alone, and volume_step then neither
  // applies nor saves it.
  constexpr double tolerance = 1e-6;
  if (direction > 0 && !(gain < 1 - tolerance)) return false;
  if (direction < 0 && !(gain > tolerance)) return false;
  double next = gain + 0.1 * direction;
  if (next < tolerance) next = 0;
  if (next > 1 - tolerance) next = 1;
  gain = next;
  return true;
}

// Rounds rather than truncates: eight additions of 0.1 give 0.7999999999999999, which would be cut
// to 7 but is shown as 8.
int shown_gain(double gain) { return static_cast<int>(std::lround(gain * 10)); }

namespace {

using screens::Control;

// The controls, from half the screen width (c) and its height (h).
Control online_button(double c, double h) { return {c + 23, h - 135, 158, 50, eng::key::enter}; }
// The two large buttons lie on either side of the centre: OFFLINE spans c - 169 to c - 11 and
// ONLINE c + 23 to c + 181.
Control offline_button(double c, double h) { return {c - 169, h - 135, 158, 50, eng::key::space}; }
Control icon(double c, double h, double dx, int key) { return {c + dx, h - 57, 33, 33, key}; }
Control close_icon(double c) { return {c + error_close_dx, error_panel_y, 33, 33, eng::key::escape}; }

struct PanelIcon {
  double dx;
  int key, panel;
};
// The order matters: menu_draw uses each entry's index as its frame in the icon sprite, so a new
// or moved entry needs the sprite's frames to follow.
constexpr PanelIcon panel_icons[] = {{-119, 'Q', menu_updates}, {-66, 'W', menu_settings},
                                     {-16, 'E', menu_info},     {34, 'R', menu_stats}};

struct VolumeKey {
  double dx, y;
  int key;
  bool music;
  int direction;
};
// Music is on the row at 90 and effects on the row at 140. draw_settings repeats these heights and
// the offsets -60 and 40 as its own numbers, so a change here must be made there too.
constexpr VolumeKey volume_keys[] = {{-60, 90, eng::key::subtract, true, -1},
                                     {40, 90, eng::key::add, true, 1},
                                     {-60, 140, 'N', false, -1},
                                     {40, 140, 'M', false, 1}};

struct LanguageKey {
  double dx, y;
  int key;
  const char* language;
};
// The index is also the flag's frame in draw_settings. The language string is what save_language
// receives and what is compared with the current language to tint the chosen flag.
constexpr LanguageKey language_buttons[] = {{-141, 180, 'A', "english"},
                                            {-45, 180, 'B', "spanish"},
                                            {54, 180, 'C', "portuguese"},
                                            {-141, 210, 'D', "russian"}};

struct LinkKey {
  double dx;
  int key, frame;
  std::string MenuSettings::*address;
};
// Each entry names a member of MenuSettings instead of holding an address, so the address is read
// when the link is tapped. The frame is given explicitly because the sprite's order differs from
// the order on screen.
const LinkKey link_buttons[] = {{-85, 'Y', 1, &MenuSettings::social_page},
                                {-25, 'U', 0, &MenuSettings::microblog_page},
                                {35, 'I', 2, &MenuSettings::chat_channel}};

constexpr uint32_t lime = 65280;

MenuFields& fields(eng::Instance& self) { return self.data_as<MenuFields>(); }

// Create ------------------------------------------------------------------------------

void menu_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  MenuFields& f = fields(self);
  // The fields are reset first, so the size must be filled in afterwards. The controls below and
  // the drawing both work from this stored size, which keeps the tap areas under their pictures.
  f = MenuFields{};
  f.vw = s.width;
  f.vh = s.height;
  const double c = f.vw / 2, h = f.vh;
  screens::add_control(rt, online_button(c, h));
  screens::add_control(rt, offline_button(c, h));
  for (const PanelIcon& i : panel_icons) screens::add_control(rt, icon(c, h, i.dx, i.key));
  screens::add_control(rt, close_icon(c));
  for (const VolumeKey& v : volume_keys) screens::add_control(rt, {c + v.dx, v.y, 20, 20, v.key});
  for (const LanguageKey& l : language_buttons) screens::add_control(rt, {c + l.dx, l.y, 87, 27, l.key});
  for (const LinkKey& l : link_buttons) screens::add_control(rt, {c + l.dx, 190, 45, 45, l.key});
  s.username = read_username(s);
  // Saving the version right after opening the panel makes the notes appear once per version: the
  // next create reads back an equal one and leaves the menu without a panel.
  if (read_saved_version(s) != s.version) {
    f.sub_menu = menu_updates;
    save_setting(s, "version", s.version);
  }
}

// Step --------------------------------------------------------------------------------

void play_effects_sample(eng::Runtime& rt, double gain) {
  // play_sound is a hook that may be unset, and then the new level is stored without a sample.
  FrontEnd& fe = frontend(rt);
  if (fe.play_sound) fe.play_sound("snd_chat_notify", 9, gain);
}

// Runs only while the Settings panel is open. The gain is a reference into the state, so step_gain
// changes it in place. At a bound the key is passed over, with no sample and no save.
void volume_step(eng::Runtime& rt) {
  State& s = state(rt);
  eng::Input& in = rt.input();
  for (const VolumeKey& v : volume_keys) {
    if (!in.key_released(v.key)) continue;
    double& gain = v.music ? s.volume : s.sound;
    if (!step_gain(gain, v.direction)) continue;
    if (v.music) {
      // Music is already audible, so the new gain is applied to the soundtrack itself; effects
      // have nothing playing to judge by, hence the sample in the other branch.
      set_soundtrack_gain(s, s.volume);
      save_setting(s, "volume", s.volume);
    } else {
      play_effects_sample(rt, s.sound);
      save_setting(s, "sound", s.sound);
    }
  }
}

void menu_step(eng::Runtime& rt, eng::Instance& self) {
  screens::destroy_players(rt);
  State& s = state(rt);
  MenuFields& f = fields(self);
  eng::Input& in = rt.input();
  // ONLINE and OFFLINE act only with no panel open and leave the step at once, so no later key is
  // handled after the room change. ONLINE passes through the login screen, while OFFLINE goes
  // straight to the team room.
  if (f.sub_menu == menu_none && in.key_released(eng::key::enter)) {
    s.online = 1;
    s.result = result_none;
    s.set_team = 0;
    return screens::goto_room(rt, rm_login);
  }
  if (f.sub_menu == menu_none && in.key_released(eng::key::space)) {
    s.online = 0;
    return screens::goto_room(rt, rm_team);
  }
  // The error text is cleared along with the panel; if it stayed, the last line of this step would
  // open the error panel again at once. Escape comes before the icons, so an icon released in the
  // same frame can open its panel.
  if (in.key_released(eng::key::escape)) {
    f.sub_menu = menu_none;
    s.error = "";
  }
  // The panel test is repeated for each icon, so when two keys are released together the first in
  // the table wins.
  for (const PanelIcon& i : panel_icons)
    if (f.sub_menu == menu_none && in.key_released(i.key)) f.sub_menu = i.panel;
  if (f.sub_menu == menu_settings) {
    volume_step(rt);
    for (const LanguageKey& l : language_buttons)
      if (in.key_released(l.key)) save_language(s, l.language);
  }
  if (f.sub_menu == menu_info) {
    const MenuSettings& links = frontend(rt).menu;
    for (const LinkKey& l : link_buttons)
      if (in.key_released(l.key)) rt.platform().open_url(links.*l.address);
  }
  // Comes last so that an error replaces whatever panel the keys above opened. With menu_error
  // set, ONLINE, OFFLINE and the icons stay blocked until Escape.
  if (!s.error.empty()) f.sub_menu = menu_error;
}

// Draw --------------------------------------------------------------------------------

// The text scales of ONLINE and OFFLINE, by language column.
constexpr double online_scale[] = {1, 0.9, 1, 1};
// Both tables are indexed without a check, so language_column must give 0 to 3, and a further
// language needs an entry in each.
constexpr double offline_scale[] = {1, 0.5, 0.7, 0.8};

// Text is centred across x, while valign decides whether y is its top or its middle. Font,
// alignment and colour stay set on the renderer afterwards.
void draw_text(eng::Runtime& rt, double x, double y, const std::string& text, double scale, eng::VAlign valign) {
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  r->set_font(s.drawing.fnt_Arial);
  r->set_halign(eng::HAlign::centre);
  r->set_valign(valign);
  r->set_colour(eng::c_white);
  r->draw_text_transformed(x, y, text, scale, scale, 0);
}

void draw_large_button(eng::Runtime& rt, const Control& b, int text_row, double scale) {
  State& s = state(rt);
  screens::draw_sprite(rt, screens::sprite(rt, "spr_button_large"), 0, b.x, b.y);
  // The label is centred in the control's rectangle: for OFFLINE that is c - 169 + 79 = c - 90
  // across and h - 135 + 25 = h - 110 down.
  screens::draw_label(rt, b.x + b.w / 2, b.y + b.h / 2, language_text(s, text_row), scale, frontend(rt).fnt_Comic);
}

void draw_settings(eng::Runtime& rt, double c) {
  State& s = state(rt);
  const int speaker = screens::sprite(rt, "spr_sound"), volume = screens::sprite(rt, "spr_volume");
  struct Row {
    double y;
    int speaker_frame;
    double gain;
  };
  for (Row row : {Row{90, 1, s.volume}, Row{140, 0, s.sound}}) {
    screens::draw_sprite(rt, speaker, row.speaker_frame, c - 100, row.y);
    // The 10 added to the row's height puts the number level with the middle of the 20 high volume
    // controls.
    draw_text(rt, c, row.y + 10, std::to_string(shown_gain(row.gain)), 0.75, eng::VAlign::middle);
    screens::draw_sprite(rt, volume, 1, c - 60, row.y);
    screens::draw_sprite(rt, volume, 0, c + 40, row.y);
  }
  const int flags = screens::sprite(rt, "spr_languages");
  for (size_t i = 0; i < std::size(language_buttons); ++i) {
    const LanguageKey& l = language_buttons[i];
    screens::draw_sprite(rt, flags, static_cast<double>(i), c + l.dx, l.y, s.language == l.language ? lime : 0xFFFFFF);
  }
}

void draw_info(eng::Runtime& rt, double c) {
  const MenuSettings& m = frontend(rt).menu;
  draw_text(rt, c, 95, m.credit, 0.5, eng::VAlign::top);
  const int social = screens::sprite(rt, "spr_social");
  for (const LinkKey& l : link_buttons) screens::draw_sprite(rt, social, l.frame, c + l.dx, 190, 0xFFFFFF, 0.2, 0.2);
}

void draw_stats(eng::Runtime& rt, double c) {
  const State& s = state(rt);
  const std::pair<const char*, double> lines[] = {
      {"Games won - ", s.games_won},          {"Games lost - ", s.games_lost},
      {"Games started - ", s.games_started},  {"Crew wins - ", s.wins_as_tamsel},
      {"Impostor wins - ", s.wins_as_rogue},  {"Tasks started - ", s.coops_started},
      {"Tasks completed - ", s.coops_completed}, {"Tasks sabotaged - ", s.coops_sabotaged}};
  // Eight lines, 20 apart, run from 90 down to 230.
  double y = 90;
  for (const auto& [label, value] : lines) {
    draw_text(rt, c, y, label + eng::Value(value).str(), 0.5, eng::VAlign::middle);
    y += 20;
  }
}

void draw_panel(eng::Runtime& rt, const MenuFields& f) {
  State& s = state(rt);
  const double c = f.vw / 2;
  // The error panel is drawn whole by error_draw, so it must leave before the range test, which
  // admits only the four titled panels.
  if (f.sub_menu == menu_error) return error_draw(s, f.vw);
  static const char* const titles[] = {"", "Updates", "Settings", "Info", "Stats"};
  // Guards the index into titles: with no panel open nothing is drawn. The titles match only while
  // the panel constants run from 1 to 4 in the order Updates, Settings, Info, Stats.
  if (f.sub_menu < menu_updates || f.sub_menu > menu_stats) return;
  screens::draw_sprite(rt, s.drawing.spr_sub_menu, 0, c, error_panel_y);
  screens::draw_sprite(rt, s.drawing.spr_menu_icons, 5, c + error_close_dx, error_panel_y);
  draw_text(rt, c, error_panel_y + 18, titles[f.sub_menu], 0.75, eng::VAlign::middle);
  switch (f.sub_menu) {
    case menu_updates: return draw_text(rt, c, 82, update_info, 0.4, eng::VAlign::top);
    case menu_settings: return draw_settings(rt, c);
    case menu_info: return draw_info(rt, c);
    case menu_stats: return draw_stats(rt, c);
  }
}

void menu_draw(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  const MenuFields& f = fields(self);
  const double c = f.vw / 2, h = f.vh;
  screens::draw_sprite(rt, screens::sprite(rt, "spr_logo"), 0, c, 40);
  for (size_t i = 0; i < std::size(panel_icons); ++i)
    screens::draw_sprite(rt, s.drawing.spr_menu_icons, static_cast<double>(i), c + panel_icons[i].dx, h - 57);
  const size_t column = static_cast<size_t>(language_column(s));
  draw_large_button(rt, online_button(c, h), text_row::online, online_scale[column]);
  draw_large_button(rt, offline_button(c, h), text_row::offline, offline_scale[column]);
  // The panel is drawn last so that it lies over the logo and the buttons.
  draw_panel(rt, f);
}

}  // namespace

// Null when no main menu screen is found. The pointer leads into the instance's own data, so it
// must not be kept beyond that instance's life.
MenuFields* main_menu(eng::Runtime& rt) {
  eng::Instance* m = find_screen(rt, kinds::MainMenu);
  return m ? &m->data_as<MenuFields>() : nullptr;
}

void define_main_menu(eng::Runtime& rt) {
  eng::ObjectKind& k = rt.define_kind(kinds::MainMenu, "MainMenu");
  k.on(eng::EventType::create, menu_create).on(eng::EventType::step, menu_step);
  k.on(eng::EventType::draw_screen, menu_draw);
}

}  // namespace game
