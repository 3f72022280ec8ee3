// The package chat box and the draw driver: a fake client holding the chat
// state, the box drawn by an instance's draw event through the runtime's
// backend, keys scripted per frame, the test font (8 pixels a character,
// 16 a line, each glyph a solid box from (1, 2) to (6, 13) of its cell).
#include <cmath>
#include <set>
#include <tuple>

#include "engine/gfx/runtime_backend.h"
#include "fixture.h"

namespace wintk {
namespace {

// Stands in for the network client and records each call the toolkit makes on it. package_chat
// hands out the address of chat, so a test can read or change the same state the box is drawn
// from. Own lines are expected under the name "Ann" and the id 1001 given here.
struct ChatClient : ClientLink {
  net::PackageChat chat;
  std::vector<std::pair<std::string, uint32_t>> sent;
  std::vector<bool> modes;
  std::vector<std::string> errors;
  bool drawing = true;
  int cvn_login_player_has_account(const std::string&) override { return -1; }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  net::PackageChat* package_chat() override { return &chat; }
  void XServer_chat_send_message(const std::string& text, uint32_t colour) override { sent.emplace_back(text, colour); }
  void XServer_chat_set_mode(bool team_only) override { modes.push_back(team_only); }
  std::string cvn_self_name() override { return "Ann"; }
  int64_t cvn_self_playerid() override { return 1001; }
  void XServer_error(const std::string& text) override { errors.push_back(text); }
  bool draw_enabled() override { return drawing; }
};

// One call of the chat's colour routine, and the view pass it came from.
struct Drawn {
  double y;
  std::string name, text;
  double width, scale;
  int view;
};

constexpr eng::Colour room_colour = 0x203040;

// sprites is declared before backend because backend is constructed from it; members are built in
// declaration order. The runtime, renderer and toolkit come from the base and so exist before
// either of them.
struct WintkChat : ToolkitFixture {
  ChatClient client;
  eng::SpriteStore sprites;
  eng::RuntimeBackend backend{renderer, sprites};
  std::vector<Drawn> drawn;  // the colour routine's calls in the last frame

