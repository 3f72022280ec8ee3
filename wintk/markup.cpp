// The layout section: the element tree in a tag markup, read character by
// character. A parse either succeeds whole or leaves nothing behind: every
// element it made is released when it fails.
//
//   tables        tag names -> kinds, state attributes -> state slots
//   characters    the per-character rules of the five states
//   tags          tag name end, tag end (open, close, self-close)
//   items         name, style, property and the state attributes
//   text          the text of a closed element
//   end           the tab ring, the result, the top-level elements
#include <unordered_set>

#include "engine/base/text.h"
#include "wintk/element.h"

namespace wintk {

namespace {

const std::pair<std::string_view, int> kTags[] = {
    {"label", et_label},   {"button", et_label},  {"textbox", et_textbox},
    {"arrow", et_arrow},   {"multielement", et_multielement},
    {"container", et_container}, {"canvas", et_canvas}, {"scrollbox", et_scrollbox},
};

const std::pair<std::string_view, int> state_attributes[] = {
    {"hover", slot::on_hover},
    {"unhover", slot::on_unhover},
    {"open", slot::on_open},
    {"onopen", slot::on_open},
    {"close", slot::on_close},
    {"onclose", slot::on_close},
    {"special", slot::on_special},
    {"onspecial", slot::on_special},
    {"unspecial", slot::on_unspecial},
    {"onunspecial", slot::on_unspecial},
    {"extrawindow", slot::on_extrawindow},
    {"onextrawindow", slot::on_extrawindow},
    {"unextrawindow", slot::on_unextrawindow},
    {"onunextrawindow", slot::on_unextrawindow},
    {"error", slot::on_error},
    {"onerror", slot::on_error},
    {"unerror", slot::on_unerror},
    {"onunerror", slot::on_unerror},
};

bool escapable(char c) {
  return c == '<' || c == '>' || c == '/' || c == '[' || c == ']' || c == ',' || c == '\\';
}

}  // namespace


class LayoutParser {
 public:
  LayoutParser(Toolkit& tk, std::string_view text, const StyleRegistry* registry,
               const Constants* constants)
      : tk_(tk), text_(text), registry_(registry), constants_(constants) {}

  ParsedLayout run() {
    try {
      parse();
      return finish();
    } catch (...) {
      for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (tk_.wle_live(*it)) tk_.release(*it);
      throw;
    }
  }

 private:
  enum State { tag_name = 1, attributes = 2, value = 3, text = 4, outside = 5 };
  enum class End { open, close, self_close };

  Toolkit& tk_;
  std::string_view text_;
  const StyleRegistry* registry_;
  const Constants* constants_;

  State state_ = outside;
  std::string tag_, attr_, item_, text_field_;
  int line_ = 0;
  bool opened_ = false, slash_ = false;
  End end_ = End::open;
  int made_here_ = -1;  // the element this tag made, -1 for a closing tag
  std::vector<int> stack_;
  std::vector<int> made_, textboxes_;
  ParsedLayout out_;
  std::unordered_set<int> top_set_;
  size_t i_ = 0;

  [[noreturn]] void fail(std::string text) { throw DocumentError(std::move(text)); }

  std::string sink_;  // state 5 keeps nothing

  std::string& field() {
    switch (state_) {
      case tag_name: return tag_;
      case attributes: return attr_;
      case value: return item_;
      case text: return text_field_;
      default: sink_.clear(); return sink_;
    }
  }

  // Up to `chars` characters of the text from 3 characters before the current one.
  std::string near_here(size_t chars) const {
    size_t cp = char_position(text_, i_) - 1;
    return eng::utf8_substr(text_, cp >= 3 ? cp - 3 : 0, chars);
  }

