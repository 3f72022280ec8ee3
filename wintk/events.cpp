// The event queue: one first-in, first-out queue of (element, name) for all
// windows, filled by the step and the tweens and drained once a frame.
//
//   queue     wle_register_event with disable-events and the filter
//   reading   empty / element / name / dequeue, stale events dropped
//   drain     every waiting event to the handler, new ones included
#include "wintk/element.h"

namespace wintk {

void Toolkit::wle_register_event(int id, const std::string& name) {
  const Element& e = rec(id);
  if (truthy(e.slots[slot::disable_events])) return;
  if (handler_remap_ && !handler_remap_(id, name)) return;
  events_.push_back({id, e.generation, ++event_serial_, name});
}

// An event whose element was released after it was queued reaches no one,
// even when its id already belongs to a newer element.
void Toolkit::drop_stale_events() {
  while (!events_.empty()) {
    const Event& ev = events_.front();
    if (wle_live(ev.element) && store_[ev.element].generation == ev.generation) return;
    events_.pop_front();
  }
}

bool Toolkit::wle_event_empty() {
  drop_stale_events();
  return events_.empty();
}

int Toolkit::wle_event_element() { return wle_event_empty() ? -1 : events_.front().element; }

std::string Toolkit::wle_event_name() { return wle_event_empty() ? "" : events_.front().name; }

void Toolkit::wle_event_dequeue() {
  if (!wle_event_empty()) events_.pop_front();
}

void Toolkit::wle_event_drain(const EventHandler& handler) {
  while (!wle_event_empty()) {
    Event ev = events_.front();
    handler(ev.element, ev.name);
    // Removed only once the handler has returned, and only if the handler
    // left it in place (it may have dequeued it, or started afresh).
    if (!events_.empty() && events_.front().serial == ev.serial) events_.pop_front();
  }
}

}  // namespace wintk
