// wintk_gallery DIR: draws fixture windows of the toolkit headless, with the
// bundled faces, at named moments, and writes each as a PNG into DIR for
// people to look at.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/wintk.h"

namespace {

// The fixture dialog that main() drives through its states. The styles hold the resting look, and
// nested blocks such as open or hover hold the values an element tweens to, which the layout ties
// to it by dotted names like window.open. The name[...] values matter to the code: main() finds
// close, ok, user, password and contents by them, so renaming one here means changing it there. Of
// the @ names only @hint is defined in this text.
const char dialog[] = R"(
<constants>@hint:'Your name';</constants>
<styles>
overlay:{ background:$000000; background-alpha:0;
  open:{ background-alpha:0.5; } close:{ background-alpha:0; } }
window:{ preferred-width:420; min-width:200; width:preferred; height:min; center:true;
  drop-shadow:2; drop-shadow-intensity:0.04; drop-shadow-spread:10;
  background-1:@c_background1; background-2:@c_background1;
  background-3:@c_background2; background-4:@c_background2;
  border-size:1; border-color:@c_border; y-offset:1;
  open:{ y-offset:0; tween-speed:0.3; } close:{ y-offset:1; tween-speed:0.3; } }
titlebar:{ width:max; height:52; background-1:@c_button1; background-2:@c_button1;
  background-3:@c_button2; background-4:@c_button2; background-alpha:1; }
title:{ width:max; height:max; color:@c_text; font:@f_title; }
close:{ width:32; height:max; color:@c_text; arrow-size:10; arrow-length:20; alpha:0.5;
  hover:{ arrow-size:15; arrow-length:34; alpha:1; tween-speed:0.2; }
  unhover:{ arrow-size:10; arrow-length:20; alpha:0.5; tween-speed:0.2; } }
contents:{ width:max; padding:20; }
field:{ width:max; height:28; margin-bottom:10; font:@f_text; color:@c_text;
  background:@c_textbox_color; border-size:1; border-color:@c_border; tip-color:@c_grey_text; }
button:{ width:max; height:36; font:@f_text; color:@c_text; background:@c_button1;
  hover:{ background:@c_buttonhover1; tween-speed:0.2; } unhover:{ background:@c_button1; tween-speed:0.2; } }
</styles>
<layout>
<canvas name[overlay] style[overlay] open[overlay.open] close[overlay.close]>
  <canvas name[window] style[window] open[window.open] close[window.close]>
    <multielement name[titlebar] style[titlebar]>
      <label name[title] style[title]>@txt_login</label>
      <arrow name[close] style[close] hover[close.hover] unhover[close.unhover]></arrow>
    </multielement>
    <canvas name[contents] style[contents]>
      <textbox name[user] style[field] property[tip-text=@hint]></textbox>
      <textbox name[password] style[field] property[password=true]></textbox>
      <button name[ok] style[button] hover[button.hover] unhover[button.unhover]>@txt_login</button>
    </canvas>
  </canvas>
</canvas>
</layout>)";

// One headless room with a toolkit in it. Time moves only in frames(), and shot() draws the state
// reached without stepping it, so a picture depends on the number of frames run before it.
struct Gallery {
  // The toolkit is built from references to the runtime and the renderer, so both must stay
  // declared above it: members are constructed in this order and destroyed in reverse.
  eng::Runtime runtime;
  eng::Renderer renderer;
  wintk::Toolkit tk{runtime, renderer};
  std::filesystem::path dir;
  int written = 0;

