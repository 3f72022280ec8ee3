// The package chat box and the draw driver: the chat routines over the
// client's chat state (its five line lists and the box's options), the box's
// keys and drawing, and cvn_draw.
//
//   helpers     the client's chat state, argument checks, the sent colour
//   lines       cvn_chat, cvn_chat_local, the readers
//   options     bindings, colours, keys, font, toggles
//   box         where it lies, its keys, the typing line, the history
//   drivers     cvn_chat_draw, cvn_draw
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

bool all_reals(std::initializer_list<const eng::Value*> values) {
  return std::all_of(values.begin(), values.end(), [](const eng::Value* v) { return v->is_number(); });
}

// The colour goes to the service as an unsigned 32-bit number: a negative
// one wraps as the platform's integers do, a value that is no number at
// all is sent as 0.
uint32_t wire_colour(double c) {
  if (!std::isfinite(c)) return 0;
  return static_cast<uint32_t>(whole(std::clamp(c, -2147483648.0, 4294967295.0)));
}

// A key code as the box keeps it: a text names no key.
int key_code(const eng::Value& v) { return v.is_number() ? whole32(v.num()) : -1; }

constexpr const char* not_reals = ": Expected all arguments to be reals, but found one or more strings.";

}  // namespace

// -- Lines -------------------------------------------------------------------------

void Toolkit::cvn_chat(const eng::Value& text, const eng::Value& colour) {
  if (!client_) return;
  client_->XServer_verify();
  if (!text.is_text() || !colour.is_number())
    return client_->XServer_error("cvn_chat: Expected the first argument to be a string, and the second one to be a real");
  net::PackageChat* c = client_->package_chat();
  if (!c || text.text().empty()) return;
  if (c->verify) {
    const eng::Value allowed = c->verify(text.text());
    if (!allowed.is_number())
      return client_->XServer_error(
          "The script set by cvn_script_set_chat_verify returns a string instead of true or false.");
    if (allowed.num() == 0) return;
  }
  client_->XServer_chat_send_message(text.text(), wire_colour(colour.num()));
  c->append(net::ChatLine{static_cast<double>(runtime_.platform().now_ms()), text.text(), colour.num(),
                          client_->cvn_self_playerid(), client_->cvn_self_name()});
}

void Toolkit::cvn_chat_local(const eng::Value& text, const eng::Value& colour) {
  if (!client_) return;
  client_->XServer_verify();
  if (!text.is_text() || !colour.is_number())
    return client_->XServer_error("server_chat_local: One or more arguments are not of the right type (string, real)");
  net::PackageChat* c = client_->package_chat();
  if (!c || text.text().empty()) return;
  c->append(net::ChatLine{static_cast<double>(runtime_.platform().now_ms()), text.text(), colour.num(), -77, ""});
  c->highl = 1;
}

int Toolkit::cvn_chat_num() {
  if (client_) client_->XServer_verify();
  net::PackageChat* c = client_ ? client_->package_chat() : nullptr;
  return c ? static_cast<int>(c->lines().size()) : 0;
}

std::optional<eng::Value> Toolkit::chat_entry(const eng::Value& index, eng::Value (*field)(const net::ChatLine&)) {
  if (client_) client_->XServer_verify();
  net::PackageChat* c = client_ ? client_->package_chat() : nullptr;
  if (!c || !index.is_number() || !(index.num() >= 0) || index.num() >= static_cast<double>(c->lines().size()))
    return std::nullopt;
  return field(c->lines()[static_cast<size_t>(index.num())]);
}

