// The four service views: each show rebuilds its scroll box's rows from the
// client's caches as row markup, every cache text escaped, and opens the
// window. A view shows its first 1,000 entries, each text cut to 200
// characters, so no cache can stall a frame or exhaust memory.
//
//   escaping   escape_row_text
//   rows       one multielement per entry, its two labels styled by state
//   views      cvn_show_friends, _achievements, _statistics, _highscore
#include <algorithm>

#include "engine/base/text.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

// -- Escaping -------------------------------------------------------------------------

std::string escape_row_text(std::string_view text) {
  std::string cut = eng::utf8_substr(text, 0, Toolkit::max_row_text);
  std::string out;
  out.reserve(cut.size() + 8);
  bool leading = true;  // only blanks so far: an "@" here would name a constant
  for (char c : cut) {
    if (c == '\t') c = ' ';
    if (c == '@' && leading) out += '\\';
    if (c == '<' || c == '>' || c == '/' || c == '\\' || c == '[' || c == ']' || c == ',') out += '\\';
    // The markup reads line breaks as blanks, so they lead like blanks.
    if (c != ' ' && c != '\r' && c != '\n') leading = false;
    out += c;
  }
  return out;
}

// -- Rows -----------------------------------------------------------------------------

using Row = ViewRow;

namespace {

// prefix "friends", left "name", right "status": friends.item holding
// friends.item.name[.state] and friends.item.status[.state].
std::string row_markup(const std::vector<Row>& rows, const std::string& prefix, const char* left,
                       const char* right) {
  std::string m;
  for (const Row& r : rows) {
    const std::string tail = r.state.empty() ? "" : "." + r.state;
    m += "<multielement style[" + prefix + ".item]><label style[" + prefix + ".item." + left + tail + "]>" +
         escape_row_text(r.left) + "</label><label style[" + prefix + ".item." + right + tail + "]>" +
         escape_row_text(r.right) + "</label></multielement>";
  }
  return m;
}

int capped(int count) { return std::clamp(count, 0, Toolkit::max_view_rows); }

// A text as its label shows it: cut, line breaks and tabs as blanks, no
// leading blanks, as the markup reads it.
std::string shown_text(std::string_view text) {
  std::string s = eng::utf8_substr(text, 0, Toolkit::max_row_text);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  return s;
}

}  // namespace

std::string Toolkit::constant_text(std::string_view name) const {
  auto it = constant_map_.find(name);
  return it == constant_map_.end() ? "" : it->second.str();
}

void Toolkit::show_view(int kind, int root, int container, const std::vector<ViewRow>& rows,
                        const std::string& markup) {
  std::string error = try_replace_children(root, container, markup);
  if (!error.empty()) {
    report_error(error);
    return;
  }
  // The markup cannot carry a text that opens with "\@" exactly; each label
  // gets its text as it came.
  const std::vector<int>& made = wle_children(container);
  for (size_t i = 0; i < made.size() && i < rows.size(); ++i) {
    const std::vector<int>& labels = wle_children(made[i]);
    if (labels.size() < 2) continue;
    set_slot(labels[0], slot::text, shown_text(rows[i].left));
    set_slot(labels[1], slot::text, shown_text(rows[i].right));
  }
  wle_show(root);
  g_.windows[kind].open = 1;
}

// -- Views ----------------------------------------------------------------------------

void Toolkit::cvn_show_friends() {
  const int root = window_root(wt_friends);
  if (root == -1) return;
  const int container = wle_find(root, "friends.container");
  if (container == -1) {
    report_error("The friends screen needs an 'friends.container' element to function properly");
    return;
  }
  std::vector<Row> rows;
  const std::string on = constant_text("@txt_online"), off = constant_text("@txt_offline");
  const int n = client_ ? capped(client_->cvn_friend_count()) : 0;
  for (int i = 0; i < n; ++i) {
    const int64_t user = client_->cvn_friend_get(i);
    const bool online = client_->cvn_friend_isonline(user) > 0;
    rows.push_back({client_->cvn_friend_name(user), online ? on : off, online ? "online" : "offline"});
  }
  show_view(wt_friends, root, container, rows, row_markup(rows, "friends", "name", "status"));
}

void Toolkit::cvn_show_achievements() {
  const int root = window_root(wt_achievements);
  if (root == -1) return;
  const int container = wle_find(root, "achievements.container");
  if (container == -1) {
    report_error("The achievement screen needs an 'achievements.container' element to function properly");
    return;
  }
  std::vector<Row> rows;
  const std::string yes = constant_text("@txt_reached"), no = constant_text("@txt_not_reached");
  const int n = client_ ? capped(client_->cvn_achievement_count()) : 0;
  for (int i = 0; i < n; ++i) {
    const std::string name = client_->cvn_achievement_find(i);
    const bool reached = client_->cvn_achievement_isreached(name) > 0;
    rows.push_back({client_->cvn_achievement_description(name), reached ? yes : no, reached ? "reached" : "notreached"});
  }
  show_view(wt_achievements, root, container, rows, row_markup(rows, "achievements", "title", "reached"));
}

void Toolkit::cvn_show_statistics() {
  const int root = window_root(wt_statistics);
  if (root == -1) return;
  const int container = wle_find(root, "statistics.container");
  if (container == -1) {
    report_error("The statistics screen needs an 'statistics.container' element to function properly");
    return;
  }
  std::vector<Row> rows;
  const int n = client_ ? capped(client_->cvn_statistic_count()) : 0;
  for (int i = 0; i < n; ++i) {
    const std::string name = client_->cvn_statistic_find(i);
    rows.push_back({client_->cvn_statistic_description(name), eng::number_to_text(client_->cvn_statistic_get(name)), ""});
  }
  show_view(wt_statistics, root, container, rows, row_markup(rows, "statistics", "title", "value"));
}

void Toolkit::cvn_show_highscore(int64_t list) {
  const int root = window_root(wt_highscore);
  if (root == -1) return;
  if (!client_ || !client_->cvn_highscore_list_exists(list)) {
    report_error("cvn_show_highscore: Highscore list does not exist");
    return;
  }
  const int container = wle_find(root, "highscores.container"), title = wle_find(root, "highscores.title");
  if (container == -1 || title == -1) {
    report_error("The highscore screen needs a 'highscore-container' and a 'highscore-title' element to function "
                 "properly");
    return;
  }
  set_slot(title, slot::text, client_->cvn_highscore_list_title(list));
  set_slot(title, slot::content_changed, 1);
  std::vector<Row> rows;
  const int n = capped(client_->cvn_highscore_count(list));
  for (int i = 0; i < n; ++i)
    rows.push_back({client_->cvn_highscore_name(list, i), eng::number_to_text(client_->cvn_highscore_score(list, i)), ""});
  show_view(wt_highscore, root, container, rows, row_markup(rows, "highscores", "name", "score"));
}

}  // namespace wintk