  explicit Gallery(std::filesystem::path d) : dir(std::move(d)) {
    eng::RoomData room;
    room.name = "rm_gallery";
    room.width = 569;
    room.height = 320;
    runtime.add_room(room);
    runtime.start();
    // The handler keeps this, so a Gallery must stay where it was constructed. The single instance
    // created below gives the step event something to run on; without it the windows would not
    // advance.
    runtime.define_kind(1, "Upkeep").on(eng::EventType::step, [this](eng::Runtime&, eng::Instance&) {
      tk.XWindow_totalstep();
    });
    runtime.create(1, 0, 0);
  }
  void frames(int n, const eng::InputScript& script = {}) { eng::run_frames(runtime, n, script); }
  // The windows as the upkeep left them; with the driver, the chat box too.
  bool shot(const std::string& name, bool driver = false) {
    renderer.begin_frame(runtime.room_width(), runtime.room_height());
    renderer.clear(0x705040);
    if (driver) tk.cvn_draw();
    else tk.XWindow_totaldraw();
    std::string error;
    if (!renderer.save_frame_png(dir / (name + ".png"), &error)) {
      std::fprintf(stderr, "wintk_gallery: %s: %s\n", name.c_str(), error.c_str());
      return false;
    }
    // Counts only pictures that were saved, so the total main() prints leaves out failed ones.
    ++written;
    return true;
  }
  eng::InputScript pointer(double x, double y) {
    // The move is placed at 0 in the script, so the pointer is already there for the rest of the
    // frames run with it.
    return eng::InputScript().at(0, [x, y](eng::Input& in) { in.pointer_move(0, x, y); });
  }
};

// The caches and answers the built-in windows show.
struct GalleryClient : wintk::ClientLink {
  // Only "ann" has an account, which is the name the account error scene types in.
  int cvn_login_player_has_account(const std::string& name) override { return name == "ann" ? 1 : 0; }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  int cvn_friend_count() override { return 40; }
  int64_t cvn_friend_get(int i) override { return i; }
  std::string cvn_friend_name(int64_t u) override { return "Friend " + std::to_string(u); }
  // Friend ids equal their index, so 0, 3, 6 and so on up to 39 are online: 14 of the 40, mixed
  // through the list.
  int cvn_friend_isonline(int64_t u) override { return u % 3 == 0; }
};

// Each built-in window on a toolkit of its own, at rest.
bool builtin_windows(const std::filesystem::path& dir, int& written) {
  bool ok = true;
  GalleryClient client;
  // The client outlives each scene's Gallery, which keeps a pointer to it. Whatever show does
  // last, such as an error or a scroll, still gets 60 frames to settle before the picture.
  auto scene = [&](const char* name, auto&& show) {
    Gallery g(dir);
    g.tk.bind_client(&client);
    show(g);
    g.frames(60, g.pointer(1, 1));
    // The &= form still calls shot() after an earlier failure, so one bad picture does not stop
    // the others.
    ok &= g.shot(name);
    written += g.written;
  };
  scene("builtin_login_guest", [](Gallery& g) { g.tk.cvn_show_login(); });
  scene("builtin_login_account_error", [](Gallery& g) {
    g.tk.cvn_show_login();
    int root = g.tk.globals().windows[wintk::wt_login].root;
    g.tk.wle_set(g.tk.wle_find(root, "login.username"), "text", "ann");
    g.tk.globals().xls_username_get = "ann";
    g.frames(40);
    g.tk.XCvn_login_error("Wrong password.", true);
  });
  scene("builtin_register", [](Gallery& g) { g.tk.cvn_show_register(); });
  scene("builtin_notice", [](Gallery& g) { g.tk.cvn_show_message("Ann logged in"); });
  scene("builtin_keyboard", [](Gallery& g) { g.tk.cvn_show_keyboard(); });
  scene("builtin_friends_scrolled", [](Gallery& g) {
    g.tk.cvn_show_friends();
    // The window gets 40 frames to open before its container is looked up and scrolled.
    g.frames(40);
    int root = g.tk.globals().windows[wintk::wt_friends].root;
    g.tk.wle_set(g.tk.wle_find(root, "friends.container"), "scroll", 300);
  });
  return ok;
}

// The package chat box over the room's bottom band: a history from the
// service and two players, one line too long for a row, and the typing
// line open.
struct ChatClient : GalleryClient {
  net::PackageChat chat;
  net::PackageChat* package_chat() override { return &chat; }
  std::string cvn_self_name() override { return "Cid"; }
  // Differs from the ids 1001 and 1002 in the history, so none of those lines is the player's own.
  int64_t cvn_self_playerid() override { return 1003; }
};