  // -- Characters --------------------------------------------------------------
  void parse() {
    if (!registry_) fail("Style data is -1 (not found). Please check your parameters to wle_parse_layout");
    if (text_.size() > max_document_bytes)
      fail("Window document is larger than " + std::to_string(max_document_bytes) + " bytes");
    for (i_ = 0; i_ < text_.size(); ++i_) {
      char c = text_[i_];
      if (c == '\r' || c == '\n') {
        ++line_;
        c = ' ';
      } else if (c == '\t') {
        if (state_ == text) {
          opened_ = false;
          text_field_ += "\\t";  // kept as a backslash and the letter t
          continue;
        }
        c = ' ';
      }
      handle(c);
    }
  }

  void handle(char c) {
    switch (c) {
      case '<':
        state_ = tag_name;
        opened_ = true;
        slash_ = false;
        return;
      case ' ':
        opened_ = false;
        if (state_ == tag_name) tag_name_end(100);
        else if (state_ == text) text_field_ += ' ';
        return;  // blanks never reach names or items
      case '>':
        tag_end();
        return;
      case '\\':
        if (i_ + 1 < text_.size() && escapable(text_[i_ + 1])) {
          field() += text_[++i_];
        } else {
          field() += '\\';
        }
        return;
      case '/':
        if (opened_) end_ = End::close;
        else slash_ = true;
        return;  // never kept
      case '[':
        if (state_ != attributes) fail("Unexpected token '['");
        state_ = value;
        return;
      case ',':
      case ']':
        if (state_ != value) fail(std::string("Unexpected token '") + c + "'");
        apply_item();
        item_.clear();
        if (c == ']') {
          state_ = attributes;
          attr_.clear();
        }
        return;
      default:
        field() += c;
    }
  }

  // -- Tags ----------------------------------------------------------------------
  void tag_name_end(size_t excerpt_chars) {
    int kind = 0;
    for (const auto& [name, k] : kTags)
      if (tag_ == name) kind = k;
    if (kind == 0)
      fail("Unknown tag name: '" + tag_ + "' at line " + std::to_string(line_) + ": " +
           near_here(excerpt_chars) + " (1)");
    made_here_ = -1;
    if (end_ == End::open) {
      if (made_.size() >= static_cast<size_t>(max_parse_elements))
        fail("Window layout makes more than " + std::to_string(max_parse_elements) + " elements");
      made_here_ = tk_.wle_create(kind);
      made_.push_back(made_here_);
      tk_.write_value(made_here_, slot::tag_name, tag_);
      if (kind == et_textbox) join_tab_ring(made_here_);
    }
    state_ = attributes;
    attr_.clear();
    item_.clear();
  }

  void join_tab_ring(int tb) {
    if (!textboxes_.empty()) {
      tk_.write_value(textboxes_.back(), slot::next_tab, tb);
      tk_.write_value(textboxes_.back(), slot::next_enter, tb);
    }
    textboxes_.push_back(tb);
  }

  void tag_end() {
    // A ">" that ends no tag (in the text, or before the first tag).
    if (state_ == text || state_ == outside) fail("Unexpected token '>'");
    if (opened_ && state_ == tag_name) tag_name_end(150);
    if (slash_) end_ = End::self_close;
    auto at = [&] {
      return " at position " + std::to_string(char_position(text_, i_)) + " near parameter name " + attr_;
    };
    if (state_ == attributes && !attr_.empty()) fail("CVWLS: Unfinished tagname " + tag_ + at());
    if (state_ == value) fail("CVWLS: Unfinished parameter " + tag_ + at());
    // A slash before ">" on a closing tag ("</label />") made no element to
    // close in place: it still closes the open one.
    if (end_ == End::self_close && made_here_ == -1) end_ = End::close;
    switch (end_) {
      case End::close: close_tag(); break;
      case End::open: open_tag(); break;
      case End::self_close: self_close_tag(); break;
    }
    text_field_.clear();
    tag_.clear();
    state_ = text;
    end_ = End::open;
    made_here_ = -1;
  }

  void open_tag() {
    if (static_cast<int>(stack_.size()) >= max_nesting)
      fail("Window layout nests deeper than " + std::to_string(max_nesting) +
           " elements at line " + std::to_string(line_));
    if (made_here_ == -1) fail("Unexpected token '>'");
    place(made_here_);
    stack_.push_back(made_here_);
  }