  // Room and surface have the same size, so without views a room position is also a frame pixel,
  // which at() relies on. Every test starts with chat switched on and a band 100 pixels high at
  // the room's bottom, y 140 to 240.
  WintkChat() {
    eng::RoomData room;
    room.name = "rm_chat";
    room.width = 320;
    room.height = 240;
    room.colour = static_cast<int>(room_colour);
    runtime.add_room(room);
    // The room just added is the last one, whatever rooms the fixture may have added before it.
    runtime.start(runtime.room_count() - 1);
    runtime.set_surface_size(320, 240);
    runtime.set_draw_backend(&backend);
    tk.bind_client(&client);
    runtime.define_kind(1, "Drawer")
        .on(eng::EventType::step, [this](eng::Runtime&, eng::Instance&) {
          // Cleared in the step and not in the draw event: with several views the draw event runs
          // once a pass, and clearing there would keep the last pass alone.
          drawn.clear();
          tk.XWindow_totalstep();
        })
        .on(eng::EventType::draw, [this](eng::Runtime&, eng::Instance&) { tk.cvn_draw(); });
    runtime.create(1, 0, 0);
    tk.cvn_chat_set_font(renderer.fonts().add_test_font());
    tk.cvn_chat_toggle(1);
    tk.cvn_chat_bind_room(1, 100);
  }
  // Draws through the colour routine instead of the box's text.
  void record() {
    // Keeps the arguments the tests compare and adds the view current at the moment of the call.
    // Since this replaces the box's own text drawing, tests that probe glyph pixels do not call
    // record() first.
    client.chat.colorscript = [this](double, double y, const std::string& name, int64_t, const std::string& text,
                                     double width, double scale, double) {
      drawn.push_back({y, name, text, width, scale, runtime.current_view()});
    };
  }
  void frames(int n) { eng::run_frames(runtime, uint64_t(n)); }
  // One frame with the key pressed; it is up again before the next.
  void press(int key) {
    runtime.input().key_down(key);
    frames(1);
    runtime.input().key_up(key);
  }
  void type(const std::string& text) { runtime.input().type_text(text); }
  // The typing line's call in the last frame: the one given the box's
  // width less 10 (history lines get the whole width).
  const Drawn* typing_line() const {
    const double w = client.chat.bind == 0 ? client.chat.x2 - client.chat.x1 : runtime.room_width();
    for (const Drawn& d : drawn)
      if (d.width == w - 10) return &d;
    // Null means that no typing line was drawn. A pointer returned above leads into drawn, so it
    // is good only until the next frame clears the list.
    return nullptr;
  }
  eng::Colour at(int x, int y) const { return eng::pixel_colour(renderer.frame().get(x, y)); }
  // Whether character k of a line drawn at the box's left with its top at y
  // shows a glyph.
  bool glyph(int k, int y) const {
    // Text starts 5 pixels in from the box's left. For k = 1 the cell starts at 13, and the
    // samples are x 16, inside the solid part, and x 20, in the gap before the next cell.
    // Comparing two neighbouring pixels instead of testing for a fixed colour lets this work over
    // the box, the veil and any text colour.
    const int cell = 5 + 8 * k;
    return at(cell + 3, y + 7) != at(cell + 7, y + 7);
  }
};

TEST_F(WintkChat, EnterTextEnterSendsOneLineAndTheTypingLineVanishesAtOnce) {
  record();
  press(eng::key::enter);
  EXPECT_EQ(tk.cvn_chat_istyping(), 1);
  type("hi");
  frames(3);
  ASSERT_NE(typing_line(), nullptr);
  // Taken before the sending frame; a sixtieth of a second is about 17 ms, so the line's time must
  // fall within the 20 allowed below.
  const double now = double(runtime.platform().now_ms());
  press(eng::key::enter);
  EXPECT_EQ(client.sent, (std::vector<std::pair<std::string, uint32_t>>{{"hi", 0}}));
  ASSERT_EQ(tk.cvn_chat_num(), 1);
  EXPECT_EQ(tk.cvn_chat_get_text(0), eng::Value("hi"));
  EXPECT_EQ(tk.cvn_chat_get_color(0), eng::Value(0));
  EXPECT_EQ(tk.cvn_chat_get_sender(0), eng::Value(1001));
  EXPECT_EQ(tk.cvn_chat_get_sendername(0), eng::Value("Ann"));
  EXPECT_NEAR(tk.cvn_chat_get_time(0)->num(), now, 20);
  EXPECT_EQ(tk.cvn_chat_istyping(), 0);
  EXPECT_EQ(typing_line(), nullptr);  // gone in the sending frame
  EXPECT_TRUE(runtime.input().keyboard_string.empty());
  // The newest line flashes and fades over a third of a second.
  EXPECT_GT(client.chat.highl, 0.9);
  // A third of a second is 20 frames, about 0.05 a frame. Something must be left after 18 more
  // frames and nothing after two further ones, which pins the end of the fade to within two
  // frames.
  frames(18);
  EXPECT_GT(client.chat.highl, 0);
  frames(2);
  EXPECT_EQ(client.chat.highl, 0);
  // Sending closes the line without the folding animation, and both values must be back at 0 so
  // that the next opening starts from a closed line.
  EXPECT_EQ(client.chat.openani, 0);
  EXPECT_EQ(client.chat.directclose, 0);
}

TEST_F(WintkChat, EnterOnAnEmptyLineFoldsItAwayOverAFifthOfASecond) {
  record();
  press(eng::key::enter);
  // Opening adds 5/60 a frame, so it takes 12 frames; with the frame run by press() this makes 15,
  // and the value must have stopped at exactly 1.
  frames(14);
  EXPECT_EQ(client.chat.openani, 1);
  int folding = 0;
  double last_scale = 1;
  for (int f = 0; f < 20; ++f) {
    // press() runs a frame itself, so the loop covers 20 frames in all, the one with the key
    // included.
    if (f == 0) press(eng::key::enter);
    else frames(1);
    if (const Drawn* d = typing_line()) {
      // The comparison is strict from the first frame on: the scale has to be below 1 already in
      // the frame of the key press and must shrink in each later one.
      EXPECT_LT(d->scale, last_scale);
      last_scale = d->scale;
      ++folding;
    }
  }
  EXPECT_TRUE(client.sent.empty());
  EXPECT_EQ(tk.cvn_chat_num(), 0);
  EXPECT_EQ(folding, 11);  // 12 frames from 1 to 0, the last one not drawn
}

TEST_F(WintkChat, ControlWhileTypingSwitchesTeamOnlyAndTheLineIsMeasuredWithTheMarker) {
  record();
  tk.cvn_chat_bind_pos(0, 0, 90, 200);  // 80 pixels for the typing line
  press(eng::key::control);  // not typing: nothing
  EXPECT_TRUE(client.modes.empty());
  press(eng::key::enter);
  type("ab");
  frames(14);
  ASSERT_NE(typing_line(), nullptr);
  // At 8 pixels a character, "Ann : ab" is 64 pixels and fits into 80. With the marker it has 14
  // characters, 112 pixels, and wraps. The line stands on the box's bottom at 200, so each
  // 16-pixel row moves its top up.
  EXPECT_EQ(typing_line()->y, 200 - 16);  // "Ann : ab" fits one line
  press(eng::key::control);
  EXPECT_EQ(client.modes, std::vector<bool>{true});
  EXPECT_EQ(tk.cvn_chat_team_only_get(), 1);
  ASSERT_NE(typing_line(), nullptr);
  EXPECT_EQ(typing_line()->y, 200 - 32);  // "Ann [TEAM]: ab" takes two
  EXPECT_EQ(tk.cvn_chat_istyping(), 1);
}

TEST_F(WintkChat, LocalAndServiceLinesShowWithTheirPrefixes) {
  tk.cvn_chat_bind_pos(0, 0, 320, 240);
  tk.cvn_chat_local("", 5);
  EXPECT_EQ(tk.cvn_chat_num(), 0);
  EXPECT_EQ(client.chat.highl, 0);
  // Appended straight to the shared state, with its own sender number and name. It takes index 0,
  // so the local line after it is found at index 1, with sender -77 and an empty name.
  client.chat.append({0, "news", 255, 65535, "SERVER"});
  tk.cvn_chat_local("note", 255);
  EXPECT_EQ(tk.cvn_chat_get_sender(1), eng::Value(-77));
  EXPECT_EQ(tk.cvn_chat_get_sendername(1), eng::Value(""));
  // No frame has run since the line came in, so the highlight is still at its full value.
  EXPECT_EQ(client.chat.highl, 1);
  frames(25);  // the flash is over
  // Newest at the bottom: "note" with no prefix, above it "SERVER: news".
  const int note = 240 - 16, news = 240 - 32;
  // With the flash gone the glyph shows the line's own colour, unmixed.
  EXPECT_EQ(at(5 + 3, note + 7), 255u);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(glyph(k, note)) << k;
  EXPECT_FALSE(glyph(4, note));
  // "SERVER: news" has 12 characters: 0 and 5 are the ends of the name, 6 the colon, 8 and 11 the
  // ends of the text. Cell 12 lies just past the end.
  for (int k : {0, 5, 6, 8, 11}) EXPECT_TRUE(glyph(k, news)) << k;
  EXPECT_FALSE(glyph(7, news));  // the blank after "SERVER:"
  EXPECT_FALSE(glyph(12, news));
}

TEST_F(WintkChat, WhileTypingTheHistoryIsDrawnAtHalfItsAlpha) {
  tk.cvn_chat_bind_pos(0, 0, 320, 240);
  tk.cvn_chat_local("seen", 0);
  frames(25);
  press(eng::key::enter);
  type("ab");
  frames(15);
  // Above the typing line, the history's black glyphs at alpha 1 / 2 over
  // the box: half the box's colour.
  const int line = 240 - 32;
  ASSERT_TRUE(glyph(0, line));
  // Both samples are in the first cell: x offset 7 is the gap, showing the box behind the text,
  // and offset 3 is the glyph. Black at alpha 0.5 leaves half of each 8-bit channel; the tolerance
  // of 2 absorbs rounding.
  const eng::Colour box = at(5 + 7, line + 7), text = at(5 + 3, line + 7);
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(int(text >> shift & 255), int(box >> shift & 255) / 2, 2) << shift;
  // The typing line: "Ann: ab|" or "Ann: ab", under a light veil.
  for (int k : {0, 1, 2, 3, 5, 6}) EXPECT_TRUE(glyph(k, 240 - 16)) << k;
  // Cell 4 is the blank after the colon. Cell 7, where the cursor may or may not be showing, is
  // left unchecked.
  EXPECT_FALSE(glyph(4, 240 - 16));
}

TEST_F(WintkChat, AHashIsShownAsItself) {
  tk.cvn_chat_bind_pos(0, 0, 320, 240);
  tk.cvn_chat_local("a#b", 0);
  frames(25);
  // Read as a line break, the "#" would put "b" on a line of its own and leave the third cell of
  // this row blank.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(glyph(k, 240 - 16)) << k;
  EXPECT_TRUE(renderer.hash_breaks());  // the game's drawing keeps its own rule
}

TEST_F(WintkChat, ATallHistorySquashesTheOldestLineReachingInAndDrawsNoOlder) {
  record();
  // The box is 40 pixels high. l4 starts at 140 - 16 = 124 and l3 at 108; l2 would start at 92, 8
  // pixels above the top, so it is moved to 100 and keeps 8 of its 16 pixels, scale 0.5. l1 and l0
  // find no room and cause no call. Calls come newest first.
  tk.cvn_chat_bind_pos(0, 100, 320, 140);
  for (const char* t : {"l0", "l1", "l2", "l3", "l4"}) tk.cvn_chat_local(t, 0);
  frames(1);
  std::vector<std::tuple<std::string, double, double>> got;
  for (const Drawn& d : drawn) got.emplace_back(d.text, d.y, d.scale);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, double, double>>{
                     {"l4", 124, 1}, {"l3", 108, 1}, {"l2", 100, 0.5}}));
}

