// Window documents: value literals, the three section parsers, the load
// with its fonts, replacing children, every error message and the limits.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/resources/resources.h"
#include "fixture.h"

namespace wintk {
namespace {

using WintkDocuments = ToolkitFixture;

// Opened in binary so that line ends stay as they are, because the dump is compared byte for byte.
// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string shown(const eng::Value& v) {
  // Numbers are printed bare and texts in quotes, so the number 5 and the text '5' differ in a
  // dump. Tabs are spelled out to stay visible.
  if (v.is_number()) return eng::number_to_exact_text(v.num());
  std::string out = "'";
  for (char c : v.text()) out += c == '\t' ? std::string("<TAB>") : std::string(1, c);
  return out + "'";
}

// What the load's layout writes, not the document.
bool laid_out(int s) {
  // The range tests rely on the order of the slot numbers: a document slot added between x1 and
  // y2, or between the render limits, would silently drop out of the dump.
  return (s >= slot::x1 && s <= slot::y2) || s == slot::content_w || s == slot::content_h ||
         s == slot::content_min_w || s == slot::content_min_h || s == slot::content_changed ||
         s == slot::child_cache || (s >= slot::render_min_width && s <= slot::render_max_height);
}

// One line per element in pre-order: kind, name, tag and text, every slot
// the document set (differing from a new record of its kind), the state
// styles and the Tab and Enter links (as pre-order positions); then the
// document's own constants.
std::string dump(Toolkit& tk, int root) {
  // Reference records are made in a separate toolkit, so that dumping creates no elements in the
  // one under test, whose live count the caller checks afterwards.
  eng::Runtime rt;
  eng::Renderer r;
  Toolkit fresh(rt, r, test_options());
  std::vector<std::pair<int, int>> order;
  std::map<int, int> position;
  // The lambda receives itself as its first argument in order to recurse. Each element gets its
  // position before its children do, and dumps show these positions instead of ids, so they do not
  // depend on which ids were handed out.
  auto walk = [&](auto& self, int el, int depth) -> void {
    position[el] = static_cast<int>(order.size());
    order.emplace_back(el, depth);
    for (int c : tk.wle_children(el)) self(self, c, depth + 1);
  };
  walk(walk, root, 0);
  // A link that leads out of the dumped tree has no position, and map::at then throws, so a stray
  // link cannot pass unnoticed.
  auto at = [&](int el) { return el == -1 ? std::string("-1") : "#" + std::to_string(position.at(el)); };
  std::ostringstream out;
  for (const auto& [el, depth] : order) {
    int kind = static_cast<int>(tk.num(el, slot::element_type));
    // Defaults are compared with a new record of the same kind, since kinds may start with
    // different values.
    int ref = fresh.wle_create(kind);
    out << std::string(2 * depth, ' ') << "#" << position[el] << " kind=" << kind
        << " name=" << shown(tk.slot(el, slot::name)) << " tag=" << shown(tk.slot(el, slot::tag_name))
        << " text=" << shown(tk.slot(el, slot::text)) << "\n";
    for (int s = 1; s < slot_count; ++s) {
      // Skipped here are the slots printed on the element's first line, the links and state
      // styles, which are printed below in a form free of ids, and whatever the layout writes.
      if (s == slot::name || s == slot::tag_name || s == slot::text || s == slot::element_type ||
          s == slot::next_tab || s == slot::next_enter || state_index(s) >= 0 || laid_out(s))
        continue;
      if (!(tk.slot(el, s) == fresh.slot(ref, s)))
        out << std::string(2 * depth, ' ') << "  " << property_name(s) << "=" << shown(tk.slot(el, s)) << "\n";
    }
    for (int s : state_slots) {
      const Style* style = tk.state_style(el, s);
      if (!style) continue;
      out << std::string(2 * depth, ' ') << "  " << property_name(s) << "{";
      for (const auto& [k, v] : style->entries()) out << " " << property_name(k) << "=" << shown(v);
      out << " }\n";
    }
    if (kind == et_textbox)
      out << std::string(2 * depth, ' ') << "  tab=" << at(tk.link(el, slot::next_tab))
          << " enter=" << at(tk.link(el, slot::next_enter)) << "\n";
  }
  // Constants whose names are also global are left out, so a document constant that reuses a
  // global name does not appear.
  for (const auto& [name, value] : *tk.wle_get_constantdata(root))
    if (!tk.global_constants().count(name)) out << "constant " << shown(name) << "=" << shown(value) << "\n";
  return out.str();
}

TEST_F(WintkDocuments, QuirksDocumentBuildsItsCheckedInTree) {
  const std::string dir = WINTK_TEST_DIR;
  int root = load(read_file(dir + "/quirks.txt"));
  std::string got = dump(tk, root);
  // With WINTK_WRITE_DUMP set, the expected file is rewritten first and the comparison then passes
  // by itself; the change has to be judged from the file's difference. The temporary stream is
  // closed at the end of this statement, before the file is read back.
  if (std::getenv("WINTK_WRITE_DUMP")) std::ofstream(dir + "/quirks.dump", std::ios::binary) << got;
  EXPECT_EQ(got, read_file(dir + "/quirks.dump"));
  // The first top-level canvas belongs to no window and is gone with its tree.
  EXPECT_EQ(tk.live_count(), 11u);
}

TEST_F(WintkDocuments, ValueLiterals) {
  const Constants constants = {{"@k", 5}, {"@t", "text"}};
  // A text literal loses its first and last character, whether or not the last is a quote:
  // "'unclosed" gives "unclose". It is a whole character that goes, not a byte, so "'ж" becomes
  // empty. Hex digits may have either case and a "$" alone is 0. Blanks around a number are
  // ignored.
  const struct {
    std::string literal;
    eng::Value value;
  } cases[] = {
      {"$FF", 255},      {"$ff", 255},       {"$0000FF", 255},   {"$", 0},          {"$10", 16},
      {"'quoted'", "quoted"}, {"\"dq\"", "dq"}, {"'", ""},      {"\"", ""},        {"'unclosed", "unclose"},
      {"'a;b:c'", "a;b:c"}, {"'жук'", "жук"}, {"'ж", ""},       {"@k", 5},         {"@t", "text"},
      {"true", 1},       {"false", 0},       {"max", -11},       {"min", -10},      {"preferred", -12},
      {"top", 0},        {"bottom", 1},      {"stretch", 0},     {"crop-center", 1}, {"crop", 2},
      {"scale", 3},      {"sin", 1},         {"ease", 2},        {"shake", 3},      {"12", 12},
      {"-0.5", -0.5},    {"1e2", 100},       {" 7 ", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_value(c.literal, &constants), c.value) << c.literal;
  // Keywords are exact.
  EXPECT_EQ(fatal_of([&] { tk.wle_parse_value("TRUE", nullptr); }), "Invalid value: 'TRUE'");
}

TEST_F(WintkDocuments, ConstantsSectionPairs) {
  // The global constants are passed for lookup, which is how @e gets its number from @c_text. The
  // names defined by the text itself do not take part in that lookup.
  Constants c = parse_valuelist(
      "@a:1;@a:2;\n\t@b:'x;y:\n z'; @c:3;@d:\"it's\";@e:@c_text;@last:9", &tk.global_constants());
  EXPECT_EQ(c.at("@a"), eng::Value(1));           // the first pair wins
  EXPECT_EQ(c.at("@b"), eng::Value("x;y:\n z"));  // quoted: anything but its quote
  EXPECT_EQ(c.count("@c"), 0u);                   // a blank after ";" starts the name
  EXPECT_EQ(c.at(" @c"), eng::Value(3));
  EXPECT_EQ(c.at("@d"), eng::Value("it's"));
  EXPECT_EQ(c.at("@e"), eng::Value(1787748));
  EXPECT_EQ(c.count("@last"), 0u);  // no ";"
  // Constants of the same section are not visible to each other.
  EXPECT_EQ(fatal_of([&] { load("<constants>@x:1;@y:@x;</constants>"); }), "Constant does not exist: @x");
}

TEST_F(WintkDocuments, StylesSectionBlocks) {
  StyleRegistry reg;
  // Each block shows one rule for the reader of styles. The last one is deliberately left
  // unclosed, so it has to stay last or it would swallow those after it.
  parse_styles(
      "before:{ margin:5; margin-left:0; }\n"
      "after:{ margin-left:0; margin:5; }\n"
      "outer:{ alpha:0.5; nested:{ color:$FF; } padding:3; padding-top:1; }\n"
      "bg:{ background:$AA; }\n"
      "alpha_first:{ background-alpha:0.3; background-2:1; }\n"
      "alpha_last:{ background:2; background-alpha:0.4; }\n"
      "bg_keeps:{ background-3:7; background:8; }\n"
      "quoted:{ text:'a b c'; }\n"
      "empty:{}\n"
      "twice:{ alpha:0.1; alpha:0.2; }\n"
      "twice:{ alpha:0.9; }\n"
      "open:{ alpha:0.7; inner:{}",
      reg, nullptr);
  // A missing property comes back as the text "unset", which no block here sets, so an absent
  // value cannot be mistaken for 0.
  auto get = [&](const char* block, int s) {
    const eng::Value* v = find_style(reg, block).find(s);
    return v ? *v : eng::Value("unset");
  };
  // The shorthand fills only the sides that are not set on their own, in whichever order the two
  // are written: left stays 0 and the rest become 5.
  for (const char* b : {"before", "after"}) {
    EXPECT_EQ(get(b, slot::margin_left), eng::Value(0)) << b;
    EXPECT_EQ(get(b, slot::margin_right), eng::Value(5)) << b;
    EXPECT_EQ(get(b, slot::margin_top), eng::Value(5)) << b;
    EXPECT_EQ(get(b, slot::margin_bottom), eng::Value(5)) << b;
  }
  // A nested block is registered under its path, "outer.nested". Its size of 1 shows that it takes
  // nothing over from the block around it.
  EXPECT_EQ(find_style(reg, "outer.nested").size(), 1u);
  EXPECT_EQ(get("outer.nested", slot::color), eng::Value(255));
  EXPECT_EQ(get("outer", slot::color), eng::Value("unset"));
  EXPECT_EQ(get("outer", slot::padding_top), eng::Value(1));  // after the nested block: still outer's
  EXPECT_EQ(get("outer", slot::padding_left), eng::Value(3));
  for (int s : {slot::background_1, slot::background_2, slot::background_3, slot::background_4})
    EXPECT_EQ(get("bg", s), eng::Value(170));
  // The background shorthand also makes the background opaque, unless the block sets the alpha
  // itself; the next two checks cover that in both orders.
  EXPECT_EQ(get("bg", slot::background_alpha), eng::Value(1));
  EXPECT_EQ(get("alpha_first", slot::background_alpha), eng::Value(0.3));
  EXPECT_EQ(get("alpha_last", slot::background_alpha), eng::Value(0.4));
  // As with margins, the corner set on its own keeps 7 while the shorthand gives the others 8.
  EXPECT_EQ(get("bg_keeps", slot::background_3), eng::Value(7));
  EXPECT_EQ(get("bg_keeps", slot::background_4), eng::Value(8));
  // In styles, blanks are removed even inside quotes, unlike in the constants section.
  EXPECT_EQ(get("quoted", slot::text), eng::Value("abc"));
  EXPECT_TRUE(find_style(reg, "empty").empty());
  // Within a block the later value replaces the earlier one, but a second block of the same name
  // is ignored: 0.2 stands, neither 0.1 nor 0.9.
  EXPECT_EQ(get("twice", slot::alpha), eng::Value(0.2));
  EXPECT_EQ(get("open", slot::alpha), eng::Value(0.7));  // left open at the end: it stands
}

TEST_F(WintkDocuments, OnlyALayoutSectionLoads) {
  int root = load("<layout><label name[only]>hi</label></layout>");
  EXPECT_EQ(tk.wle_get(root, "text"), eng::Value("hi"));
  EXPECT_TRUE(tk.wle_get_styledata(root)->empty());
  // With no constants section the window sees just the global ones.
  EXPECT_EQ(tk.wle_get_constantdata(root)->size(), tk.global_constants().size());
  // Missing opening or closing tags, or a closing tag first: the section is empty.
  for (const char* doc : {"</styles>a:{</styles><layout><label></label></layout>",
                          "<layout><label></label></layout><styles>x",
                          "</styles><styles>a<layout><label></label></layout>"})
    EXPECT_NE(load(doc), -1) << doc;
  // A document without elements is no error; it simply gives no root.
  EXPECT_EQ(load("<layout></layout>"), -1);
  EXPECT_EQ(load(""), -1);
}

TEST_F(WintkDocuments, TextboxesFormATabRing) {
  int root = load(
      "<layout><canvas><textbox name[a]></textbox><label></label><textbox name[b]></textbox></canvas></layout>");
  // The label between the two boxes is passed over. Tab wraps from the last box to the first,
  // while Enter stops at the last one.
  int a = tk.wle_find(root, "a"), b = tk.wle_find(root, "b");
  EXPECT_EQ(tk.link(a, slot::next_tab), b);
  EXPECT_EQ(tk.link(a, slot::next_enter), b);
  EXPECT_EQ(tk.link(b, slot::next_tab), a);
  EXPECT_EQ(tk.wle_get(b, "next-enter"), eng::Value(-1));  // Enter submits at the last
  // A lone textbox is its own successor, so Tab stays on it.
  int single = load("<layout><textbox></textbox></layout>");
  EXPECT_EQ(tk.link(single, slot::next_tab), single);
  EXPECT_EQ(tk.wle_get(single, "next-enter"), eng::Value(-1));
}

TEST_F(WintkDocuments, SlashesEndTagsTheirOwnWay) {
  // Without a blank before the slash, the tag is taken as a closing tag for label while canvas is
  // the open element. With the blank, as in the load further down, it makes an element and closes
  // it at once.
  EXPECT_EQ(fatal_of([&] { load("<layout><canvas><label/></canvas></layout>"); }),
            "CVWLS: Wrong closing tag for 'canvas': label' at line 0: el/></canvas> (2)");
  EXPECT_EQ(fatal_of([&] { load("<layout><label></button></layout>"); }),
            "CVWLS: Wrong closing tag for 'label': button' at line 0: ton> (2)");
  int root = load("<layout><canvas><label /><label name[x] / ></canvas></layout>");
  EXPECT_EQ(tk.wle_children(root).size(), 2u);
  // A closing tag with a slash before its ">" still closes.
  int closed = load("<layout><canvas><label>t</label /></canvas></layout>");
  EXPECT_EQ(tk.wle_children(closed).size(), 1u);
}

TEST_F(WintkDocuments, ItemsLoseBlanksTextKeepsThem) {
  int kept = load("<layout><label>  keep  these   blanks </label></layout>");
  EXPECT_EQ(tk.wle_get(kept, "text"), eng::Value("keep  these   blanks "));  // leading ones go
  int lost = load("<layout><label name[two words] property[tip-text='a b']></label></layout>");
  // Values in square brackets lose all their blanks, including those inside quotes, as the tip
  // text below shows.
  EXPECT_EQ(tk.wle_get(lost, "name"), eng::Value("twowords"));
  EXPECT_EQ(tk.wle_get(lost, "tip-text"), eng::Value("ab"));
  // The text between the tags, empty here, replaces a text a property set.
  int replaced = load("<layout><label property[text='set']></label></layout>");
  EXPECT_EQ(tk.wle_get(replaced, "text"), eng::Value(""));
}

TEST_F(WintkDocuments, ElementTextConstantsAndEscapes) {
  // Leading blanks are skipped before the "@" is looked for, and "\@" keeps it from being read as
  // a constant. A bare slash disappears, an escape that is not known keeps its backslash, and a
  // constant holding a number gives a number, not its text.
  const struct {
    std::string markup;
    eng::Value text;
  } cases[] = {
      {"   @txt_login", "Login"},
      {"\\@txt_login", "@txt_login"},
      {"a\\/b\\,c\\<d\\>\\[e\\]\\\\", "a/b,c<d>[e]\\"},
      {"a/b", "ab"},
      {"\\x", "\\x"},
      {"@c_text", 1787748},
  };
  for (const auto& c : cases) {
    int root = load("<layout><label>" + c.markup + "</label></layout>");
    EXPECT_EQ(tk.wle_get(root, "text"), c.text) << c.markup;
  }
}

TEST_F(WintkDocuments, StyleItemsApplyInOrderStateItemsKeepTheLast) {
  // The style list applies both blocks, so b's color replaces a's and a's alpha is in turn
  // replaced by the later property. The hover list is different: b alone is kept, so its style has
  // one entry and no alpha from a.
  int root = load(
      "<styles>a:{alpha:0.5; color:1;} b:{color:2;}</styles>"
      "<layout><label style[a,b] hover[a,b] property[alpha=0.25]></label></layout>");
  EXPECT_EQ(tk.wle_get(root, "color"), eng::Value(2));
  EXPECT_EQ(tk.wle_get(root, "alpha"), eng::Value(0.25));  // later attribute wins
  const Style* hover = tk.state_style(root, slot::on_hover);
  ASSERT_NE(hover, nullptr);
  EXPECT_EQ(hover->size(), 1u);
  EXPECT_EQ(*hover->find(slot::color), eng::Value(2));
  // A private copy: the registry's block is another map.
  EXPECT_NE(hover, &tk.wle_get_styledata(root)->at("b"));
}

TEST_F(WintkDocuments, LastTopLevelElementIsTheRoot) {
  size_t before = tk.live_count();
  int root = load("<layout><canvas></canvas><label></label></layout>");
  EXPECT_EQ(tk.wle_get(root, "tag-name"), eng::Value("label"));
  // The canvas that came first is destroyed by the load, which leaves one new element.
  EXPECT_EQ(tk.live_count(), before + 1);
  // Elements left open count as closed; the root is the outermost.
  int open = load("<layout><canvas><label></layout>");
  // Neither tag was closed, and the label still ends up as a child of the canvas.
  EXPECT_EQ(tk.wle_get(open, "tag-name"), eng::Value("canvas"));
  EXPECT_EQ(tk.parent_of(open), -1);
  EXPECT_EQ(tk.wle_children(open).size(), 1u);
  // A self-closing tag with nothing open is a top-level element too.
  int lone = load("<layout><arrow /></layout>");
  EXPECT_EQ(tk.wle_get(lone, "tag-name"), eng::Value("arrow"));
}

TEST_F(WintkDocuments, DocumentsCannotForgeStructure) {
  // A second, unrelated window, whose id the next document writes into slots that normally hold
  // elements.
  int other = load("<layout><canvas name[other]><label></label></canvas></layout>");
  std::string o = std::to_string(other);
  int root = load(
      "<styles>s:{tween_to:" + o + "; on-open:1; surface:3; child-cache:1;}</styles>"
      "<layout><canvas style[s] property[children=" + o + "] property[tween_from=" + o + "] property[tween=1]"
      " property[on-hover=3] property[surface=0] property[child-cache=0]>"
      "<textbox property[next-tab=" + o + "]></textbox></canvas></layout>");
  EXPECT_NE(root, -1);
  EXPECT_EQ(tk.wle_get(root, "children"), eng::Value(other));  // written, and given back
  // The number written to "children" can be read back, but the real child list is kept apart from
  // it and holds just the textbox.
  EXPECT_EQ(tk.wle_children(root).size(), 1u);
  EXPECT_EQ(tk.state_style(root, slot::on_hover), nullptr);
  int tb = tk.wle_children(root)[0];
  EXPECT_EQ(tk.link(tb, slot::next_tab), tb);  // the ring closes over the forged link
  // If destruction followed the written ids it would take the other window along; the two checks
  // below prove that the other tree stays whole.
  tk.wle_destroy(root, false);
  EXPECT_TRUE(tk.wle_live(other));
  EXPECT_EQ(tk.wle_children(other).size(), 1u);
}

TEST_F(WintkDocuments, DocumentTweenTypesMustBeKnown) {
  // Each value is tried in a style block and as a property, since both ways must accept the same
  // four types: 0 to 3, with 1 to 3 also known by name.
  for (const char* ok : {"0", "1", "2", "3", "sin", "ease", "shake"}) {
    std::string v = ok;
    EXPECT_NE(load("<styles>s:{tween-type:" + v + ";}</styles><layout><label property[tween-type=" + v +
                   "] style[s]></label></layout>"),
              -1)
        << ok;
  }
}

TEST_F(WintkDocuments, ReplaceChildrenSwapsTheListInPlace) {
  int root = load(
      "<constants>@word:'from the window';</constants><styles>big:{alpha:0.5;}</styles>"
      "<layout><canvas><scrollbox name[list]><label>old</label></scrollbox></canvas></layout>");
  int list = tk.wle_find(root, "list");
  // The caches are built and the change flags cleared first, so the -1 and 1 expected later can
  // only come from the replacement.
  tk.wle_build_cache(root);
  tk.wle_build_cache(list);
  tk.wle_set(root, "content-changed", 0);
  tk.wle_set(list, "content-changed", 0);
  int old_child = tk.wle_children(list)[0];
  tk.wle_replace_children(root, list,
                          "<label style[big]>@word</label><textbox name[p]></textbox><textbox name[q]></textbox>");
  const std::vector<int>& kids = tk.wle_children(list);
  ASSERT_EQ(kids.size(), 3u);
  // The new children are read with the window's own constants and styles, which is why the root is
  // passed along with the list.
  EXPECT_EQ(tk.wle_get(kids[0], "text"), eng::Value("from the window"));
  EXPECT_EQ(tk.wle_get(kids[0], "alpha"), eng::Value(0.5));
  int p = tk.wle_find(root, "p"), q = tk.wle_find(root, "q");
  // Replacing children also rebuilds the Tab ring, here for the two new textboxes.
  EXPECT_EQ(tk.link(p, slot::next_tab), q);
  EXPECT_EQ(tk.link(q, slot::next_tab), p);
  EXPECT_EQ(tk.wle_get(root, "child-cache"), eng::Value(-1));
  EXPECT_EQ(tk.wle_get(list, "child-cache"), eng::Value(-1));
  EXPECT_EQ(tk.wle_get(root, "content-changed"), eng::Value(1));
  EXPECT_EQ(tk.wle_get(list, "content-changed"), eng::Value(1));
  EXPECT_FALSE(tk.wle_live(old_child) && tk.parent_of(old_child) == list);

  // A refused replacement leaves the old children where they were.
  size_t live = tk.live_count();
  // The label is already built when the unknown tag is met, so it has to be destroyed again: the
  // live count must not change.
  EXPECT_EQ(tk.try_replace_children(root, list, "<label></label><bogus></bogus>"),
            "Unknown tag name: 'bogus' at line 0: gus></bogus> (1)");
  EXPECT_EQ(tk.wle_children(list), kids);
  EXPECT_EQ(tk.live_count(), live);
  EXPECT_EQ(fatal_of([&] { tk.wle_replace_children(root, list, "<bogus>"); }),
            "Unknown tag name: 'bogus' at line 0: gus> (1)");
  // Styles belong to the window's root, so a list inside it cannot take the root's place in the
  // first argument.
  EXPECT_EQ(fatal_of([&] { tk.wle_replace_children(list, list, "<label></label>"); }),
            "Style data is -1 (not found). Please check your parameters to wle_parse_layout");
}

TEST_F(WintkDocuments, ParseLayoutWithAParentAppendsEveryTopLevelElement) {
  StyleRegistry reg;
  int parent = tk.wle_create(et_canvas);
  // With a parent given, each top-level element is kept and the last is returned. Without one, as
  // in the loads above, only the last survives.
  int result = tk.wle_parse_layout("<label></label><arrow /><canvas></canvas>", &reg, nullptr, parent);
  ASSERT_EQ(tk.wle_children(parent).size(), 3u);
  EXPECT_EQ(tk.wle_children(parent)[2], result);
  EXPECT_EQ(tk.wle_get(tk.wle_children(parent)[1], "tag-name"), eng::Value("arrow"));
}

TEST_F(WintkDocuments, LoaderMakesItsFontsOnce) {
  std::vector<std::tuple<std::string, double, bool>> asked;
  eng::Runtime rt;
  eng::Renderer r;
  ToolkitOptions o;
  // Every request is recorded and answered with a usable font, so the loader goes through its
  // whole list. The second load below must add no request.
  o.make_font = [&](eng::FontStore& fonts, std::string_view family, double size, bool bold) {
    asked.emplace_back(std::string(family), size, bold);
    return fonts.add_test_font();
  };
  Toolkit t(rt, r, o);
  t.wle_load("<layout><label></label></layout>");
  t.wle_load("<layout><label></label></layout>");
  using A = std::tuple<std::string, double, bool>;
  EXPECT_EQ(asked, (std::vector<A>{A{"Arial Black", 24, true}, A{"Verdana", 16, false}, A{"Verdana", 10, true}}));
  EXPECT_NE(t.globals().f_title, -1);
  EXPECT_NE(t.globals().f_small, -1);
}

TEST_F(WintkDocuments, AFontWithoutHeightStopsTheLoaderForGood) {
  // No font made, or an id the store does not hold: neither measures a height.
  for (int title : {-1, 9999}) {
    int made = 0;
    eng::Runtime rt;
    eng::Renderer r;
    ToolkitOptions o;
    // Only the first request gets the bad id; later ones would succeed. A count of 1 after two
    // loads therefore shows that the loader neither went on to the next font nor tried again.
    o.make_font = [&](eng::FontStore& fonts, std::string_view, double, bool) {
      ++made;
      if (made == 1) return title;
      return fonts.add_test_font();
    };
    Toolkit t(rt, r, o);
    t.wle_load("<layout><label></label></layout>");
    t.wle_load("<layout><label></label></layout>");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(t.globals().f_title, -1);
    EXPECT_EQ(t.globals().f_text, -1);
    EXPECT_EQ(t.globals().f_load, 0);
    EXPECT_TRUE(t.made_fonts().empty());
  }
}

TEST_F(WintkDocuments, FamilyFontsComeFromTheFamilyRows) {
  // The family rows of the asset table alone.
  std::istringstream table(read_file(std::string(WINTK_TEST_DIR) + "/../../assets/fonts.tsv"));
  std::string rows, line;
  while (std::getline(table, line))
    if (line.find("\tfamily\t") != std::string::npos) rows += line + "\n";
  std::string error;
  std::optional<eng::ResourceRegistry> registry = eng::ResourceRegistry::parse({"", "", "", rows}, &error);
  ASSERT_TRUE(registry) << error;
  FontMaker maker = family_fonts(*registry);
  for (bool bold : {false, true}) {
    int id = maker(renderer.fonts(), "Verdana", 16, bold);
    ASSERT_NE(id, -1);
    // A positive height is what the loader asks of a font before it goes on, so this is checked
    // for both weights before the maker is given to a toolkit.
    EXPECT_GT(eng::text_height(renderer.fonts().get(id), "Ag"), 0);
  }
  eng::Runtime rt;
  eng::Renderer r;
  ToolkitOptions o;
  o.make_font = maker;
  Toolkit t(rt, r, o);
  t.wle_load("<layout><label></label></layout>");
  EXPECT_EQ(t.made_fonts().size(), 3u);
}

// Every error a document can raise, each with its exact text; a refused
// document leaves no element and no registration behind.
TEST_F(WintkDocuments, EveryErrorMessage) {
  // A window that stays open during all the rows, so the counts also reveal a failed load that
  // destroys too much.
  load("<styles>s:{alpha:1;}</styles><layout><canvas><label>alive</label></canvas></layout>");
  // Each of the three documents goes over its limit by exactly one: a byte more than 4194304, 65
  // nested canvases for a limit of 64, and 20000 labels inside a canvas, which makes 20001
  // elements.
  const std::string big(max_document_bytes + 1, ' ');
  std::string deep, many = "<layout><canvas>";
  for (int i = 0; i < max_nesting + 1; ++i) deep += "<canvas>";
  for (int i = 0; i < max_parse_elements; ++i) many += "<label />";
  many += "</canvas></layout>";
  // An empty registry gets the first row past the check for missing styles, so that the missing
  // constants are what is reported.
  StyleRegistry empty_registry;
  // Line numbers in the messages start at 0. Positions in style errors count from 1 in the text
  // with its blanks removed: in "b:{alpha:1;}}x" the surplus brace is character 13.
  const struct {
    std::string doc;
    std::string message;
    int entry = 0;  // 0 wle_load, 1 a layout without constants, 2 a layout without styles
  } rows[] = {
      {"<label property[text=@x]></label>", "Cannot use constants here: @x", 1},
      {"<constants>@a:@nope;</constants>", "Constant does not exist: @nope"},
      {"<layout><label>@nope</label></layout>", "Constant does not exist: @nope"},
      {"<constants>@a:1:b;</constants>", "CVWML: Unexpected token ':' near :b;"},
      {"<constants>\"x\";</constants>", "CVWML: Unexpected token '\"' near \"x\";"},
      {"<styles>a:1;b:{c:2;}</styles>", "Error while parsing styles: property 'a' out of bounds: 'a:1;b:{c:2;}'"},
      {"<styles> a : 1 ; </styles>", "Error while parsing styles: property 'a' out of bounds: ' a : 1 ; '"},
      {"<styles>b:{children:1;}</styles>", "Unknown parameter: children"},
      {"<styles>b:{colour:1;}</styles>", "Unknown parameter: colour"},
      {"<styles>b:{ alpha:1; }} x</styles>", "Error while parsing styles: too many } at pos 13 in code b:{alpha:1;}}x"},
      {"<layout><label style[nope]></label></layout>", "Undefined style name 'nope'"},
      {"<layout><label hover[nope]></label></layout>", "Undefined style name 'nope'"},
      {"<label></label>", "Style data is -1 (not found). Please check your parameters to wle_parse_layout", 2},
      {"<layout><lable></lable></layout>", "Unknown tag name: 'lable' at line 0: ble></lable> (1)"},
      {"<layout>\n<lable name[x]></lable></layout>", "Unknown tag name: 'lable' at line 1: ble name[x]></lable> (1)"},
      {"<layout><label name></label></layout>", "CVWLS: Unfinished tagname label at position 12 near parameter name name"},
      {"<layout><label name[x></label></layout>", "CVWLS: Unfinished parameter label at position 14 near parameter name name"},
      {"<layout><label></button></layout>", "CVWLS: Wrong closing tag for 'label': button' at line 0: ton> (2)"},
      {"<layout><label>[</label></layout>", "Unexpected token '['"},
      {"<layout><label>a,b</label></layout>", "Unexpected token ','"},
      {"<layout><label>a]b</label></layout>", "Unexpected token ']'"},
      {"<layout><label colour[1]></label></layout>", "Unknown parameter name 'colour'"},
      {"<layout><label property[colour=1]></label></layout>", "Trying to access element colour"},
      {"<layout><label property[x]></label></layout>", "Trying to access element "},
      // Ours.
      {"<layout><label property[alpha=]></label></layout>", "Invalid value: ''"},
      {"<layout><label property[alpha=abc]></label></layout>", "Invalid value: 'abc'"},
      {"<layout><label property[alpha=$fg]></label></layout>", "Invalid value: '$fg'"},
      {"<layout><label property[alpha=inf]></label></layout>", "Invalid value: 'inf'"},
      {"<styles>abc</styles>", "Error while parsing styles: missing ':' at pos 1"},
      {"<styles>a:{b:1}</styles>", "Error while parsing styles: missing ';' at pos 4"},
      {"<styles>a:{alpha:1;}c:{color:2;</styles>", "Error while parsing styles: missing ';' at pos 16"},
      {"<layout>></layout>", "Unexpected token '>'"},
      {"<layout><label>a>b</label></layout>", "Unexpected token '>'"},
      {"<layout></label></layout>", "CVWLS: Closing tag 'label' has no open tag at line 0"},
      {"<layout><label></label>\n</label></layout>", "CVWLS: Closing tag 'label' has no open tag at line 1"},
      {"<styles>a:{tween-type:7;}</styles>", "Unknown tween type 7"},
      {"<styles>a:{tween-type:'x';}</styles>", "Unknown tween type x"},
      {"<layout><label property[tween-type=-1]></label></layout>", "Unknown tween type -1"},
      {big, "Window document is larger than 4194304 bytes"},
      {"<layout>" + deep + "</layout>", "Window layout nests deeper than 64 elements at line 0"},
      {many, "Window layout makes more than 20000 elements"},
  };
  for (const auto& row : rows) {
    // Taken anew for each row, so a row that leaks is named by its own message and does not make
    // the following rows fail.
    size_t live = tk.live_count(), windows = tk.registered_windows();
    std::string got;
    if (row.entry == 0) got = fatal_of([&] { load(row.doc); });
    if (row.entry == 1) got = fatal_of([&] { tk.wle_parse_layout(row.doc, &empty_registry, nullptr, -1); });
    if (row.entry == 2) got = fatal_of([&] { tk.wle_parse_layout(row.doc, nullptr, nullptr, -1); });
    EXPECT_EQ(got, row.message) << row.doc.substr(0, 80);
    EXPECT_EQ(tk.live_count(), live) << row.doc.substr(0, 80);
    EXPECT_EQ(tk.registered_windows(), windows) << row.doc.substr(0, 80);
    int root = -1;
    if (row.entry == 0) {
      // The same document through the call that returns its error instead of stopping: the text
      // must be the same, and the check below shows that nothing is left behind on this path
      // either.
      EXPECT_EQ(tk.try_load(row.doc, &root), row.message);
    }
    EXPECT_EQ(tk.live_count(), live);
  }
}

TEST_F(WintkDocuments, BrokenUtf8IsRepairedBeforeReading) {
  // The literal is split after \xff because a hex escape takes every hex digit that follows, and
  // "b" is one. The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, the three bytes
  // expected below, and the characters around it stay.
  int root = load("<layout><label>a\xff" "b</label></layout>");
  EXPECT_EQ(tk.wle_get(root, "text"), eng::Value("a\xEF\xBF\xBD" "b"));
}

}  // namespace
}  // namespace wintk
