// The event queue: disabled elements, the filter, the drain and events of
// elements released before the drain.
#include "fixture.h"

namespace wintk {
namespace {

using WintkEvents = ToolkitFixture;
using Seen = std::vector<std::pair<int, std::string>>;

// Runs the drain with a handler that only records, so a test can compare the whole delivery, order
// included, with a literal list. It uses the queue up: a second call sees only what was queued
// since the first.
Seen drain(Toolkit& tk) {
  Seen seen;
  tk.wle_event_drain([&](int el, const std::string& name) { seen.emplace_back(el, name); });
  return seen;
}

TEST_F(WintkEvents, OldestFirstWithBothQueuesInStep) {
  int a = tk.wle_create(et_label), b = tk.wle_create(et_label);
  tk.wle_register_event(a, "mouse-hover");
  tk.wle_register_event(b, "mouse-press");
  EXPECT_FALSE(tk.wle_event_empty());
  EXPECT_EQ(tk.wle_event_element(), a);
  EXPECT_EQ(tk.wle_event_name(), "mouse-hover");
  tk.wle_event_dequeue();
  EXPECT_EQ(tk.wle_event_element(), b);
  EXPECT_EQ(tk.wle_event_name(), "mouse-press");
  tk.wle_event_dequeue();
  EXPECT_TRUE(tk.wle_event_empty());
  // With nothing waiting the two readers answer -1 and an empty name instead of failing.
  EXPECT_EQ(tk.wle_event_element(), -1);
  EXPECT_EQ(tk.wle_event_name(), "");
  tk.wle_event_dequeue();  // nothing to remove
}

TEST_F(WintkEvents, DisabledElementQueuesNothing) {
  int quiet = tk.wle_create(et_label), loud = tk.wle_create(et_label);
  // The flag is set before anything is registered. Of the 14 events offered below, 7 per element,
  // only those of the other element are queued, so "!tween" and the other "!" names are held back
  // as well.
  tk.wle_set(quiet, "disable-events", 1);
  for (const char* e : {"mouse-hover", "!mouse-hover", "mouse-press", "!mouse-press", "submit", "keypress", "!tween"}) {
    tk.wle_register_event(quiet, e);
    tk.wle_register_event(loud, e);
  }
  Seen seen = drain(tk);
  ASSERT_EQ(seen.size(), 7u);
  for (const auto& [el, name] : seen) EXPECT_EQ(el, loud) << name;
}

TEST_F(WintkEvents, FilterDecidesWhatIsQueued) {
  int el = tk.wle_create(et_label);
  tk.wle_register_handler([](int, const std::string& name) { return name != "mouse-hover"; });
  tk.wle_register_event(el, "mouse-hover");
  tk.wle_register_event(el, "mouse-press");
  // The filter compares the whole name, so refusing "mouse-hover" lets its "!" counterpart
  // through.
  tk.wle_register_event(el, "!mouse-hover");
  EXPECT_EQ(drain(tk), (Seen{{el, "mouse-press"}, {el, "!mouse-hover"}}));
  // A null handler takes the filter away. The hover refused earlier was never stored, so only the
  // one registered next arrives.
  tk.wle_register_handler(nullptr);
  tk.wle_register_event(el, "mouse-hover");
  EXPECT_EQ(drain(tk), (Seen{{el, "mouse-hover"}}));
}

TEST_F(WintkEvents, DrainHandsOnEventsQueuedMeanwhile) {
  int a = tk.wle_create(et_label), b = tk.wle_create(et_label);
  tk.wle_register_event(a, "!mouse-press");
  tk.wle_register_event(b, "keypress");
  Seen seen;
  tk.wle_event_drain([&](int el, const std::string& name) {
    seen.emplace_back(el, name);
    // While it is handled the event is still the oldest waiting one.
    EXPECT_EQ(tk.wle_event_element(), el);
    // Queued behind b's waiting event, so it comes third. The drain goes on until the queue is
    // empty and does not stop after the two events it started with.
    if (name == "!mouse-press") tk.wle_register_event(a, "submit");
  });
  EXPECT_EQ(seen, (Seen{{a, "!mouse-press"}, {b, "keypress"}, {a, "submit"}}));
  EXPECT_TRUE(tk.wle_event_empty());
}

TEST_F(WintkEvents, EventsOfReleasedElementsAreDropped) {
  int a = tk.wle_create(et_label), b = tk.wle_create(et_label);
  tk.wle_register_event(a, "mouse-press");
  tk.wle_register_event(b, "mouse-press");
  tk.wle_register_event(a, "!mouse-press");
  // Both events of a go, the one before b's and the one after it. If either stayed, it would reach
  // the new element that takes over the id.
  tk.wle_destroy(a, false);
  EXPECT_EQ(tk.wle_create(et_label), a);  // the id lives again, as another element
  tk.wle_register_event(a, "keypress");
  EXPECT_EQ(drain(tk), (Seen{{b, "mouse-press"}, {a, "keypress"}}));
}

TEST_F(WintkEvents, HandlerReleasingTheNextEventsElement) {
  int a = tk.wle_create(et_label), b = tk.wle_create(et_label), c = tk.wle_create(et_label);
  tk.wle_register_event(a, "submit");
  tk.wle_register_event(b, "submit");
  tk.wle_register_event(c, "submit");
  Seen seen;
  tk.wle_event_drain([&](int el, const std::string& name) {
    seen.emplace_back(el, name);
    if (el == a) {
      // The event in hand is still in the queue, so this removes it during its own handling. If
      // the drain then removed the oldest event regardless, it would lose c's, the only one left
      // after b is released.
      tk.wle_destroy(a, false);  // its own event too
      tk.wle_destroy(b, false);
    }
  });
  EXPECT_EQ(seen, (Seen{{a, "submit"}, {c, "submit"}}));
}

TEST_F(WintkEvents, InitDropsWaitingEventsAndTheFilter) {
  int el = tk.wle_create(et_label);
  tk.wle_register_event(el, "submit");
  tk.wle_register_handler([](int, const std::string&) { return false; });
  tk.wle_init();
  EXPECT_TRUE(tk.wle_event_empty());
  int again = tk.wle_create(et_label);
  tk.wle_register_event(again, "submit");
  // The old filter refused everything, so one delivery here shows that it is gone; the old
  // "submit" does not come back either.
  EXPECT_EQ(drain(tk), (Seen{{again, "submit"}}));
}

TEST_F(WintkEvents, HandlerStartingAfreshEndsTheDrain) {
  int el = tk.wle_create(et_label);
  tk.wle_register_event(el, "submit");
  tk.wle_register_event(el, "keypress");
  int calls = 0;
  tk.wle_event_drain([&](int, const std::string&) {
    ++calls;
    // Empties the queue under the running drain: the waiting "keypress" is never delivered and the
    // loop has to notice that nothing is left.
    tk.wle_init();
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(tk.wle_event_empty());
}

}  // namespace
}  // namespace wintk