TEST_F(WintkChat, ALineShorterThanItsOverhangIsSquashedToNothingNeverMirrored) {
  record();
  // The box is 10 pixels high, so a block of 32 would start at 110 - 32 = 78, 22 above the top.
  // Taking 22 from the text's 16 gives -6, a negative scale that would turn the text upside down;
  // it must stop at 0.
  tk.cvn_chat_bind_pos(0, 100, 60, 110);
  client.chat.append({0, "x", 0, 65535, "SERVER"});  // the prefix wraps: 32 pixels, the text 16
  frames(1);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].scale, 0);
  EXPECT_EQ(drawn[0].y, 100);
}

TEST_F(WintkChat, BoxesOfAnySizeDrawWithoutHarm) {
  for (int i = 0; i < 1000; ++i) tk.cvn_chat_local("line " + std::to_string(i), i);
  const double inf = INFINITY, nan = NAN;
  // Not-a-number, infinite and huge corners, then a box lower than a line and narrower than the
  // typing line's 10-pixel margin, and one only 5 wide. The looks are not checked, just that
  // drawing finishes and reports no error.
  const std::array<double, 4> boxes[] = {
      {nan, 0, 100, 100}, {0, -1e300, 1e300, 1e300}, {-inf, -inf, inf, inf}, {0, 0, 9, 5}, {0, 0, 5, 240}};
  for (const auto& b : boxes) {
    tk.cvn_chat_bind_pos(b[0], b[1], b[2], b[3]);
    frames(2);
    EXPECT_TRUE(client.errors.empty());
  }
  for (double h : {nan, -1e9, 1e9}) {
    tk.cvn_chat_bind_room(1, h);
    frames(2);
  }
  EXPECT_EQ(tk.cvn_chat_num(), 1000);
}

