// Consoles and their co-operative tasks: the panel's fields, the partner,
// the two halves with their timeline, the outcome of a half, the handler of
// p2p_console, the three screens, the console in the room and the task
// radar.
//
//   fields      console_fields, task_init and the panel's message
//   partner     the nearest other console of the four kinds
//   panel       the shared timeline of both halves, its close
//   halves      begin_coop, finish_coop, the lost panel, console_step
//   timers      the typewriter, the end of the finished display
//   handler     use_console
//   screens     console_gui: upload, download and virus screens
//   room        console_draw
//   radar       task_radar_arrows, task_radar
//   set-up      install_consoles
#include <cmath>

#include "engine/base/text.h"
#include "round/map_object_parts.h"

namespace world {

namespace {

namespace col = game::players_col;

}  // namespace

// Fields ----------------------------------------------------------------------------------------

ConsoleFields& console_fields(eng::Instance& console) { return console.data_as<ConsoleFields>(); }

namespace {

// "ID: " and the own name, four spaces, "C: " and the own colour word.
std::string panel_message(eng::Runtime& rt) {
  const game::State& s = game::state(rt);
  std::string word = objects::name_of_sprite(rt, static_cast<int>(s.colour));
  if (word.starts_with("spr_")) word.erase(0, 4);
  if (word.ends_with("_head")) word.erase(word.size() - 5);
  return "ID: " + s.username + "    C: " + word;
}

}  // namespace

void task_init(eng::Runtime& rt, eng::Instance& console) {
  const game::State& s = game::state(rt);
  ConsoleFields& f = console_fields(console);
  f = ConsoleFields{};
  f.gui_x_width = s.width;
  f.gui_y_height = s.height;
  f.gui_x_position = s.width / 2.0;
  f.gui_y_position = s.height;
  f.image_xstart = f.gui_x_position - 104;
  f.image_xposition = f.image_xstart;
  f.time_til_complete = console_half_frames;
  f.message_text = panel_message(rt);
  set_use_state(console, use_free);
  if (!console.has_var("nearest_console")) console.set_var("nearest_console", static_cast<double>(eng::no_instance));
  apply_depth_rule(rt, console);
}

// Partner ----------------------------------------------------------------------------------------

// From the furthest other console, every strictly nearer one, kind by kind
// and each kind in instance order: ties keep the first found. A lone
// console has none.
eng::InstanceId nearest_console_of(eng::Runtime& rt, const eng::Instance& self) {
  std::vector<eng::Instance*>& list = objects::scratch(rt, 2);
  eng::Instance* best = nullptr;
  double best_d = -1;
  for (int k : console_kinds) {
    rt.instances(k, list);
    for (eng::Instance* c : list) {
      const double d = eng::point_distance(self.x, self.y, c->x, c->y);
      if (c != &self && d > best_d) best = c, best_d = d;
    }
  }
  for (int k : console_kinds) {
    rt.instances(k, list);
    for (eng::Instance* c : list) {
      const double d = eng::point_distance(self.x, self.y, c->x, c->y);
      if (c != &self && d < best_d) best = c, best_d = d;
    }
  }
  return best ? best->id : eng::no_instance;
}

namespace {

double partner_state(eng::Runtime& rt, const eng::Instance& console) {
  eng::Instance* p = console_partner(rt, console);
  return p ? use_state(*p) : use_free;
}

// Panel ----------------------------------------------------------------------------------------------

void send_console(eng::Runtime& rt, const eng::Instance* console) {
  if (console) objects::send_p2p(rt, game::p2p_console, game::p2p_target_session, {static_cast<double>(console->id)});
}

// The panel's fields back at rest, the controls back on.
void panel_rest(eng::Runtime& rt, eng::Instance& console) {
  ConsoleFields& f = console_fields(console);
  objects::controls(rt, 1);
  f.image_xposition = f.image_xstart;
  f.image_scale = 0;
  f.screen_active = 0;
  f.message_write.clear();
  f.gui_y_position = f.gui_y_height;
  f.percent_completed = 0;
  f.engaged = false;
  // The finished display's timer goes too: left running it would close a
  // panel opened on this console before it ran out.
  console.timers[0] = console.timers[1] = -1;
}

bool finished(const ConsoleFields& f) { return f.percent_completed == f.time_til_complete; }

// The outcome of the first half.
void close_first(eng::Runtime& rt, eng::Instance& console) {
  game::State& s = game::state(rt);
  const bool done = finished(console_fields(console));
  eng::Instance* partner = console_partner(rt, console);
  panel_rest(rt, console);
  if (!s.online) {
    // Offline nothing is sent or counted; a finished pair stays locked.
    if (done) {
      set_use_state(console, use_done);
    } else {
      set_use_state(console, use_free);
      if (partner) set_use_state(*partner, use_free);
    }
    return;
  }
  if (!done) {
    send_console(rt, &console);
    set_use_state(console, use_cancelled);
    return;
  }
  send_console(rt, partner);
  set_use_state(console, use_done);
  if (s.team == game::team_crew) game::save_coop_started(s);
  else game::save_coop_sabotaged(s);
}

// The outcome of the second half: a crew downloader learns the uploader.
void close_second(eng::Runtime& rt, eng::Instance& console) {
  game::State& s = game::state(rt);
  const bool done = finished(console_fields(console));
  eng::Instance* partner = console_partner(rt, console);
  panel_rest(rt, console);
  if (!done) {
    send_console(rt, &console);
    set_use_state(console, use_cancelled);
    return;
  }
  if (s.team == game::team_crew) {
    game::ClientRoutines* cl = game::find_client_routines(rt);
    const auto holder = static_cast<int64_t>(partner ? use_state(*partner) : 0);
    if (cl && holder > 1 && cl->cvn_other_get_real(holder, "global.team") == game::team_crew) {
      const int row = s.players.find(col::name, eng::Value(cl->cvn_other_get_string(holder, "name")));
      if (row >= 0 && s.players.width() > col::ally) s.players.set(col::ally, row, 1);
    }
    game::save_coop_completed(s);
  } else {
    game::save_coop_sabotaged(s);
  }
  send_console(rt, partner);
  set_use_state(console, use_done);
}

// Whether a release may cancel or end the panel this frame.
bool tapped(eng::Runtime& rt, const ConsoleFields& f) {
  const eng::Input& in = rt.input();
  return in.mouse_released(eng::MouseButton::left) && !in.any_key_held() && rt.frame_count() != f.engaged_frame;
}

// One frame of either half; `uploader_holds` is false once a download's
// partner is no longer held.
void run_panel(eng::Runtime& rt, eng::Instance& console, bool uploader_holds,
               void (*close)(eng::Runtime&, eng::Instance&)) {
  ConsoleFields& f = console_fields(console);
  if (!f.engaged) {
    f.engaged = true;
    f.engaged_frame = rt.frame_count();
  }
  objects::controls(rt, 0);
  if (tapped(rt, f)) f.screen_active = -1;
  if (f.screen_active == 0) {
    if (f.gui_y_position > panel_top) {
      f.gui_y_position -= panel_slide;
    } else if (!uploader_holds) {
      f.screen_active = -1;
    } else if (f.image_scale < 1) {
      // Kept in tenths, so ten steps make exactly 1.
      f.image_scale = std::round((f.image_scale + 0.1) * 10) / 10;
      console.timers[0] = 10;
    } else if (f.percent_completed < f.time_til_complete) {
      f.percent_completed += 1;
    } else {
      f.screen_active = 1;
      console.timers[1] = 60;
    }
  }
  if (f.screen_active != -1) return;
  if (f.gui_y_position < f.gui_y_height) f.gui_y_position += panel_slide;
  else close(rt, console);
}

}  // namespace

// Halves ------------------------------------------------------------------------------------------------

void begin_coop(eng::Runtime& rt, eng::Instance& console) {
  if (held_by_own(rt, console)) run_panel(rt, console, true, close_first);
}

// Only online: offline no console ever carries a second half.
void finish_coop(eng::Runtime& rt, eng::Instance& console) {
  if (!game::state(rt).online || !held_by_own(rt, console)) return;
  run_panel(rt, console, partner_state(rt, console) > 0, close_second);
}

void console_step(eng::Runtime& rt, eng::Instance& console) {
  console.depth = 60 - console.y;
  console.set_var("nearest_console", static_cast<double>(nearest_console_of(rt, console)));
  ConsoleFields& f = console_fields(console);
  // A panel whose console was taken from the own player by another's
  // message (crossing requests, the uploader's death) closes silently and
  // gives the controls back.
  if (f.engaged && !held_by_own(rt, console)) panel_rest(rt, console);
  if (f.coop_task == 0) begin_coop(rt, console);
  else finish_coop(rt, console);
}

// Timers ---------------------------------------------------------------------------------------------------

namespace {

void typewriter(eng::Runtime&, eng::Instance& console) {
  ConsoleFields& f = console_fields(console);
  const size_t have = eng::utf8_length(f.message_write);
  if (have >= eng::utf8_length(f.message_text)) return;
  f.message_write += eng::utf8_substr(f.message_text, have, 1);
  console.timers[0] = 7;
}

void finished_display_over(eng::Runtime&, eng::Instance& console) { console_fields(console).screen_active = -1; }

}  // namespace

// Handler -----------------------------------------------------------------------------------------------------

void use_console(eng::Runtime& rt, int64_t sender, int64_t id) {
  eng::Instance* c = objects::named_object(rt, id, {kinds::Console, kinds::Console2, kinds::Console3, kinds::Console4});
  if (!c) return objects::dropped(rt, "p2p_console", sender, id, "no such console");
  if (const std::string why = objects::user_refused(rt, sender, false); !why.empty())
    return objects::dropped(rt, "p2p_console", sender, id, why);
  eng::Instance* p = console_partner(rt, *c);
  const double cs = use_state(*c), ps = p ? use_state(*p) : use_free;
  const auto held = static_cast<double>(sender);
  if (cs == held || cs == use_cancelled) {
    if (p && ps == use_reserved) set_use_state(*p, use_free);
    set_use_state(*c, use_free);
  } else if (p && ps == use_free && cs == use_free) {
    set_use_state(*p, use_reserved);
    set_use_state(*c, held);
    console_fields(*c).coop_task = 0;
  } else if (cs == use_reserved) {
    set_use_state(*c, use_free);
  } else if (p && ps != use_free && cs == use_free) {
    set_use_state(*c, held);
    console_fields(*c).coop_task = 1;
  } else if (p && ps != use_free && cs != use_free) {
    if (cs == use_done) {
      game::State& s = game::state(rt);
      game::ClientRoutines* cl = game::find_client_routines(rt);
      const auto downloader = static_cast<int64_t>(ps);
      if (cl && cl->cvn_other_get_real(downloader, "global.team") == game::team_crew) {
        const int row = s.players.find(col::name, eng::Value(cl->cvn_other_get_string(downloader, "name")));
        if (row >= 0 && s.players.width() > col::coop_credit) s.players.set(col::coop_credit, row, 1);
      }
    }
    set_use_state(*p, use_free);
    set_use_state(*c, use_free);
  }
}

// Screens ---------------------------------------------------------------------------------------------------------

namespace {

enum class Screen { none, upload, download, virus };

Screen screen_of(eng::Runtime& rt, eng::Instance& console) {
  const game::State& s = game::state(rt);
  if (!held_by_own(rt, console)) return Screen::none;
  if (s.team == game::team_imposter) return Screen::virus;
  if (s.team != game::team_crew) return Screen::none;
  return console_fields(console).coop_task == 0 ? Screen::upload : Screen::download;
}

// The walking figure moves on whether or not anything is drawn.
void walk_figure(eng::Runtime& rt, ConsoleFields& f, Screen screen, const eng::Instance* own) {
  const eng::SpriteFacts* facts = own ? rt.sprite_facts(own->sprite) : nullptr;
  const int last = facts ? facts->frames - 1 : 0;
  f.image_frame += screen == Screen::virus ? 0.25 : game::sync_speed(rt.platform(), 0.25);
  if (f.image_frame > last) f.image_frame = 1;
  f.image_xposition += 2;
  if (f.image_xposition > f.gui_x_position + 108) f.image_xposition = f.image_xstart;
}

}  // namespace

std::string download_face(eng::Runtime& rt, eng::Instance& console) {
  const bool done = finished(console_fields(console));
  eng::Instance* p = console_partner(rt, console);
  const double holder = p ? use_state(*p) : 0;
  if (!done || !(holder > 1)) return "spr_task_unknown";
  for (eng::Instance* o : rt.instances(kinds::OtherPlayer)) {
    const eng::Value id = o->var("player_id");
    if (!id.is_number() || id.num() != holder) continue;
    game::ClientRoutines* cl = game::find_client_routines(rt);
    if (cl && cl->cvn_other_get_real(static_cast<int64_t>(holder), "global.team") == game::team_imposter)
      return "spr_task_imposter";
    const int head = sprite_sibling(rt, o->sprite, "walk", "head");
    return head >= 0 ? objects::name_of_sprite(rt, head) : "spr_task_unknown";
  }
  return "spr_task_unknown";
}

namespace {

void text_at(objects::Pen& p, double x, double y, std::string_view t, int font) {
  p.r.set_font(font);
  p.r.set_halign(eng::HAlign::left);
  p.r.set_valign(eng::VAlign::top);
  p.r.set_colour(eng::c_white);
  p.r.draw_text_transformed(x, y, t, 0.5, 0.5, 0);
}

void draw_screen(eng::Runtime& rt, eng::Instance& console, Screen screen) {
  ConsoleFields& f = console_fields(console);
  std::optional<objects::Pen> p = objects::pen(rt);
  eng::Instance* own = rt.first(kinds::Player);
  const bool done = finished(f);
  if (!done) walk_figure(rt, f, screen, own);
  if (!p) return;
  const double gx = f.gui_x_position, gy = f.gui_y_position;
  const bool download = screen == Screen::download;
  const double folder_x = download ? gx - 100 : gx + 100, end_x = download ? gx + 100 : gx - 100;
  const std::string_view word = download ? "Download" : "Upload";
  objects::draw_named(rt, "spr_screen", 0, gx, gy);
  objects::draw_named(rt, "spr_folder_icon", 1, folder_x, gy + 117);
  const int font = game::state(rt).drawing.fnt_Arial;
  if (!done) {
    if (own)
      if (const eng::Sprite* s = p->sprites.find(own->sprite))
        p->r.draw_sprite_ext(*s, f.image_frame, f.image_xposition, gy + 117, 1, 1, 0, eng::c_white, 1);
    const int percent = static_cast<int>(std::round(100 * f.percent_completed / f.time_til_complete));
    text_at(*p, gx - 127, gy + 180, std::string(word) + " complete in: " + std::to_string(percent) + "%", font);
  } else {
    text_at(*p, gx - 127, gy + 180, std::string(word) + " completed 100%", font);
  }
  objects::draw_named(rt, "spr_folder_icon", 0, folder_x, gy + 117);
  if (screen == Screen::upload && own) {
    const int head = sprite_sibling(rt, own->sprite, "walk", "head");
    if (const eng::Sprite* s = head >= 0 ? p->sprites.find(head) : nullptr)
      p->r.draw_sprite_ext(*s, 0, end_x, gy + 117, -1, 1, 0, eng::c_white, 1);
  } else if (screen == Screen::virus) {
    objects::draw_named(rt, "spr_virus", 0, end_x, gy + 117, -1);
  } else if (download) {
    objects::draw_named(rt, download_face(rt, console), 0, end_x, gy + 117);
  }
  const double fill = f.percent_completed / f.time_til_complete;
  objects::draw_named(rt, "spr_upload_bar", 2, gx - 127, gy + 167, 1, f.image_scale);
  objects::draw_named(rt, "spr_upload_bar", 1, gx - 127, gy + 167, fill, f.image_scale);
  objects::draw_named(rt, "spr_upload_bar", 0, gx - 127, gy + 167, 1, f.image_scale);
  text_at(*p, gx - 127, gy + 40, f.message_write, font);
}

}  // namespace

void console_gui(eng::Runtime& rt, eng::Instance& console) {
  const Screen screen = screen_of(rt, console);
  if (screen != Screen::none) draw_screen(rt, console, screen);
}

// Room ---------------------------------------------------------------------------------------------------------------

void console_draw(eng::Runtime& rt, eng::Instance& console) {
  if (game::state(rt).mode != game::mode_infected) {
    // The outline of a console that is neither the use target nor free is
    // all bits set, which draws as white.
    eng::Colour colour = 16777215;
    if (!objects::is_nearest_object(rt, console) && use_state(console) == use_free) colour = 65535;
    objects::draw_outlined(rt, console, colour);
  }
  rt.draw_self(console);
}

// Radar -----------------------------------------------------------------------------------------------------------------

std::vector<RadarArrow> task_radar_arrows(eng::Runtime& rt) {
  std::vector<RadarArrow> out;
  const eng::View& v = rt.view(0);
  const double cx = v.x + v.width / 2.0, cy = v.y + v.height / 2.0;
  const auto own = static_cast<double>(objects::own_id(rt));
  for (int k : console_kinds)
    for (eng::Instance* c : rt.instances(k)) {
      const double ps = partner_state(rt, *c);
      if (use_state(*c) != use_free || !(ps > 1) || ps == own) continue;
      double dx = c->x - cx, dy = c->y - cy;
      const double d = std::hypot(dx, dy);
      if (!(d > 60)) continue;
      if (d > 120) dx *= 120 / d, dy *= 120 / d;
      out.push_back({dx, dy, eng::point_direction(0, 0, dx, dy)});
    }
  return out;
}

void task_radar(eng::Runtime& rt) {
  const game::State& s = game::state(rt);
  for (const RadarArrow& a : task_radar_arrows(rt))
    objects::draw_named(rt, "spr_task_arrow", 0, s.width / 2.0 + a.dx, s.height / 2.0 + a.dy, 1, 1, a.angle);
}

// Set-up ---------------------------------------------------------------------------------------------------------------------

void install_consoles(eng::Runtime& rt) {
  for (int kind : console_kinds)
    if (eng::ObjectKind* k = rt.kind_mut(kind))
      k->on(eng::EventType::create, task_init)
          .on(eng::EventType::step, console_step)
          .on(eng::EventType::draw, console_draw)
          .on(eng::EventType::draw_screen, console_gui)
          .on_timer(0, typewriter)
          .on_timer(1, finished_display_over);
}

}  // namespace world
