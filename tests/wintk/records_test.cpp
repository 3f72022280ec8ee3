// Element records: ids, defaults by kind, copy, access by name, and the
// typed structure that no value written by name can change.
#include "fixture.h"

namespace wintk {
namespace {

using WintkRecords = ToolkitFixture;

// Works one toolkit through its by-name calls (wle_create, wle_set, wle_get) and compares them
// with the typed accessors wle_children, state_style and link. A record therefore has two sides:
// the value last written under a name, and structure that only calls such as wle_add and wle_copy
// change. Destroyed ids go on a stack that wle_create empties before it grows the store, so an id
// kept across a destroy may name a different record later. Every test starts with a fresh toolkit
// whose ids count from 0, and several expected values rely on that.
TEST_F(WintkRecords, ReleasedIdsComeBackLastFirstAndFullyReset) {
  for (int i = 0; i < 10; ++i) ASSERT_EQ(tk.wle_create(et_label), i);
  tk.wle_set(7, "text", "old seven");
  tk.wle_set(9, "alpha", 0.25);
  // 7 is released first and 9 second, so 9 is handed out first.
  tk.wle_destroy(7, false);
  tk.wle_destroy(9, false);
  // Id 9 was a label and returns as a canvas, so its width below must be the canvas default, with
  // no trace of the label's.
  EXPECT_EQ(tk.wle_create(et_canvas), 9);
  EXPECT_EQ(tk.wle_create(et_label), 7);
  EXPECT_EQ(tk.wle_get(9, "alpha"), eng::Value(1));
  EXPECT_EQ(tk.wle_get(9, "width"), eng::Value(size_max));
  EXPECT_EQ(tk.wle_get(7, "text"), eng::Value(""));
  // Ten creations plus this one make 11 records; the two reused ids added none.
  EXPECT_EQ(tk.wle_create(et_label), 10);  // the stack is empty again
  EXPECT_EQ(tk.store_size(), 11u);
}

TEST_F(WintkRecords, SizeSpecsAndListByKind) {
  const struct {
    int kind;
    int size;
  } cases[] = {{et_tween_copy, size_min}, {et_label, size_min},      {et_textbox, size_min},
               {et_text, size_min},       {et_spinner, size_min},    {et_arrow, size_min},
               {et_multielement, size_max}, {et_container, size_max}, {et_canvas, size_max},
               {et_scrollbox, size_min},  {99, size_min}};
  for (const auto& c : cases) {
    // The records pile up in one toolkit, so el differs in each case and the children check cannot
    // pass on a fixed number.
    int el = tk.wle_create(c.kind);
    EXPECT_EQ(tk.wle_get(el, "width"), eng::Value(c.size)) << c.kind;
    EXPECT_EQ(tk.wle_get(el, "height"), eng::Value(c.size)) << c.kind;
    EXPECT_EQ(tk.wle_get(el, "element-type"), eng::Value(c.kind)) << c.kind;
    // A tween copy has no list of its own; every other kind names its own.
    EXPECT_EQ(tk.wle_get(el, "children"), eng::Value(c.kind == et_tween_copy ? -1 : el)) << c.kind;
    EXPECT_EQ(tk.is_tween_copy(el), c.kind == et_tween_copy);
  }
}

TEST_F(WintkRecords, DefaultsOfANewRecord) {
  int el = tk.wle_create(et_label);
  // The two render limits differ by one, 65536 wide and 65535 high, and each is pinned as it
  // stands.
  const std::pair<const char*, eng::Value> defaults[] = {
      {"background-1", 16777215}, {"background-4", 16777215}, {"background-alpha", -1},
      {"drop-shadow-intensity", 0.03}, {"drop-shadow-spread", 9}, {"alpha", 1},
      {"tween_from", -1},     {"tween_to", -1},       {"tween-speed", 0.5}, {"on-hover", -1},
      {"on-unerror", -1},     {"last-perform", -1},   {"tag-name", ""},     {"preferred-width", 100},
      {"min-height", 10},     {"text", ""},           {"font", -1},         {"arrow-size", 10},
      {"arrow-length", 10},   {"select1", 1},         {"select2", 1},       {"select-color", 16711680},
      {"length-limit", 64},   {"rp-speed", 20},       {"rp-speed2", 3},     {"tip-color", 12632256},
      {"next-tab", -1},       {"next-enter", -1},     {"surface", -1},      {"content-changed", 1},
      {"scrollbar-height", 1}, {"tween-type", 1},     {"render-max-width", 65536},
      {"render-max-height", 65535}, {"child-cache", -1}, {"background-sprite", -1},
      {"name", ""},           {"x1", 0},              {"UNUSED3", 0},       {"background-sprite-fill", 0},
  };
  for (const auto& [name, value] : defaults) EXPECT_EQ(tk.wle_get(el, name), value) << name;
}

TEST_F(WintkRecords, PropertyTableLookups) {
  EXPECT_EQ(Toolkit::wle_hashname("children"), 0);
  // 0 is both the slot of "children" and the answer for an unknown name, so the return value alone
  // cannot tell the two apart.
  EXPECT_EQ(Toolkit::wle_hashname("no-such-thing"), 0);
  EXPECT_EQ(Toolkit::wle_hashname("on-unerror"), 69);
  EXPECT_EQ(Toolkit::wle_hashname("background-sprite-fill"), 109);
  EXPECT_EQ(Toolkit::wle_hashname("Text"), 0);  // case counts
  // The round trip also proves the names distinct: two slots sharing a name would hash to one
  // number, and one of them would fail.
  for (int s = 0; s < slot_count; ++s) EXPECT_EQ(Toolkit::wle_hashname(property_name(s)), s);
}

TEST_F(WintkRecords, UnknownNamesAndDeadIdsAreFatal) {
  // el stays alive so that the first three cases can fail on the name alone; the copy and add
  // cases pair it with the dead id to show that the second argument is checked too.
  int el = tk.wle_create(et_label);
  int gone = tk.wle_create(et_label);
  tk.wle_destroy(gone, false);
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { tk.wle_get(el, "Text"); }, "Trying to access element Text"},
      {[&] { tk.wle_set(el, "TEXT", 1); }, "Trying to access element TEXT"},
      {[&] { tk.wle_set(el, "", 1); }, "Trying to access element "},
      {[&] { tk.wle_get(gone, "text"); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_get(-1, "text"); }, "Invalid element id -1"},
      {[&] { tk.wle_set(500, "text", 1); }, "Invalid element id 500"},
      {[&] { tk.wle_copy(el, gone); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_destroy(gone, false); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_destroy_internal(gone); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_build_cache(gone); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_register_event(gone, "submit"); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_add(el, gone); }, "Invalid element id " + std::to_string(gone)},
      {[&] { tk.wle_focus(gone); }, "Invalid element id " + std::to_string(gone)},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_of(c.call), c.message);
  // Both destroy calls above hit an id already on the stack. Pushing it again would later give two
  // elements the same id.
  EXPECT_EQ(tk.free_ids().size(), 1u);  // no second release of the same id
}