TEST_F(WintkChat, BindingZeroBeforeAnyRectangleIsAnEmptyBoxAtTheCorner) {
  tk.cvn_chat_local("hello", 0);
  // View -2 ends up as binding 0, the rectangle, which no call has set yet. The second probe below
  // lies in the constructor's band, so it also shows that the old binding no longer draws.
  tk.cvn_chat_bind_view(-2, 1, 100);
  EXPECT_EQ(client.chat.bind, 0);
  frames(1);
  EXPECT_TRUE(client.errors.empty());
  EXPECT_EQ(at(20, 20), room_colour);
  EXPECT_EQ(at(200, 230), room_colour);
}

TEST_F(WintkChat, TheRoomBandLiesAtTheBottomOrTheTop) {
  // 50 pixels of a 240-pixel room: the band covers y 190 to 240 at the bottom, or 0 to 50 at the
  // top. The probe at 150 would lie inside the constructor's band of 100, so it also proves that
  // the new height took effect.
  tk.cvn_chat_bind_room(1, 50);
  frames(1);
  EXPECT_NE(at(100, 230), room_colour);
  EXPECT_EQ(at(100, 150), room_colour);
  tk.cvn_chat_bind_room(0, 50);
  frames(1);
  EXPECT_NE(at(100, 10), room_colour);
  EXPECT_EQ(at(100, 230), room_colour);
}