std::optional<eng::Value> Toolkit::cvn_chat_get_text(const eng::Value& i) {
  return chat_entry(i, [](const net::ChatLine& l) { return eng::Value(l.text); });
}
std::optional<eng::Value> Toolkit::cvn_chat_get_color(const eng::Value& i) {
  return chat_entry(i, [](const net::ChatLine& l) { return eng::Value(l.colour); });
}
std::optional<eng::Value> Toolkit::cvn_chat_get_sender(const eng::Value& i) {
  return chat_entry(i, [](const net::ChatLine& l) { return eng::Value(static_cast<double>(l.sender)); });
}
std::optional<eng::Value> Toolkit::cvn_chat_get_sendername(const eng::Value& i) {
  return chat_entry(i, [](const net::ChatLine& l) { return eng::Value(l.sender_name); });
}
std::optional<eng::Value> Toolkit::cvn_chat_get_time(const eng::Value& i) {
  return chat_entry(i, [](const net::ChatLine& l) { return eng::Value(l.time_ms); });
}

// -- Options -----------------------------------------------------------------------

void Toolkit::cvn_chat_bind_pos(const eng::Value& x1, const eng::Value& y1, const eng::Value& x2,
                                const eng::Value& y2) {
  if (!client_) return;
  client_->XServer_verify();
  if (!all_reals({&x1, &y1, &x2, &y2})) return client_->XServer_error(std::string("cvn_chat_bind_pos") + not_reals);
  net::PackageChat* c = client_->package_chat();
  if (!c) return;
  c->bind = 0;
  c->x1 = std::min(x1.num(), x2.num()), c->y1 = std::min(y1.num(), y2.num());
  c->x2 = std::max(x1.num(), x2.num()), c->y2 = std::max(y1.num(), y2.num());
}

void Toolkit::cvn_chat_bind_room(const eng::Value& position, const eng::Value& height) {
  if (!client_) return;
  client_->XServer_verify();
  if (!all_reals({&position, &height})) return client_->XServer_error(std::string("cvn_chat_bind_room") + not_reals);
  net::PackageChat* c = client_->package_chat();
  if (!c) return;
  c->bind = 1, c->pos = position.num(), c->height = height.num();
}

void Toolkit::cvn_chat_bind_view(const eng::Value& view, const eng::Value& position, const eng::Value& height) {
  if (!client_) return;
  client_->XServer_verify();
  if (!all_reals({&view, &position, &height}))
    return client_->XServer_error(std::string("cvn_chat_bind_view") + not_reals);
  if (view.num() > 7)
    return client_->XServer_error("cvn_chat_bind_view: There are only 8 views (0-7), but got view " +
                                  eng::number_to_text(view.num()) + " as argument.");
  net::PackageChat* c = client_->package_chat();
  if (!c) return;
  // View -1 is the room's band and -2 the stored rectangle; a view below
  // those is refused only when the box is drawn.
  c->bind = view.num() + 2, c->pos = position.num(), c->height = height.num();
}

void Toolkit::cvn_chat_colors(const eng::Value& text, const eng::Value& background, const eng::Value& alpha) {
  if (!client_) return;
  client_->XServer_verify();
  if (!all_reals({&text, &background, &alpha}))
    return client_->XServer_error(std::string("cvn_chat_colors") + not_reals);
  net::PackageChat* c = client_->package_chat();
  if (!c) return;
  c->textcol = text.num(), c->bgcol = background.num(), c->bgalpha = alpha.num();
}

void Toolkit::cvn_chat_keys(const eng::Value& toggle, const eng::Value& submit, const eng::Value& team) {
  if (!client_) return;
  client_->XServer_verify();
  if (net::PackageChat* c = client_->package_chat())
    c->togglekey = key_code(toggle), c->submitkey = key_code(submit), c->teamkey = key_code(team);
}

void Toolkit::cvn_chat_set_font(const eng::Value& font) {
  if (net::PackageChat* c = client_ ? client_->package_chat() : nullptr) c->font = whole32(font.to_number());
}

void Toolkit::cvn_chat_toggle(const eng::Value& flag) {
  if (!client_) return;
  client_->XServer_verify();
  if (net::PackageChat* c = client_->package_chat()) c->chat = flag.to_number() != 0;
}

void Toolkit::cvn_chat_team_only_set(const eng::Value& flag) {
  if (!client_) return;
  client_->XServer_verify();
  net::PackageChat* c = client_->package_chat();
  if (!c) return;
  c->teamonly = flag.to_number() != 0;
  client_->XServer_chat_set_mode(c->teamonly);
}

