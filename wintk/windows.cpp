// The built-in windows' registry and the message window: the slots, the
// routines that replace a kind's document and set the window-wide options,
// and the notice with its queue.
//
//   registry   cvn_show_replace, cvn_show_isopen, the setters
//   loading    a kind's package document on first use
//   message    cvn_show_message, the next queued text
#include <algorithm>

#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

// The range is tested before the cast, so only a number from 0 up to just under 9 is converted to
// int. NaN fails the first comparison, and 2.5 is refused because it casts to 2.
bool known_kind(double kind) { return kind >= 0 && kind < window_kinds && kind == static_cast<int>(kind); }

}  // namespace

// -- Registry -------------------------------------------------------------------------

std::string_view Toolkit::required_element(int kind) {
  // A kind answered with "" skips the element check in cvn_show_replace. The service views look
  // for their containers at each show instead.
  switch (kind) {
    case wt_message: return "message.title";
    case wt_register: return "register.error";
    default: return "";
  }
}

void Toolkit::report_error(const std::string& text) const { runtime_.platform().warn(text); }

void Toolkit::cvn_show_replace(double kind, std::string_view document) {
  if (!known_kind(kind))
    fatal("Unknown window to replace: " + eng::number_to_text(kind) + "; Must be a wt_* constant.");
  const int k = static_cast<int>(kind);
  runtime_.platform().debug("Replacing window " + eng::number_to_text(kind));
  int root = -1;
  // The new tree is loaded and checked in full before the old one is destroyed, so a refused
  // document costs the user nothing.
  std::string error = try_load(document, &root);
  if (error.empty() && root == -1) error = "Window " + eng::number_to_text(kind) + " has no root element";
  else if (error.empty() && !required_element(k).empty() && wle_find(root, required_element(k)) == -1) {
    error = "Window " + eng::number_to_text(kind) + " needs a '" + std::string(required_element(k)) + "' element";
    // No slot holds this tree yet, so it has to be destroyed here or its elements would stay in
    // the store.
    wle_destroy(root, false);
  }
  if (!error.empty()) {
    report_error(error);
    return;
  }
  // Nothing uses a tree pushed out of its slot again.
  if (int old = g_.windows[k].root; wle_live(old)) wle_destroy(old, false);
  // Only the root changes. The open flag keeps its value, so a window replaced while open still
  // counts as open.
  g_.windows[k].root = root;
}

int Toolkit::cvn_show_isopen(double kind) const {
  if (!known_kind(kind)) fatal("Unknown window: " + eng::number_to_text(kind) + "; Must be a wt_* constant.");
  return g_.windows[static_cast<int>(kind)].open;
}

void Toolkit::cvn_show_set_position(double x1, double y1, double x2, double y2) {
  g_.xw_x1 = x1, g_.xw_y1 = y1, g_.xw_x2 = x2, g_.xw_y2 = y2;
}

void Toolkit::cvn_show_set_constant(const eng::Value& name, const eng::Value& value) {
  wle_set_constant(name, value);  // it adds the "@"
}

void Toolkit::cvn_show_set_fonts(int title, int text, int small) {
  g_.f_title = title, g_.f_text = text, g_.f_small = small;
}

void Toolkit::cvn_show_toggle_keyboard(double flag) { g_.kb_when_tb = flag > 0.5 ? 1 : 0; }

void Toolkit::cvn_show_set_allowguest(const eng::Value& flag) {
  if (!flag.is_number()) {
    if (client_) client_->XServer_error("cvn_show_set_allowguest expects the first parameter to be a real");
    return;
  }
  g_.ls_allow_guest = flag.num() > 0.5 ? 1 : 0;
}

// -- Loading ---------------------------------------------------------------------------

int Toolkit::window_root(int kind) {
  // Loads only when the slot holds no live root, so a document set earlier through
  // cvn_show_replace is kept.
  if (!wle_live(g_.windows[kind].root)) cvn_show_replace(kind, builtin_document_text(kind));
  return g_.windows[kind].root;
}

// -- Message ----------------------------------------------------------------------------

void Toolkit::show_title(int root, const std::string& text) {
  int title = wle_find(root, "message.title");
  if (title == -1) fatal("Message screen needs a 'message.title'-element to function properly");
  set_slot(title, slot::text, text);
  // set_slot writes the value only, so this mark is what gets the new text measured.
  set_slot(title, slot::content_changed, 1);
  // Five seconds counted in frames, 300 at 60 frames a second.
  g_.xms_waittime = 5.0 * runtime_.frame_rate();
  // Elements whose last performed state is still on_open are skipped by wle_perform, so a
  // following text does not replay their opening.
  wle_show(root);
}

void Toolkit::cvn_show_message(const std::string& text) {
  const int root = window_root(wt_message);
  if (root == -1) return;  // reported by the load
  WindowSlot& w = g_.windows[wt_message];
  // A waiting text blocks the direct path, so a new one cannot overtake it. With an empty queue,
  // the text shows at once if the notice is closed or its five seconds are up.
  if (g_.xmessage_queue.empty() && (g_.xms_waittime <= 0 || !w.open)) {
    show_title(root, text);
    w.open = 1;
    return;
  }
  if (g_.xmessage_queue.size() >= message_queue_limit) g_.xmessage_queue.pop_front();
  g_.xmessage_queue.push_back(text);
}

// Expects the notice to be open already, as the flag is cleared on an empty queue but not set when
// a text follows.
void Toolkit::next_message(int root) {
  if (g_.xmessage_queue.empty()) {
    g_.windows[wt_message].open = 0;
    return;
  }
  std::string text = std::move(g_.xmessage_queue.front());
  g_.xmessage_queue.pop_front();
  show_title(root, text);
}

void Toolkit::cvn_show_keyboard() {
  const int root = window_root(wt_keyboard);
  if (root == -1) return;
  wle_show(root);
  g_.windows[wt_keyboard].open = 1;
}

}  // namespace wintk