  void self_close_tag() { place(made_here_); }

  // Into the innermost open element, or as a top-level element.
  void place(int el) {
    if (!stack_.empty()) {
      tk_.wle_add(stack_.back(), el);
    } else {
      out_.result = el;
      out_.top.push_back(el);
      top_set_.insert(el);
    }
  }

  void close_tag() {
    if (stack_.empty())
      fail("CVWLS: Closing tag '" + tag_ + "' has no open tag at line " + std::to_string(line_));
    int el = stack_.back();
    stack_.pop_back();
    const eng::Value& open_name = tk_.slot(el, slot::tag_name);
    if (!(open_name.is_text() && open_name.text() == tag_))
      fail("CVWLS: Wrong closing tag for '" + open_name.str() + "': " + tag_ + "' at line " +
           std::to_string(line_) + ": " + near_here(150) + " (2)");
    set_text(el);
  }

  // -- Items --------------------------------------------------------------------------
  // A closing tag's items are checked as usual but set nothing.
  void apply_item() {
    int target = made_here_;
    if (attr_ == "name") {
      if (target != -1) tk_.write_value(target, slot::name, item_);
    } else if (attr_ == "style") {
      const Style& block = find_style(*registry_, item_);
      if (target != -1)
        for (const auto& [s, v] : block.entries()) tk_.write_value(target, s, v);
    } else if (attr_ == "property") {
      size_t eq = item_.find('=');
      std::string name = eq == std::string::npos ? std::string() : item_.substr(0, eq);
      std::string literal = eq == std::string::npos ? item_ : item_.substr(eq + 1);
      int s = Toolkit::wle_hashname(name);
      if (s == 0 && name != "children") fail("Trying to access element " + name);
      eng::Value v = parse_value(literal, constants_);
      if (s == slot::tween_type) check_tween_type(v);
      if (target != -1) tk_.write_value(target, s, v);
    } else {
      int state_slot = -1;
      for (const auto& [name, s] : state_attributes)
        if (attr_ == name) state_slot = s;
      if (state_slot == -1) fail("Unknown parameter name '" + attr_ + "'");
      const Style& block = find_style(*registry_, item_);
      if (target != -1) tk_.set_state(target, state_slot, std::make_shared<const Style>(block));
    }
  }

  // -- Text ------------------------------------------------------------------------------
  void set_text(int el) {
    std::string_view t = text_field_;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    eng::Value v = std::string(t);
    if (!t.empty() && t.front() == '@') {
      auto it = constants_ ? constants_->find(t) : Constants::const_iterator{};
      if (!constants_ || it == constants_->end())
        fail("Constant does not exist: " + std::string(t));
      v = it->second;
    } else if (t.size() >= 2 && t[0] == '\\' && t[1] == '@') {
      v = std::string(t.substr(1));
    }
    tk_.write_value(el, slot::text, v);
  }

  // -- End ---------------------------------------------------------------------------------
  ParsedLayout finish() {
    if (!textboxes_.empty()) {
      // The ring closes: Tab from the last goes to the first, Enter submits.
      tk_.write_value(textboxes_.back(), slot::next_tab, textboxes_.front());
      tk_.write_value(textboxes_.back(), slot::next_enter, -1);
    }
    // Elements still open count as closed. The result is the last top-level
    // element, never one inside another, so a window root is in no list.
    // A tag cut short by another "<" made an element that was never placed:
    // it goes again.
    for (int el : made_)
      if (tk_.parent_of(el) == -1 && !top_set_.count(el))
        tk_.wle_destroy(el, false);
    for (int tb : textboxes_)
      if (tk_.wle_live(tb)) out_.textboxes.push_back(tb);
    return out_;
  }
};

ParsedLayout parse_layout_text(Toolkit& tk, std::string_view text, const StyleRegistry* registry,
                               const Constants* constants) {
  return LayoutParser(tk, text, registry, constants).run();
}

}  // namespace wintk