TEST_F(WintkRecords, CopyKeepsTheDestinationsOwnSlots) {
  int a = tk.wle_create(et_textbox);
  int b = tk.wle_create(et_canvas);
  int child = tk.wle_create(et_label);
  tk.wle_add(a, child);
  const char* kept[] = {"mouse-hover", "animation", "select1", "select2", "select-color",
                        "allow-spaces", "password", "length-limit", "rp-left", "rp-delete-count",
                        "tip-text", "tip-color", "next-tab", "next-enter"};
  // Each record gets its own text, so a slot that was copied by mistake shows whose value it
  // holds.
  for (const char* name : kept) {
    tk.wle_set(a, name, "a's");
    tk.wle_set(b, name, "b's");
  }
  tk.wle_set(b, "text", "b text");
  tk.wle_set(b, "margin-left", 7);
  int hover = tk.wle_load("<styles>h:{alpha:0.5;}</styles><layout><label hover[h]></label></layout>");
  tk.wle_copy(b, hover);  // b takes the label's state style ...
  // The copy replaced b's text with the label's, so it is written again.
  tk.wle_set(b, "text", "b text");
  tk.wle_copy(a, b);
  for (const char* name : kept) EXPECT_EQ(tk.wle_get(a, name), eng::Value("a's")) << name;
  EXPECT_EQ(tk.wle_get(a, "text"), eng::Value("b text"));
  // a began as a textbox and b as a canvas; the kind travels with the copy, from hover to b and
  // from b to a.
  EXPECT_EQ(tk.wle_get(a, "element-type"), eng::Value(et_label));
  EXPECT_EQ(tk.wle_get(a, "width"), eng::Value(size_min));
  EXPECT_EQ(tk.wle_children(a), std::vector<int>{child});  // its own list
  EXPECT_EQ(tk.wle_get(a, "children"), eng::Value(a));
  // ... and shares it, one map among the three.
  EXPECT_EQ(tk.state_style(a, slot::on_hover), tk.state_style(hover, slot::on_hover));
  EXPECT_EQ(tk.state_style(b, slot::on_hover), tk.state_style(hover, slot::on_hover));
  // The two comparisons above would also hold if all three pointers were null; this rules that
  // out.
  ASSERT_NE(tk.state_style(a, slot::on_hover), nullptr);
  // A shared style outlives the element it came from.
  tk.wle_destroy(hover, false);
  ASSERT_NE(tk.state_style(a, slot::on_hover), nullptr);
  EXPECT_EQ(*tk.state_style(a, slot::on_hover)->find(slot::alpha), eng::Value(0.5));
}