int Toolkit::cvn_chat_team_only_get() {
  if (client_) client_->XServer_verify();
  net::PackageChat* c = client_ ? client_->package_chat() : nullptr;
  return c ? c->teamonly : 0;
}

int Toolkit::cvn_chat_istyping() {
  net::PackageChat* c = client_ ? client_->package_chat() : nullptr;
  return c ? c->typing : 0;
}

// -- The box ----------------------------------------------------------------------

std::optional<Toolkit::DrawBox> Toolkit::chat_box(const net::PackageChat& c) {
  const double b = c.bind, h = c.height;
  const bool top = c.pos == 0;
  if (b == 0) return DrawBox{c.x1, c.y1, c.x2, c.y2};
  if (b == 1) {
    const double rh = runtime_.room_height();
    return DrawBox{0, top ? 0 : rh - h, double(runtime_.room_width()), top ? h : rh};
  }
  if (b >= 2 && b <= 9 && b == std::floor(b)) {
    const eng::View& v = runtime_.view(static_cast<int>(b) - 2);
    const double bottom = v.y + v.height;
    return DrawBox{v.x, top ? v.y : bottom - h, v.x + v.width, top ? v.y + h : bottom};
  }
  if (client_) client_->XServer_error("Unknown way to draw chat set. Maybe the view index was outside the range [0, 7]?");
  return std::nullopt;
}

// The first key that applies acts. They run once a frame: with the box
// drawn in two view passes, a second reading of the same press would close
// the typing line the first one opened.
void Toolkit::chat_keys(net::PackageChat& c) {
  eng::Input& in = runtime_.input();
  if (c.typing && in.key_pressed(c.submitkey)) {
    if (!in.keyboard_string.empty()) {
      cvn_chat(eng::Value(in.keyboard_string), eng::Value(c.textcol));
      c.directclose = 1;
      c.highl = 1;
    }
    in.keyboard_string.clear();
    c.typing = 0;
  } else if (in.key_pressed(c.togglekey)) {
    in.keyboard_string.clear();
    c.typing = !c.typing;
    c.directclose = 0;
  } else if (c.typing && in.key_pressed(c.teamkey)) {
    cvn_chat_team_only_set(eng::Value(c.teamonly ? 0 : 1));
  }
}

// Draws the typing line above the box's bottom; the y where it begins.
double Toolkit::chat_typing_line(net::PackageChat& c, const DrawBox& box) {
  eng::Renderer& r = renderer_;
  double y = box.y2;
  if (c.openani <= 0) {
    c.directclose = 0;
    return y;
  }
  if (c.directclose) return y;
  const double w = box.w() - 10;
  const std::string typed = runtime_.input().keyboard_string;
  const std::string name = client_->cvn_self_name();
  const std::string measured = name + " " + (c.teamonly ? c.language_team : "") + ": " + typed;
  y -= c.openani * r.string_height_ext(measured, -1, w);
  // The caret blinks every 1.2 s.
  const std::string caret = runtime_.platform().now_ms() % 1200 < 600 ? "|" : "";
  if (c.colorscript)
    c.colorscript(box.x1 + 5, y, name, client_->cvn_self_playerid(), typed + caret, w, c.openani, c.textcol);
  else
    r.draw_text_ext_transformed(box.x1 + 5, y, name + ": " + typed + caret, -1, w, 1, c.openani, 0);
  r.set_colour(colour_of(eng::Value(c.bgcol)));
  r.set_alpha(c.bgalpha / (c.openani + 1));
  r.draw_rectangle(box.x1, y, box.x2, box.y2, false);
  return y;
}