TEST_F(WintkChat, UsageErrorsLeaveEverySettingAsItWas) {
  const eng::Value s("x");
  const struct {
    std::function<void(Toolkit&)> call;
    std::string error;
  } rows[] = {
      {[](Toolkit& t) { t.cvn_chat(5, 0); },
       "cvn_chat: Expected the first argument to be a string, and the second one to be a real"},
      {[&](Toolkit& t) { t.cvn_chat("hi", s); },
       "cvn_chat: Expected the first argument to be a string, and the second one to be a real"},
      {[](Toolkit& t) { t.cvn_chat_local(1, 1); },
       "server_chat_local: One or more arguments are not of the right type (string, real)"},
      {[&](Toolkit& t) { t.cvn_chat_bind_pos(0, 0, s, 10); },
       "cvn_chat_bind_pos: Expected all arguments to be reals, but found one or more strings."},
      {[&](Toolkit& t) { t.cvn_chat_bind_room(s, 10); },
       "cvn_chat_bind_room: Expected all arguments to be reals, but found one or more strings."},
      {[&](Toolkit& t) { t.cvn_chat_bind_view(0, 1, s); },
       "cvn_chat_bind_view: Expected all arguments to be reals, but found one or more strings."},
      {[](Toolkit& t) { t.cvn_chat_bind_view(8, 1, 10); },
       "cvn_chat_bind_view: There are only 8 views (0-7), but got view 8 as argument."},
      {[&](Toolkit& t) { t.cvn_chat_colors(255, s, 1); },
       "cvn_chat_colors: Expected all arguments to be reals, but found one or more strings."},
  };
  // A copy by value, so the settings after all the refused calls can be compared with those before
  // the first.
  const net::PackageChat before = client.chat;
  for (const auto& r : rows) {
    client.errors.clear();
    r.call(tk);
    EXPECT_EQ(client.errors, std::vector<std::string>{r.error});
  }
  EXPECT_TRUE(client.sent.empty());
  EXPECT_EQ(tk.cvn_chat_num(), 0);
  EXPECT_EQ(client.chat.bind, before.bind);
  EXPECT_EQ(client.chat.height, before.height);
  EXPECT_EQ(client.chat.x2, before.x2);
  EXPECT_EQ(client.chat.textcol, before.textcol);
  EXPECT_EQ(client.chat.bgcol, before.bgcol);
}

TEST_F(WintkChat, ABindingBelowTheViewsIsRefusedWhenDrawn) {
  // A view above 7 is refused by the call itself, but -3 is stored without complaint and reported
  // when the box is drawn. One frame with one pass gives exactly one error.
  tk.cvn_chat_bind_view(-3, 1, 100);
  EXPECT_TRUE(client.errors.empty());
  frames(1);
  EXPECT_EQ(client.errors,
            std::vector<std::string>{"Unknown way to draw chat set. Maybe the view index was outside the range [0, 7]?"});
  EXPECT_EQ(at(100, 230), room_colour);
}

TEST_F(WintkChat, TheVerifyRoutineDecidesWhatIsSent) {
  eng::Value answer;
  // answer is captured by reference, so the loop changes the routine's result for each row without
  // installing it anew. 1 sends, 0 drops the line silently, and a text is an error that sends
  // nothing.
  client.chat.verify = [&](const std::string&) { return answer; };
  const struct {
    eng::Value answer;
    bool sent;
    bool error;
  } rows[] = {{eng::Value(1), true, false}, {eng::Value(0), false, false}, {eng::Value("yes"), false, true}};
  for (const auto& r : rows) {
    answer = r.answer;
    client.sent.clear();
    client.errors.clear();
    const int before = tk.cvn_chat_num();
    tk.cvn_chat("hello", 3);
    EXPECT_EQ(client.sent.size(), r.sent ? 1u : 0u) << r.answer.str();
    EXPECT_EQ(tk.cvn_chat_num(), before + (r.sent ? 1 : 0));
    EXPECT_EQ(!client.errors.empty(), r.error);
  }
  EXPECT_EQ(client.chat.highl, 0);  // an own line leaves the highlight alone
}

TEST_F(WintkChat, SentColoursAreUnsigned32BitNumbers) {
  tk.cvn_chat("a", -1);
  tk.cvn_chat("b", std::nan(""));
  tk.cvn_chat("c", 1e20);
  // The client gets the colour as 32 unsigned bits: -1 becomes all ones, a number too large for
  // them gives all ones as well, and not-a-number gives 0.
  EXPECT_EQ(client.sent, (std::vector<std::pair<std::string, uint32_t>>{{"a", 0xFFFFFFFFu}, {"b", 0}, {"c", 0xFFFFFFFFu}}));
  EXPECT_EQ(tk.cvn_chat_get_color(0), eng::Value(-1));  // kept as given
}