TEST_F(WintkRecords, ValuesWrittenByNameForgeNoStructure) {
  int parent = tk.wle_create(et_canvas);
  int child = tk.wle_create(et_label);
  int other = tk.wle_create(et_canvas);
  tk.wle_add(parent, child);
  // Several of these values are live ids, so code that took its structure from them would reach
  // real elements.
  const std::pair<const char*, eng::Value> writes[] = {
      {"children", other}, {"tween", 1},      {"tween_from", child}, {"tween_to", child},
      {"tween_proc", 0.5}, {"on-hover", 3},   {"child-cache", 0},    {"surface", 0},
  };
  for (const auto& [name, v] : writes) {
    tk.wle_set(parent, name, v);
    EXPECT_EQ(tk.wle_get(parent, name), v) << name;  // what was written comes back
  }
  EXPECT_EQ(tk.wle_children(parent), std::vector<int>{child});
  EXPECT_EQ(tk.wle_children(other), std::vector<int>{});
  EXPECT_EQ(tk.state_style(parent, slot::on_hover), nullptr);
  EXPECT_EQ(tk.wle_grab_element(tk.wle_children(parent), 0, 1), child);  // not tweening
  // "children" now reads as other's id, yet the release follows the real list: child goes with its
  // parent and other stays, leaving one of three.
  tk.wle_destroy(parent, false);  // the forged tween copies release nothing
  EXPECT_TRUE(tk.wle_live(other));
  EXPECT_FALSE(tk.wle_live(child));
  EXPECT_EQ(tk.live_count(), 1u);
}

TEST_F(WintkRecords, LinksCountOnlyWhileTheyNameALiveTextbox) {
  int tb = tk.wle_create(et_textbox);
  int second = tk.wle_create(et_textbox);
  int label = tk.wle_create(et_label);
  // The ids are tb 0, second 1 and label 2. So "1" spells a live textbox's id but is text, and 1.5
  // would become that id if it were cut to an integer; neither counts. A textbox may link to
  // itself.
  const struct {
    eng::Value written;
    int expected;
  } cases[] = {{second, second}, {label, -1}, {"1", -1}, {1.5, -1}, {-1, -1}, {1000, -1}, {tb, tb}};
  for (const auto& c : cases) {
    tk.wle_set(tb, "next-tab", c.written);
    EXPECT_EQ(tk.link(tb, slot::next_tab), c.expected) << c.written.str();
  }
  tk.wle_set(tb, "next-enter", second);
  tk.wle_destroy(second, false);
  EXPECT_EQ(tk.link(tb, slot::next_enter), -1);
  EXPECT_EQ(tk.wle_create(et_label), second);  // the id back, as another kind
  // next-enter was written as 1, and id 1 is alive again but is a label, so the kind check is what
  // rejects it.
  EXPECT_EQ(tk.link(tb, slot::next_enter), -1);
}

}  // namespace
}  // namespace wintk
