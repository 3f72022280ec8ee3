// The customise menu of the lobby's Customise terminal: four tabs over one
// backing, drawn and operated in the Controller's screen-layer draw.
//
//   menu       handle_customise: the close and tab buttons before the
//              drawing, the backing, the tab, the labels
//   grids      the Perk and Hat tabs' scroll area and cells
//   perks      handle_perks: one perk in use at most, saved
//   hats       handle_hats: the hat, saved, and its preview
//   game       handle_settings and draw_settings: the host's steppers
#include <string>

#include "frontend/frontend.h"
#include "frontend/panel_parts.h"

namespace game {

namespace {

using panels::Rect;
using world::ControllerFields;

enum class Tab { colour, perk, hat, game };

struct TabButton {
  Tab tab;
  double x1, x2;  // from the centre
  int label_row;
  double label_x;  // from the centre
};
constexpr TabButton tab_buttons[] = {{Tab::colour, -150, -80, 80, -115},
                                     {Tab::perk, -75, -3, 81, -39},
                                     {Tab::hat, 1, 73, 82, 37},
                                     {Tab::game, 77, 149, 83, 113}};
constexpr double tab_top = 50, tab_bottom = 76, label_y = 64;
constexpr double perk_text_width = 210;  // unscaled: the preview card's width at scale 0.5

void show_tab(ControllerFields& c, Tab t) {
  c.enable_colours_menu = t == Tab::colour;
  c.enable_perks_menu = t == Tab::perk;
  c.enable_hats_menu = t == Tab::hat;
  c.enable_game_menu = t == Tab::game;
  if (t == Tab::perk || t == Tab::hat) {
    c.store_ypos = c.store_ytop;
    c.item_selected = 0;
  }
}

// Two labels are long in some languages and are drawn smaller there.
double label_scale(const State& s, Tab t) {
  if (t == Tab::perk && s.language == "russian") return 0.4;
  if (t == Tab::hat && (s.language == "spanish" || s.language == "portuguese")) return 0.4;
  return 0.5;
}

// The buttons, before anything is drawn; false once the menu is closed.
bool take_buttons(ControllerFields& c, const panels::Pointer& p) {
  const double centre = c.vw / 2;
  if (panels::released_in(p, {centre + 165, 43, centre + 198, 76})) {
    c.enable_customise_menu = 0;
    c.enable_button_1 = c.enable_button_2 = c.enable_joystick = 1;
    return false;
  }
  for (const TabButton& b : tab_buttons)
    if (panels::released_in(p, {centre + b.x1, tab_top, centre + b.x2, tab_bottom})) show_tab(c, b.tab);
  return true;
}

}  // namespace

std::string customise_tab(eng::Instance& controller) {
  const ControllerFields& c = panels::fields(controller);
  if (!c.enable_customise_menu) return "";
  if (c.enable_colours_menu) return "colour";
  if (c.enable_perks_menu) return "perk";
  if (c.enable_hats_menu) return "hat";
  if (c.enable_game_menu) return "game";
  return "";
}

// Menu ----------------------------------------------------------------------------------------

void handle_customise(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  if (!take_buttons(c, p)) return;
  const double centre = c.vw / 2;
  eng::Renderer* r = s.drawing.renderer;
  if (r) {
    panels::draw(*r, rt, panels::sprite(rt, "spr_menu_icons"), 5, centre + 165, 43);
    panels::draw(*r, rt, panels::sprite(rt, "spr_store_menu"), c.enable_game_menu ? 2 : 1, centre, 43);
  }
  if (c.enable_colours_menu) handle_colours(rt, controller);
  else if (c.enable_perks_menu || c.enable_hats_menu) handle_player(rt, controller);
  else if (c.enable_game_menu) handle_settings(rt, controller);
  if (!r) return;
  for (const TabButton& b : tab_buttons)
    panels::outlined(*r, s, centre + b.label_x, label_y, language_text(s, b.label_row), label_scale(s, b.tab),
                     eng::c_white, 4, eng::HAlign::centre, eng::VAlign::middle);
}

// Grids ---------------------------------------------------------------------------------------

namespace {

// A cell of the Perk or Hat grid: its top-left corner and its tap.
struct Cell {
  double x, y;
  bool tapped;
};

Cell cell(const ControllerFields& c, const panels::Pointer& p, int i) {
  const double x = c.store_xpos + (i % 4) * c.store_xmargin, y = c.store_ypos + (i / 4) * c.store_ymargin;
  return {x, y, c.mouse_pressed == 1 && panels::released_in(p, {x, y, x + 34, y + 34})};
}

}  // namespace

void handle_player(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const double centre = c.vw / 2;
  // The grids never scroll: a drag only cancels the pending tap.
  panels::drag_scroll(panels::pointer(rt), {centre + 15, 81, centre + 155, 250}, c.store_ypos, c.store_ypre,
                      c.mouse_pressed);
  c.store_ypos = c.store_ytop;
  eng::Renderer* r = s.drawing.renderer;
  const bool drawing = r && panels::begin_surface(*r, c.store_menu, c.vw, c.vh) >= 0;
  if (c.enable_perks_menu) handle_perks(rt, controller);
  else handle_hats(rt, controller);
  if (!drawing) return;
  r->surface_reset_target();
  panels::show_band(*r, c.store_menu, centre - 200, centre + 200, c.store_y1, c.vh - c.store_y2);
  // What the tab shows beside its grid.
  if (c.enable_perks_menu && c.item_selected != 0) {
    const int row = s.perks_list.find(perks_col::item, eng::Value(c.item_selected));
    // Wrapped at blanks to the preview card, which a description is wider than.
    if (row >= 0) {
      r->set_font(s.drawing.fnt_Arial);
      r->set_halign(eng::HAlign::centre);
      r->set_valign(eng::VAlign::top);
      r->set_colour(eng::c_black);
      r->draw_text_ext_transformed(centre - 67, 85, s.perks_list.get(perks_col::text, row).str(), -1,
                                   perk_text_width, 0.5, 0.5, 0);
      r->set_colour(eng::c_white);
    }
  }
  if (c.enable_hats_menu) {
    panels::draw(*r, rt, panels::sprite(rt, "spr_grey_large"), 0, centre - 67, 167);
    if (c.item_selected > 0) panels::draw(*r, rt, c.item_selected, 0, centre - 67, 135);
  }
}

// Perks ---------------------------------------------------------------------------------------

// One tap is one choice: the perk in use goes out of use; any other perk
// comes into use in its place.
void handle_perks(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  eng::Renderer* r = s.drawing.renderer;
  const int icon = panels::sprite(rt, "spr_store_icon");
  eng::Grid& perks = s.perks_list;
  for (int i = 0; i < perks.height(); ++i) {
    const Cell at = cell(c, p, i);
    const int item = static_cast<int>(perks.num(perks_col::item, i));
    if (at.tapped) {
      c.mouse_pressed = 0;
      c.item_selected = item;
      const bool in_use = perks.num(perks_col::use, i) == 1;
      for (int k = 0; k < perks.height(); ++k) perks.set(perks_col::use, k, 0);
      if (!in_use) perks.set(perks_col::use, i, 1);
      else c.item_selected = 0;
      s.perk = in_use ? 0 : item;
      save_setting(s, "perk", s.perk);
    }
    if (!r) continue;
    panels::draw(*r, rt, icon, 0, at.x, at.y);
    panels::draw(*r, rt, item, 0, at.x + 17, at.y + 17);
    if (perks.num(perks_col::use, i) == 1) panels::draw(*r, rt, icon, 1, at.x, at.y);
  }
}

// Hats ----------------------------------------------------------------------------------------

void handle_hats(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  eng::Renderer* r = s.drawing.renderer;
  const int icon = panels::sprite(rt, "spr_store_icon");
  for (int i = 0; i < s.hats_list.height(); ++i) {
    const Cell at = cell(c, p, i);
    const int item = static_cast<int>(s.hats_list.num(hats_col::item, i));
    if (at.tapped) {
      c.mouse_pressed = 0;
      c.item_selected = item;
      s.hat = item;
      save_setting(s, "hat", s.hat);
    }
    if (!r) continue;
    if (item >= 0) panels::draw(*r, rt, item, 0, at.x + 17, at.y + 27, 0.5, 0.5);
    if (item == s.hat) panels::draw(*r, rt, icon, 1, at.x, at.y);
    panels::draw(*r, rt, icon, 0, at.x, at.y);
  }
}

// Game ----------------------------------------------------------------------------------------

void handle_settings(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const double centre = c.vw / 2;
  panels::drag_scroll(panels::pointer(rt), {centre - 146, 82, centre + 146, 246}, c.settings_ypos, c.settings_ypre,
                      c.mouse_pressed);
  const int n = s.settings.height();
  if (n * c.settings_ymargin < 150) c.settings_ypos = c.settings_ytop;
  else c.settings_ypos = std::clamp(c.settings_ypos, c.settings_ytop - (n - 1) * c.settings_ymargin + 80, c.settings_ytop);
  eng::Renderer* r = s.drawing.renderer;
  const bool drawing = r && panels::begin_surface(*r, c.settings_menu, c.vw, c.vh) >= 0;
  draw_settings(rt, controller);
  if (!drawing) return;
  r->surface_reset_target();
  panels::show_band(*r, c.settings_menu, centre - 200, centre + 200, c.settings_y1, c.vh - c.settings_y2);
}

namespace {

void send_step(eng::Runtime& rt, const State& s, int row, int step) {
  if (ClientRoutines* client = find_client_routines(rt))
    client->cvn_p2p_send(p2p_setting, p2p_target_session, {s.settings.get(settings_col::name, row), eng::Value(step)});
}

}  // namespace

// The host only asks: every client, the host too, steps the setting when
// the message comes back.
void draw_settings(eng::Runtime& rt, eng::Instance& controller) {
  State& s = state(rt);
  ControllerFields& c = panels::fields(controller);
  const panels::Pointer p = panels::pointer(rt);
  const double centre = c.vw / 2;
  eng::Renderer* r = s.drawing.renderer;
  const int bar = panels::sprite(rt, "spr_settings_bar");
  for (int i = 0; i < s.settings.height(); ++i) {
    const double y = c.settings_ypos + (i + 1) * c.settings_ymargin;
    const bool toggle = s.settings.num(settings_col::type, i) == 1;
    if (s.host == 1 && c.mouse_pressed == 1) {
      if (!toggle && panels::released_in(p, {centre + 50, y + 2, centre + 70, y + 19})) send_step(rt, s, i, -1);
      if (panels::released_in(p, {centre + 114, y + 2, centre + 134, y + 19})) send_step(rt, s, i, +1);
    }
    if (!r) continue;
    const int frame = toggle ? (s.settings.num(settings_col::setting, i) == 1 ? 1 : 2) : (s.host == 1 ? 0 : 3);
    panels::draw(*r, rt, bar, frame, centre, y);
    panels::outlined(*r, s, centre - 140, y + 1, language_text(s, text_row::recommended + i), 0.5, eng::c_white, 4);
    if (!toggle)
      panels::outlined(*r, s, centre + 94, y, s.settings.get(settings_col::setting, i).str(), 0.5, eng::c_white, 4,
                       eng::HAlign::centre);
  }
}

}  // namespace game