// Newest first, upwards from y, while lines still reach into the box.
void Toolkit::chat_history(const net::PackageChat& c, const DrawBox& box, double y) {
  eng::Renderer& r = renderer_;
  const double w = box.w();
  r.set_alpha(1 / (1 + c.openani));
  const auto& lines = c.lines();
  for (size_t i = lines.size(); i-- > 0 && y > box.y1;) {
    // A copy: the colour routine is the game's and may store lines itself.
    const net::ChatLine line = lines[i];
    const std::string prefix = line.sender_name.empty() ? "" : line.sender_name + ": ";
    r.set_colour(colour_of(eng::Value(line.colour)));
    y -= r.string_height_ext(prefix + line.text, -1, w);
    double scale = 1;
    if (y < box.y1 + 5) {
      // The oldest line reaching in is squashed against the box's top. A
      // text shorter than the overhang would give a negative scale: it
      // draws at 0, never mirrored.
      const double text_h = r.string_height_ext(line.text, -1, w);
      scale = text_h > 0 ? std::clamp(1 - (box.y1 - y) / text_h, 0.0, 1.0) : 0;
      y += (1 - scale) * r.string_height_ext(line.text + "xXgYg", -1, w);
    }
    const double shown_y = std::max(y, box.y1);
    if (c.colorscript)
      c.colorscript(box.x1 + 5, shown_y, line.sender_name, line.sender, line.text, w, scale, line.colour);
    else
      r.draw_text_ext_transformed(box.x1 + 5, shown_y, prefix + line.text, -1, w, 1, scale, 0);
    if (i + 1 == lines.size() && c.highl > 0) {
      r.set_colour(eng::c_white);
      r.set_alpha(c.bgalpha / 2 * c.highl);
      r.draw_rectangle(box.x1, y, box.x2, box.y2, false);
      // Kept as the box always drew it: while the newest line flashes, the
      // older ones are drawn at the background's alpha.
      r.set_alpha(c.bgalpha / (1 + c.openani));
    }
  }
}

// -- Drivers -----------------------------------------------------------------------

void Toolkit::cvn_chat_draw() {
  if (!client_) return;
  client_->XServer_verify();
  net::PackageChat* chat = client_->package_chat();
  if (!chat || !chat->chat) return;
  net::PackageChat& c = *chat;
  const std::optional<DrawBox> box = chat_box(c);
  if (!box) return;
  eng::Renderer& r = renderer_;
  r.set_colour(colour_of(eng::Value(c.bgcol)));
  r.set_alpha(c.bgalpha);
  r.set_font(c.font);
  if (chat_frame_ != runtime_.frame_count()) {
    chat_frame_ = runtime_.frame_count();
    chat_keys(c);
    // The animations keep their fifth and third of a second in any number
    // of view passes.
    const double step = 1.0 / runtime_.frame_rate();
    c.openani = c.typing ? std::min(1.0, c.openani + 5 * step) : std::max(0.0, c.openani - 5 * step);
    c.highl = std::max(0.0, c.highl - 3 * step);
  }
  r.set_colour(colour_of(eng::Value(c.bgcol)));
  r.set_alpha(c.bgalpha);
  r.draw_rectangle(box->x1, box->y1, box->x2, box->y2, false);
  r.draw_rectangle(box->x1, box->y1, box->x2, box->y2, true);
  const bool hash_breaks = r.hash_breaks();
  const eng::HAlign halign = r.halign();
  const eng::VAlign valign = r.valign();
  // A "#" in a line is the character itself, never a line break.
  r.set_hash_breaks(false);
  r.set_halign(eng::HAlign::left);
  r.set_valign(eng::VAlign::top);
  r.set_alpha(1);
  r.set_colour(colour_of(eng::Value(c.textcol)));
  const double y = chat_typing_line(c, *box);
  chat_history(c, *box, y);
  r.set_hash_breaks(hash_breaks);
  r.set_halign(halign);
  r.set_valign(valign);
}

void Toolkit::cvn_draw() {
  if (client_) client_->XServer_verify();
  if (client_ && client_->draw_enabled()) {
    const double bind = client_->package_chat() ? client_->package_chat()->bind : 0;
    if (bind < 2 || runtime_.current_view() == bind - 2) cvn_chat_draw();
  }
  XWindow_totaldraw();
  renderer_.set_font(font_default);
  renderer_.set_alpha(1);
  renderer_.set_colour(eng::c_black);
}

}  // namespace wintk