TEST_F(WintkChat, TheListsKeepTheNewest1000Lines) {
  for (int i = 1; i <= 1001; ++i) tk.cvn_chat_local("line " + std::to_string(i), 0);
  EXPECT_EQ(tk.cvn_chat_num(), 1000);
  EXPECT_EQ(tk.cvn_chat_get_text(0), eng::Value("line 2"));
  EXPECT_EQ(tk.cvn_chat_get_text(999), eng::Value("line 1001"));
  // An index outside the list, or one that is not a number, yields an empty result and no line.
  // The text "0" below is refused too, although the toggles accept such texts.
  for (double outside : {-1.0, 1000.0, std::nan("")}) EXPECT_FALSE(tk.cvn_chat_get_text(outside)) << outside;
  EXPECT_FALSE(tk.cvn_chat_get_time(eng::Value("0")));
}

TEST_F(WintkChat, TogglesReadTextsAsTheNumbersTheySpell) {
  tk.cvn_chat_toggle(eng::Value("0"));
  EXPECT_EQ(client.chat.chat, 0);
  tk.cvn_chat_toggle(eng::Value("2"));
  // Any number but 0 switches on and is stored as 1.
  EXPECT_EQ(client.chat.chat, 1);
  tk.cvn_chat_team_only_set(eng::Value("1"));
  tk.cvn_chat_team_only_set(0);
  EXPECT_EQ(client.modes, (std::vector<bool>{true, false}));
  tk.cvn_chat_keys(eng::Value("a"), 32, 17);
  EXPECT_EQ(client.chat.togglekey, -1);  // a text names no key
  EXPECT_EQ(client.chat.submitkey, 32);
}

TEST_F(WintkChat, TheDriverLeavesTheDefaultFontOpaqueBlackAndDrawsNoBoxWhenDisabled) {
  tk.cvn_chat_bind_room(1, 50);
  // The box is skipped, yet the renderer's state must still be reset, since whatever is drawn next
  // starts from it.
  client.drawing = false;
  frames(1);
  EXPECT_EQ(at(100, 230), room_colour);
  EXPECT_EQ(renderer.font(), font_default);
  EXPECT_EQ(renderer.alpha(), 1);
  EXPECT_EQ(renderer.colour(), eng::c_black);
}

// Two views side by side, both showing the room's left half.
struct WintkChatViews : WintkChat {
  // Runs after the base constructor, with the room already started. A room pixel (x, y) with x
  // below 160 appears twice on the surface, at (x, y) and at (160 + x, y).
  WintkChatViews() {
    runtime.views_enabled = true;
    for (int i : {0, 1}) {
      eng::View& v = runtime.view(i);
      v.visible = true;
      v.x = 0, v.y = 0, v.width = 160, v.height = 240;
      v.port_x = 160 * i, v.port_y = 0, v.port_width = 160, v.port_height = 240;
    }
  }
};

TEST_F(WintkChatViews, BoundToViewOneTheBoxDrawsInItsPassAndTheWindowsInBoth) {
  tk.cvn_chat_bind_view(1, 1, 100);
  tk.cvn_chat_local("hi", 0);
  tk.cvn_show_message("Bob logged in");
  // Gives the notice time to slide in before its pixels are probed.
  frames(40);
  EXPECT_NE(at(160 + 100, 230), room_colour);
  EXPECT_EQ(at(100, 230), room_colour);
  // The notice, 20 pixels in from the region's left, shows in both ports.
  EXPECT_NE(at(20 + 4, 26), room_colour);
  EXPECT_NE(at(160 + 20 + 4, 26), room_colour);
  record();
  frames(1);
  // Without this an empty list would let the loop below pass unchecked.
  ASSERT_FALSE(drawn.empty());
  for (const Drawn& d : drawn) EXPECT_EQ(d.view, 1);
}

TEST_F(WintkChatViews, OneTogglePressOpensTheTypingLineAlthoughTwoPassesDrawTheBox) {
  record();
  tk.cvn_chat_bind_room(1, 100);
  press(eng::key::enter);
  EXPECT_EQ(tk.cvn_chat_istyping(), 1);
  // Bound to the room, the box is drawn in both passes while the key is down in both. Handling
  // keys per pass would open and close the line within the frame, and advancing the animation per
  // pass would give 10/60.
  EXPECT_NEAR(client.chat.openani, 5.0 / 60, 1e-9);  // one step a frame
  std::set<int> views;
  for (const Drawn& d : drawn) views.insert(d.view);
  EXPECT_EQ(views, (std::set<int>{0, 1}));
}

}  // namespace
}  // namespace wintk
