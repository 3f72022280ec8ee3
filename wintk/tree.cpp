// Element trees, focus and traversal caches.
//
//   add            append a child, refusing anything that would join trees,
//                  put an element in two lists or make a cycle
//   destroy        children first, then the state styles, the tween copies,
//                  the id, and a window root's registration
//   release        an id back to the free-id stack, its tween copies just
//                  before it; what it owned (surface, cache row) is freed
//   find, focus    by name in pre-order; the one focused element
//   caches         pre-order rows with a skip index, one current row a root
//   surfaces       the scroll box's own off-screen surface
#include <algorithm>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "wintk/element.h"

namespace wintk {

// -- Add ---------------------------------------------------------------------------

void Toolkit::wle_add(int parent, int child) {
  if (parent == -1 || child == -1) return;
  Element& p = rec(parent);
  Element& c = rec(child);
  bool cycle = false;
  for (int a = parent; a != -1; a = store_[a].parent)
    if (a == child) cycle = true;
  // A tween copy has no list of its own and is in none; an element is in at
  // most one list; no element may come under itself.
  if (p.copy || c.copy || c.parent != -1 || cycle)
    fatal("Cannot add element " + std::to_string(child) + " to element " + std::to_string(parent));
  p.children.push_back(child);
  c.parent = parent;
}

// -- Destroy and release ---------------------------------------------------------

void Toolkit::wle_destroy(int id, bool keep_self) {
  Element& e = rec(id);
  if (e.list_of == id) {
    // Only the owner destroys a list; a tween copy merely shares it.
    std::vector<int> kids = std::move(e.children);
    e.children.clear();
    for (int c : kids) {
      if (!wle_live(c)) continue;
      store_[c].parent = -1;
      wle_destroy(c, false);
    }
  }
  if (keep_self) return;
  store_[id].states = {};
  wle_destroy_internal(id);
}

void Toolkit::wle_destroy_internal(int id) {
  check(id);
  detach(id);
  release(id);
}

// Takes the element out of its parent's list.
void Toolkit::detach(int id) {
  Element& e = store_[id];
  if (e.parent == -1) return;
  if (wle_live(e.parent)) {
    auto& list = store_[e.parent].children;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
  }
  e.parent = -1;
}

void Toolkit::release(int id) {
  Element& e = store_[id];
  // Its tween copies go just before it: they belong to it.
  for (int copy : {e.tween_from, e.tween_to})
    if (wle_live(copy) && store_[copy].copy) release(copy);
  if (e.copy && wle_live(e.list_of)) {
    // The element it copied no longer tweens through it.
    Element& of = store_[e.list_of];
    if (of.tween_from == id) of.tween_from = -1, of.slots[slot::tween_from] = -1;
    if (of.tween_to == id) of.tween_to = -1, of.slots[slot::tween_to] = -1;
  }
  free_owned(e);
  // A registered window root takes its constants and style registry along.
  constantmap_.erase(id);
  stylemap_.erase(id);
  for (int c : e.children)
    if (wle_live(c)) store_[c].parent = -1;  // left without a tree, still live
  // The values stay until the id is handed out again; what it owned goes now.
  e.reset_structure();
  winstack_.push_back(id);
  --live_;
  if (g_.focus_item == id) g_.focus_item = -1;
}

// What a record owns outside the store: its surface and its cache row.
void Toolkit::free_owned(Element& e) {
  if (!e.copy && e.surface != -1) renderer_.surface_free(e.surface);
  e.surface = -1;
  if (e.owned_cache != -1) wincache_.erase(e.owned_cache);
  e.owned_cache = -1;
}

// -- Find and focus -----------------------------------------------------------------

int Toolkit::wle_find(int id, std::string_view name) const {
  if (id == -1) return -1;
  const Element& e = rec(id);
  const eng::Value& n = e.slots[slot::name];
  if (n.is_text() && n.text() == name) return id;
  for (int c : wle_children(id)) {
    int hit = wle_find(c, name);
    if (hit != -1) return hit;
  }
  return -1;
}

void Toolkit::wle_focus(int id) {
  if (id != -1) check(id);
  g_.focus_item = id;
  if (id != -1 && g_.kb_when_tb && on_focus_keyboard) on_focus_keyboard();
}

void Toolkit::wle_textbox_select_all(int id) {
  if (id == -1) return;
  Element& e = rec(id);
  e.slots[slot::select1] = 1;
  e.slots[slot::select2] = static_cast<double>(eng::utf8_length(e.slots[slot::text].str()) + 1);
  wle_focus(id);
}

// -- Traversal caches -------------------------------------------------------------------

int Toolkit::wle_build_cache(int root) {
  Element& r = rec(root);
  int id = wincache_counter_++;
  if (r.owned_cache != -1) wincache_.erase(r.owned_cache);  // a newer cache replaces it
  CacheRow& row = wincache_[id];
  row.ids.push_back(1);  // position 0: just after the last entry
  row.skip.push_back(0);
  auto visit = [&](auto& self, int el) -> void {
    size_t pos = row.ids.size();
    row.ids.push_back(el);
    row.skip.push_back(0);
    for (int c : wle_children(el)) self(self, c);
    row.skip[pos] = static_cast<int>(row.ids.size());
  };
  visit(visit, root);
  row.ids[0] = static_cast<int>(row.ids.size());
  Element& rr = store_[root];
  rr.cache = rr.owned_cache = id;
  rr.slots[slot::child_cache] = id;
  return id;
}

void Toolkit::wle_invalidate_cache(int id) {
  Element& e = rec(id);
  e.cache = -1;
  e.slots[slot::child_cache] = -1;
}

const CacheRow* Toolkit::cache_row(int id) const {
  auto it = wincache_.find(id);
  return it == wincache_.end() ? nullptr : &it->second;
}

int Toolkit::wle_grab_element(const std::vector<int>& list, int index, int which) const {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return -1;
  int el = list[index];
  const Element& e = rec(el);
  if (e.tween) {
    if (which == 1) return e.tween_from;
    if (which == 2) return e.tween_to;
  }
  return el;
}

// -- Scroll box surfaces -------------------------------------------------------------------

int Toolkit::scrollbox_surface(int id, int w, int h) {
  Element& e = rec(id);
  if (e.surface != -1 && (!renderer_.surface_exists(e.surface) ||
                          renderer_.surface_width(e.surface) != w ||
                          renderer_.surface_height(e.surface) != h)) {
    renderer_.surface_free(e.surface);
    e.surface = -1;
  }
  if (e.surface == -1 && w > 0 && h > 0) e.surface = renderer_.surface_create(w, h);
  e.slots[slot::surface] = e.surface;
  return e.surface;
}

}  // namespace wintk
