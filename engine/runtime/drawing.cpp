// The draw part of a frame: every visible view in turn, instances by depth
// (greater depth first, creation order among equals), then the screen
// layer. Draw events run with or without a backend, because game code keeps
// state there too; only the backend calls are skipped without one.
#include <algorithm>

#include "engine/runtime/runtime.h"

namespace eng {

void Runtime::draw_self(const Instance& inst) {
  if (backend_ && inst.sprite >= 0) backend_->draw_instance(*this, inst);
}

void Runtime::draw_frame() {
  // The order is taken once: depth changes made while drawing show next frame.
  std::vector<Instance*> order;
  for (auto& p : table_.all)
    if (p->alive_ && p->active_) order.push_back(p.get());
  auto deeper = [](const Instance* a, const Instance* b) { return a->depth > b->depth; };
  if (!std::is_sorted(order.begin(), order.end(), deeper)) std::stable_sort(order.begin(), order.end(), deeper);

  if (backend_) backend_->begin_frame(*this, views_.surface_w, views_.surface_h);
  auto draw_backgrounds = [&](bool foreground) {
    if (!backend_) return;
    for (const Background& bg : rooms_.backgrounds)
      if (bg.visible && bg.image >= 0 && bg.foreground == foreground) backend_->draw_background(*this, bg);
  };
  auto pass = [&](int index, const View& v) {
    views_.current = index;
    if (backend_) backend_->begin_view(*this, index, v);
    draw_backgrounds(false);
    for (Instance* in : order) {
      if (!in->alive_ || !in->active_ || !in->visible) continue;
      if (simple_handler(*in, EventType::draw))
        run_event(*in, {EventType::draw, 0});
      else
        draw_self(*in);
    }
    draw_backgrounds(true);
    if (backend_) backend_->end_view(*this, index);
  };
  if (views_enabled) {
    for (int i = 0; i < view_count; ++i)
      if (views_.list[static_cast<size_t>(i)].visible) pass(i, views_.list[static_cast<size_t>(i)]);
  } else {
    View whole;
    whole.visible = true;
    whole.width = rooms_.width;
    whole.height = rooms_.height;
    whole.port_width = views_.surface_w;
    whole.port_height = views_.surface_h;
    pass(-1, whole);
  }
  views_.current = -1;

  if (backend_) backend_->begin_screen_layer(*this, screen_width(), screen_height());
  std::vector<Instance*> screen = handled(EventType::draw_screen);
  std::stable_sort(screen.begin(), screen.end(), deeper);
  for (Instance* in : screen)
    if (in->alive_ && in->active_ && in->visible) run_event(*in, {EventType::draw_screen, 0});
  if (backend_) backend_->end_frame(*this);
  compact();
}

}  // namespace eng