bool chat_box(const std::filesystem::path& dir, int& written) {
  Gallery g(dir);
  ChatClient client;
  g.tk.bind_client(&client);
  g.tk.cvn_chat_toggle(1);
  g.tk.cvn_chat_bind_room(1, 120);
  client.chat.append({0, "Welcome to the station.", 16711680, 65535, "SERVER"});
  client.chat.append({0, "hi all", 255, 1001, "Ann"});
  client.chat.append({0, "meet at the reactor #2", 32768, 1002, "Bob"});
  // This is the line too long for one row, there to show wrapping.
  client.chat.append({0, "the lights in the east corridor keep going out, somebody should look at the fuse box "
                         "before the next round starts", 255, 1001, "Ann"});
  g.tk.cvn_chat_team_only_set(1);
  // The typing state is written straight into the chat and no frames are run before the shot, so
  // the picture shows exactly these values with no opening animation in between.
  client.chat.typing = 1;
  client.chat.openani = 1;
  g.runtime.input().keyboard_string = "on my way";
  // Passing true draws through cvn_draw, which brings in the chat box; the plain window drawing
  // leaves it out.
  bool ok = g.shot("builtin_chat_history", true);
  written += g.written;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wintk_gallery DIR\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  // One Gallery carries the dialog through all seven of its pictures, so each step starts from the
  // state the one before left, and moving or dropping frames changes the later pictures too.
  Gallery g(argv[1]);
  wintk::Toolkit& tk = g.tk;
  int root = tk.wle_load(dialog);
  // The fixture takes the login window's place in the toolkit's window table, the same entry whose
  // root the built-in login scene reads.
  tk.globals().windows[wintk::wt_login] = {root, 1};
  tk.wle_show(root);
  g.frames(1, g.pointer(5, 5));
  bool ok = true;
  // With the frame above this makes nine, few enough to catch the opening tween under way; the 40
  // that follow let it finish.
  g.frames(8);
  ok &= g.shot("dialog_mid_slide");
  g.frames(40);
  ok &= g.shot("dialog_at_rest");
  int close = tk.wle_find(root, "close"), button = tk.wle_find(root, "ok");
  // Aims at the middle of the arrow from its laid-out edges, which is why the dialog must be at
  // rest first: edges at 500 and 532 would give 516.
  g.frames(30, g.pointer((tk.num(close, wintk::slot::x1) + tk.num(close, wintk::slot::x2)) / 2,
                         (tk.num(close, wintk::slot::y1) + tk.num(close, wintk::slot::y2)) / 2));
  ok &= g.shot("close_arrow_hovered");
  g.frames(30, g.pointer(tk.num(button, wintk::slot::x1) + 10, tk.num(button, wintk::slot::y1) + 10));
  ok &= g.shot("button_hovered");
  int user = tk.wle_find(root, "user");
  tk.wle_set(user, "text", "Corvane");
  tk.wle_set(user, "select1", 2);
  tk.wle_set(user, "select2", 5);
  tk.wle_focus(user);
  tk.wle_set(tk.wle_find(root, "password"), "text", "secret");
  tk.wle_set(root, "content-changed", 1);
  // Moving the pointer back to the corner takes it off the button, so the hover does not carry on
  // into this picture.
  g.frames(2, g.pointer(5, 5));
  ok &= g.shot("textbox_selection");
  // A spinner below the button. Spinners are not measured: their render
  // ranges are set by whoever adds one.
  int spin = tk.wle_create(wintk::et_spinner);
  tk.wle_set(spin, "color", 1787748);
  // Equal minimum and maximum pin the spinner to 48 by 48.
  for (const char* range : {"render-min-width", "render-max-width", "render-min-height", "render-max-height"})
    tk.wle_set(spin, range, 48);
  tk.wle_set(spin, "margin-top", 10);
  tk.wle_add(tk.wle_find(root, "contents"), spin);
  // The tree has gained an element, so what was cached for the root is dropped before the next
  // frames use it.
  tk.wle_invalidate_cache(root);
  tk.wle_set(root, "content-changed", 1);
  g.frames(9);
  ok &= g.shot("spinner");
  tk.wle_close(root);
  // Nine frames again, to catch the dialog on its way out and not after it has gone.
  g.frames(9);
  ok &= g.shot("dialog_closing");
  // Starts from the dialog's count; the two calls below add their own, for 14 pictures when all
  // succeed.
  int written = g.written;
  ok &= builtin_windows(argv[1], written);
  ok &= chat_box(argv[1], written);
  std::printf("wintk_gallery: %d pictures in %s\n", written, argv[1]);
  return ok ? 0 : 1;
}
