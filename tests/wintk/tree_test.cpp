// Trees: append, destroy and the order ids come back, find, focus,
// select-all, traversal caches and scroll box surfaces.
#include "fixture.h"

namespace wintk {
namespace {

using WintkTree = ToolkitFixture;

// R with children A and D, A with children B and C.
struct Tree {
  // make_tree fills these by position, so their order must match its initialisers.
  int r, a, b, c, d;
};
// Braced initialisers run from left to right, so the elements are created in the order r, a, b, c,
// d. The order of the wle_add calls fixes the child lists, A before D and B before C, and the
// pre-order and release-order checks depend on it.
Tree make_tree(Toolkit& tk) {
  Tree t{tk.wle_create(et_canvas), tk.wle_create(et_container), tk.wle_create(et_label),
         tk.wle_create(et_label), tk.wle_create(et_label)};
  tk.wle_add(t.r, t.a);
  tk.wle_add(t.a, t.b);
  tk.wle_add(t.a, t.c);
  tk.wle_add(t.r, t.d);
  return t;
}

// Entry 0 of ids holds the row's length, itself included. skip[i] is the index just past the
// subtree of entry i: A is at 2 with B and C at 3 and 4, so its skip is 5, where D stands. For a
// leaf it is the next index, and for the root the length.
TEST_F(WintkTree, CacheRowAndSkipIndexInPreOrder) {
  Tree t = make_tree(tk);
  int id = tk.wle_build_cache(t.r);
  const CacheRow* row = tk.cache_row(id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->ids, (std::vector<int>{6, t.r, t.a, t.b, t.c, t.d}));
  // Entry 0 of skip belongs to no element and is left out of the comparison.
  EXPECT_EQ(std::vector<int>(row->skip.begin() + 1, row->skip.end()), (std::vector<int>{6, 5, 4, 5, 6}));
  EXPECT_EQ(tk.wle_get(t.r, "child-cache"), eng::Value(id));

  // A childless element still gets a row: the length 2 and itself.
  int lone = tk.wle_create(et_label);
  const CacheRow* single = tk.cache_row(tk.wle_build_cache(lone));
  EXPECT_EQ(single->ids, (std::vector<int>{2, lone}));
  EXPECT_EQ(single->skip[1], 2);
}

TEST_F(WintkTree, NewerCacheReplacesAndFreesTheOldRow) {
  Tree t = make_tree(tk);
  int first = tk.wle_build_cache(t.r);
  // Invalidating only resets the element's child-cache to -1; the row itself goes when the next
  // build replaces it.
  tk.wle_invalidate_cache(t.r);
  EXPECT_EQ(tk.wle_get(t.r, "child-cache"), eng::Value(-1));
  EXPECT_NE(tk.cache_row(first), nullptr);  // kept until a newer one comes
  int second = tk.wle_build_cache(t.r);
  EXPECT_EQ(second, first + 1);  // ids never reused
  EXPECT_EQ(tk.cache_row(first), nullptr);
  EXPECT_EQ(tk.cache_rows(), 1u);
  // Destroying the element also frees the row built for it.
  tk.wle_destroy(t.r, false);
  EXPECT_EQ(tk.cache_rows(), 0u);
}

TEST_F(WintkTree, FindInPreOrder) {
  Tree t = make_tree(tk);
  tk.wle_set(t.r, "name", "root");
  tk.wle_set(t.c, "name", "twin");
  tk.wle_set(t.d, "name", "twin");
  tk.wle_set(t.b, "name", 5);  // a number is never a name
  EXPECT_EQ(tk.wle_find(t.r, "root"), t.r);
  // C comes first because A's whole subtree is walked before D.
  EXPECT_EQ(tk.wle_find(t.r, "twin"), t.c);
  // The search includes its starting element and never looks outside that subtree.
  EXPECT_EQ(tk.wle_find(t.d, "twin"), t.d);
  EXPECT_EQ(tk.wle_find(t.r, "5"), -1);
  EXPECT_EQ(tk.wle_find(t.r, "missing"), -1);
  EXPECT_EQ(tk.wle_find(-1, "root"), -1);
}

// Selecting all means select1 at 1 and select2 at length + 1. The keyboard callback runs only
// while kb_when_tb is set, so the first call leaves opened at 0 and the second raises it to 1.
TEST_F(WintkTree, SelectAllFocusesAndSelectsEveryCharacter) {
  int tb = tk.wle_create(et_textbox);
  tk.wle_set(tb, "text", "abc");
  int opened = 0;
  tk.on_focus_keyboard = [&] { ++opened; };
  tk.wle_textbox_select_all(tb);
  EXPECT_EQ(tk.wle_get(tb, "select1"), eng::Value(1));
  EXPECT_EQ(tk.wle_get(tb, "select2"), eng::Value(4));
  EXPECT_EQ(tk.globals().focus_item, tb);
  EXPECT_EQ(opened, 0);
  tk.wle_set(tb, "text", "жук");  // characters, not bytes
  tk.globals().kb_when_tb = 1;
  tk.wle_textbox_select_all(tb);
  EXPECT_EQ(tk.wle_get(tb, "select2"), eng::Value(4));
  EXPECT_EQ(opened, 1);
  // An id of -1 is ignored and leaves the focus where it was.
  tk.wle_textbox_select_all(-1);
  EXPECT_EQ(tk.globals().focus_item, tb);
}

TEST_F(WintkTree, DestroyKeepingSelfEmptiesTheList) {
  Tree t = make_tree(tk);
  tk.wle_set(t.r, "text", "kept");
  tk.wle_destroy(t.r, true);
  EXPECT_TRUE(tk.wle_live(t.r));
  EXPECT_TRUE(tk.wle_children(t.r).empty());
  EXPECT_EQ(tk.wle_get(t.r, "text"), eng::Value("kept"));
  EXPECT_EQ(tk.live_count(), 1u);
  // Children first, in list order, each before its parent; the last released
  // comes back first.
  EXPECT_EQ(tk.free_ids(), (std::vector<int>{t.b, t.c, t.a, t.d}));
}

TEST_F(WintkTree, DestroyReleasesTheElementLast) {
  Tree t = make_tree(tk);
  tk.wle_destroy(t.r, false);
  EXPECT_EQ(tk.live_count(), 0u);
  EXPECT_EQ(tk.free_ids(), (std::vector<int>{t.b, t.c, t.a, t.d, t.r}));
  // Ids are taken from the end of the free list, so the root's id, released last, is handed out
  // first. An id kept after a destroy may therefore name a new element.
  EXPECT_EQ(tk.wle_create(et_label), t.r);
}

TEST_F(WintkTree, DestroyingAChildTakesItOutOfItsParent) {
  Tree t = make_tree(tk);
  tk.wle_destroy(t.a, false);
  EXPECT_EQ(tk.wle_children(t.r), std::vector<int>{t.d});
  // The internal form also unlinks the element from its parent's list.
  tk.wle_destroy_internal(t.d);
  EXPECT_TRUE(tk.wle_children(t.r).empty());
}

TEST_F(WintkTree, ReleasingTheFocusedElementClearsTheFocus) {
  Tree t = make_tree(tk);
  tk.wle_focus(t.c);
  // C is released as a descendant of r, and that alone must clear the focus.
  tk.wle_destroy(t.r, true);
  EXPECT_EQ(tk.globals().focus_item, -1);
  tk.wle_focus(t.r);
  tk.wle_focus(-1);
  EXPECT_EQ(tk.globals().focus_item, -1);
}

// In turn the pairs are a child that already has a parent, an ancestor placed under its own
// descendant, an element under itself, a child that is both owned and an ancestor, and a tween
// copy as parent and as child.
TEST_F(WintkTree, AddRefusesWhatWouldBreakATree) {
  Tree t = make_tree(tk);
  int copy = tk.wle_create(et_tween_copy);
  int loose = tk.wle_create(et_label);
  auto msg = [](int c, int p) { return "Cannot add element " + std::to_string(c) + " to element " + std::to_string(p); };
  const struct {
    int parent, child;
  } refused[] = {{t.d, t.b}, {t.b, t.r}, {t.a, t.a}, {t.b, t.a}, {copy, loose}, {t.r, copy}};
  for (const auto& c : refused) EXPECT_EQ(fatal_of([&] { tk.wle_add(c.parent, c.child); }), msg(c.child, c.parent));
  // A missing parent or child, given as -1, is skipped without an error and links nothing.
  tk.wle_add(-1, loose);
  tk.wle_add(t.d, -1);
  EXPECT_EQ(tk.parent_of(loose), -1);
  // The earlier refusal left the label without a parent, so it can still be added.
  tk.wle_add(t.d, loose);
  EXPECT_EQ(tk.wle_children(t.d), std::vector<int>{loose});
}

TEST_F(WintkTree, ScrollboxSurfaceBelongsToTheBox) {
  int box = tk.wle_create(et_scrollbox);
  int s = tk.scrollbox_surface(box, 50, 40);
  ASSERT_TRUE(renderer.surface_exists(s));
  EXPECT_EQ(tk.scrollbox_surface(box, 50, 40), s);
  int bigger = tk.scrollbox_surface(box, 50, 80);  // another size: made anew
  EXPECT_NE(bigger, s);
  EXPECT_FALSE(renderer.surface_exists(s));
  // After a loss the remembered id alone is not enough; the box has to notice that the surface is
  // gone.
  renderer.lose_surfaces();
  int again = tk.scrollbox_surface(box, 50, 80);  // lost: made again
  EXPECT_TRUE(renderer.surface_exists(again));
  // No surface is made for an empty area.
  EXPECT_EQ(tk.scrollbox_surface(box, 50, 0), -1);
  int last = tk.scrollbox_surface(box, 10, 10);
  tk.wle_destroy(box, false);
  EXPECT_FALSE(renderer.surface_exists(last));
}

TEST_F(WintkTree, GrabElementByIndex) {
  Tree t = make_tree(tk);
  const std::vector<int>& list = tk.wle_children(t.r);
  EXPECT_EQ(tk.wle_grab_element(list, 0, 0), t.a);
  EXPECT_EQ(tk.wle_grab_element(list, 1, 2), t.d);  // not tweening: itself
  // The list holds A and D, so 2 is the first index past its end.
  EXPECT_EQ(tk.wle_grab_element(list, 2, 0), -1);
  EXPECT_EQ(tk.wle_grab_element(list, -1, 0), -1);
}

}  // namespace
}  // namespace wintk
