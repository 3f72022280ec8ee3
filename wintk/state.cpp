// The toolkit's state: construction, wle_init, the global constants, the
// per-window maps, the easing table and the fatal error.
//
//   global constants   the 40 names and values every document can use
//   easing table       the "ease" curve sampled at 3,000 points
//   lifecycle          construction, wle_init and what it releases
//   constants and maps wle_set_constant, wle_get_styledata, wle_get_constantdata
#include <cmath>

#include "engine/gfx/gfx.h"
#include "engine/resources/resources.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

// -- Global constants ---------------------------------------------------------------

namespace {

// Colours are engine colour numbers: blue in the top byte.
const std::pair<const char*, eng::Value> global_constant_rows[] = {
    {"@c_fault_color", 255},
    {"@c_good_color", 32768},
    {"@c_hover_color", 10066329},
    {"@c_textbox_color", 16777215},
    {"@c_button1", 5289979},
    {"@c_button2", 4761058},
    {"@c_buttonhover1", 9490940},
    {"@c_buttonhover2", 8568035},
    {"@c_buttondisable", 14540253},
    {"@c_border", 1469862},
    {"@c_background1", 16645629},
    {"@c_background2", 15000804},
    {"@c_selection", 9813463},
    {"@c_text", 1787748},
    {"@c_grey_text", 13421772},
    {"@c_scrollbar", 8947848},
    {"@f_title", font_title},  // placeholders, turned into the fonts at each use
    {"@f_text", font_text},
    {"@f_small", font_small},
    {"@txt_registration", "Registration"},
    {"@txt_username", "Username"},
    {"@txt_guest", "Guest_"},
    {"@txt_password", "Password"},
    {"@txt_repeat_password", "Repeat password"},
    {"@txt_email", "E-mail"},
    {"@txt_register", "Register"},
    {"@txt_cancel", "Cancel"},
    {"@txt_registration_complete", "Registration Complete"},
    {"@txt_you_can_now_login", "You can now login with your username and password!"},
    {"@txt_login", "Login"},
    {"@txt_tos", ""},  // built from the service's web address
    {"@txt_achievements", "Achievements"},
    {"@txt_reached", "reached"},
    {"@txt_not_reached", "not reached"},
    {"@txt_statistics", "Statistics"},
    {"@txt_updating_game", "Updating game..."},
    {"@txt_friends", "Friends"},
    {"@txt_online", "online"},
    {"@txt_offline", "offline"},
    {"@txt_achievement_get", "Achievement get"},
};

std::string terms_sentence(const std::string& web_address) {
  return "By playing online you agree to the terms of use of Corvane Server; read them at " +
         web_address + "/terms";
}

}  // namespace

void Toolkit::build_constants() {
  constant_map_.clear();
  for (const auto& [name, value] : global_constant_rows) constant_map_[name] = value;
  constant_map_["@txt_tos"] = terms_sentence(options_.service_web_address);
}

// -- Easing table ------------------------------------------------------------------------

std::vector<double> build_easing_table() {
  // The cubic Bezier from (0, 0) to (1, 1) with control points (0.25, 0.1)
  // and (0.25, 1.0). x'(t) = 0.75 (1 - t)^2 + 2.25 t^2 never falls below
  // 0.5625, so Newton's method from the previous entry's parameter settles
  // in a few steps.
  auto bez = [](double t, double p1, double p2) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  auto slope = [](double t) { return 0.75 * (1 - t) * (1 - t) + 2.25 * t * t; };
  std::vector<double> table(easing_points);
  double t = 0;
  for (int i = 0; i < easing_points - 1; ++i) {
    double x = (i + 1) / static_cast<double>(easing_points);
    for (int k = 0; k < 20; ++k) {
      double step = (bez(t, 0.25, 0.25) - x) / slope(t);
      t -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    table[i] = bez(t, 0.1, 1.0);
  }
  table[easing_points - 1] = 1;  // the curve's end, exactly
  return table;
}

// -- Lifecycle ----------------------------------------------------------------------------

Toolkit::Toolkit(eng::Runtime& runtime, eng::Renderer& renderer, Options options)
    : runtime_(runtime), renderer_(renderer), options_(std::move(options)) {
  if (!options_.make_font)
    options_.make_font = [](eng::FontStore& fonts, std::string_view family, double size, bool bold) {
      return fonts.add_font(family, size, bold, false, 32, 127);
    };
  // A focus while the keyboard-on-textbox mode is on opens the keyboard.
  on_focus_keyboard = [this] { cvn_show_keyboard(); };
  // The client runs the window upkeep before it sets the toolkit up, so a
  // new toolkit already stands where wle_init puts it.
  wle_init();
}

Toolkit::~Toolkit() { release_all(); }

void Toolkit::release_all() {
  for (Element& e : store_) free_owned(e);
  for (int f : made_fonts_) renderer_.fonts().remove(f);  // not the fonts the program set
  made_fonts_.clear();
  store_.clear();
  winstack_.clear();
  wincounter_ = 0;
  live_ = 0;
  wincache_.clear();
  wincache_counter_ = 0;
  stylemap_.clear();
  constantmap_.clear();
  events_.clear();
  handler_remap_ = nullptr;
}

void Toolkit::wle_init() {
  release_all();
  g_ = Globals{};
  build_constants();
  bezier_ = build_easing_table();
}

void Toolkit::fatal(const std::string& text) const { runtime_.platform().fatal(text); }

// -- Constants and per-window maps ------------------------------------------------------------

void Toolkit::wle_set_constant(const eng::Value& name, const eng::Value& value) {
  std::string key(1, '@');
  key += name.str();
  constant_map_[key] = value;
}

const StyleRegistry* Toolkit::wle_get_styledata(int root) const {
  auto it = stylemap_.find(root);
  return it == stylemap_.end() ? nullptr : &it->second;
}

const Constants* Toolkit::wle_get_constantdata(int root) const {
  auto it = constantmap_.find(root);
  return it == constantmap_.end() ? nullptr : &it->second;
}

FontMaker family_fonts(const eng::ResourceRegistry& registry) {
  return [&registry](eng::FontStore& fonts, std::string_view family, double size, bool bold) {
    const eng::FontInfo* info = registry.font_family(family, bold);
    return info ? fonts.add_font_file(info->source, size) : -1;
  };
}

}  // namespace wintk
