// Text entry: line breaking with the fixed-metric test font, the login
// and chat rules as typed, deleting, Enter and cancelling on each screen,
// and phones with their platform keyboard.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/text.h"
#include "engine/gfx/gfx.h"
#include "talk_fixture.h"

namespace game::testing {
namespace {

// Every character `advance` pixels wide.
TextMeasure fixed(double advance) {
  return [advance](char32_t) { return advance; };
}

TEST(LineBreak, BreaksBeforeTheCharacterThatOverflows) {
  eng::Renderer renderer;
  eng::Font& font = renderer.fonts().get(renderer.fonts().add_test_font(10, 16));
  // Wraps the font's own advances as the measure, so the cases below run on real glyph data: 10 px
  // for each character. The widest line of "abc#defgh" has five characters, hence the 50.
  const TextMeasure measure = [&font](char32_t c) { return font.glyph(c).advance; };
  // The measure agrees with the engine's own width of a text.
  EXPECT_EQ(eng::text_width(font, "abc#defgh"), 50);
  struct Case {
    const char* text;
    double width;
    int limit;
    const char* expected;
  };
  // A line that fits exactly is left alone: three characters fill 30 px, and the fourth goes
  // behind a break. With limit 2 the second overflow still adds its break but loses the character,
  // so "abc#defg" becomes "abc#def#". The accented case shows that characters are counted, not
  // bytes, as each é takes two bytes in UTF-8.
  for (const Case& c : {Case{"abcdefg", 50, 2, "abcde#fg"}, Case{"abc", 30, 2, "abc"}, Case{"abcd", 30, 2, "abc#d"},
                        Case{"abc#defg", 30, 2, "abc#def#"}, Case{"abc#def#h", 30, 2, "abc#def#"},
                        Case{"abc#def#ghi#", 30, 3, "abc#def#ghi"},
                        Case{"ab#c", 50, 2, "ab#c"}, Case{"", 30, 2, ""}, Case{"ééééé", 30, 2, "ééé#éé"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(line_break(c.text, c.width, c.limit, measure), c.expected);
  }
}

TEST(LineBreak, LaterBreaksOfOneCallLandEarlier) {
  // Untyped text of three lines' worth with limit 3: the second break
  // lands a character early.
  EXPECT_EQ(line_break("abcdefgh", 30, 3, fixed(10)), "abc#de#fgh");
}

TEST(LineBreak, TypingWrapsOnceThenDropsCharacters) {
  std::string text;
  // The result is fed back for each character, as typing does. The d wraps to "abc#d", the g turns
  // "abc#def" into "abc#def#" and is lost, and the h changes nothing.
  for (char c : std::string("abcdefgh")) text = line_break(text + c, 30, 2, fixed(10));
  EXPECT_EQ(text, "abc#def#");
}

// The Keyboard on a screen ------------------------------------------------------------------

// Chat lines wrap after three characters: 650 px of 216 px characters.
class TextEntry : public TalkTest {
 protected:
  void SetUp() override {
    TalkTest::SetUp();
    s().drawing.renderer = &renderer;
    // Three characters take 648 of the 650 px and a fourth would need 864. A phone's 900 px hold
    // those 864, so lines there wrap after four.
    s().drawing.fnt_Arial = renderer.fonts().add_test_font(216, 16);
  }
  eng::Instance* keyboard() { return rt.first(kinds::Keyboard); }
  // The marker keeps a missing Keyboard apart from one whose text is empty.
  std::string text() { return keyboard() ? keyboard()->data_as<KeyboardFields>().text : "<none>"; }
  void open() {
    rt.create(kinds::Keyboard, 0, 0);
    frames(1);
  }
  // Typed in one frame as a keyboard types: each character's key goes
  // down and up with its text.
  void type(const std::string& typed) {
    eng::InputScript script;
    script.at(0, [typed](eng::Input& in) {
      for (char32_t c : eng::utf8_decode(typed)) {
        // Letters of either case give the key code of the capital, so c and C are both 67. Other
        // characters give 0 and arrive as text alone, without a key.
        const int key = c >= 'a' && c <= 'z' ? 65 + int(c - 'a') : c >= 'A' && c <= 'Z' ? 65 + int(c - 'A') : 0;
        if (key) in.key_down(key);
        in.type_text(eng::utf8_encode(c));
        if (key) in.key_up(key);
      }
    });
    frames(2, script);
  }
  void press(int key) { frames(3, eng::InputScript().key_tap(0, key)); }
  void mouse_press() { touch(5, 5); }
  // Tab on the login opens the Keyboard and empties the user name. A failed assertion here ends
  // only this helper, not the test that called it.
  void enter_login() {
    go(rm_login);
    tap(eng::key::tab);
    ASSERT_NE(keyboard(), nullptr);
  }

  eng::Renderer renderer;
};

TEST_F(TextEntry, TheLoginKeepsTenLettersAsTheyAreTyped) {
  enter_login();
  EXPECT_EQ(s().username, "");
  // The digit, the space and the exclamation mark are dropped, which leaves twelve letters; the
  // first ten stay.
  type("Ab1 c!defghijkl");
  EXPECT_EQ(text(), "Abcdefghij");
  EXPECT_EQ(s().username, "Abcdefghij");
  press(eng::key::enter);
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_EQ(savefile().read_string("settings", "username", ""), "Abcdefghij");
}

TEST_F(TextEntry, TheLoginEndsWithThePlaceholderWhenNothingWasTyped) {
  // Both ways of ending must give the same result. The second round also shows that opening the
  // login again takes away the placeholder the first one left.
  for (bool by_enter : {true, false}) {
    SCOPED_TRACE(by_enter ? "Enter" : "a mouse press");
    enter_login();
    if (by_enter) press(eng::key::enter);
    else mouse_press();
    EXPECT_EQ(keyboard(), nullptr);
    EXPECT_EQ(s().username, "Enter your name");
    EXPECT_EQ(savefile().read_string("settings", "username", ""), "Enter your name");
  }
}

TEST_F(TextEntry, CancellingTheLoginKeepsAndSavesTheName) {
  enter_login();
  type("Zed");
  // A mouse press cancels typing, but on the login it ends like Enter: the name stays and is
  // written to the save file. A chat line cancelled the same way is lost.
  mouse_press();
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_EQ(s().username, "Zed");
  EXPECT_EQ(savefile().read_string("settings", "username", ""), "Zed");
}

TEST_F(TextEntry, AChatLineWrapsOnceAndBackspaceTakesOnlyTheTrailingBreak) {
  open();
  type("abcdefgh");
  EXPECT_EQ(text(), "abc#def#");
  EXPECT_EQ(frontend(rt).message, "abc#def#");
  // Two breaks are in place, so the line is full and further characters are dropped.
  type("xyz");
  EXPECT_EQ(text(), "abc#def#");
  // The last character is itself a break, so it goes alone and the f before it stays.
  press(eng::key::backspace);
  EXPECT_EQ(text(), "abc#def");
  EXPECT_EQ(frontend(rt).message, "abc#def");
}

TEST_F(TextEntry, BackspaceRightAfterAWrapTakesTheBreakAlong) {
  open();
  type("abcd");
  EXPECT_EQ(text(), "abc#d");
  // Deleting the d leaves "abc#", and the break now at the end goes with it. Otherwise an
  // invisible character would be left, and the next backspace would seem to do nothing.
  press(eng::key::backspace);
  EXPECT_EQ(text(), "abc");
  press(eng::key::backspace);
  EXPECT_EQ(text(), "ab");
}

TEST_F(TextEntry, ChatLinesStopAtOneHundredCharacters) {
  renderer.fonts().remove(s().drawing.fnt_Arial);
  // At 1 px a character even 100 of them stay far below 650 px, so the length limit acts alone.
  // The typed letter takes two bytes, so a limit on bytes would stop at half the count.
  s().drawing.fnt_Arial = renderer.fonts().add_test_font(1, 16);  // nothing wraps
  open();
  type(eng::repeat("ж", 150));
  EXPECT_EQ(eng::utf8_length(text()), chat_line_limit);
}

TEST_F(TextEntry, EnterSendsAChatLineAndAnEmptyOneNothing) {
  member(22, "Bob");
  open();
  // Enter closes the Keyboard even with nothing typed; only the sending depends on there being a
  // text.
  press(eng::key::enter);
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_TRUE(client->sent.empty());
  open();
  type("hi");
  press(eng::key::enter);
  EXPECT_EQ(keyboard(), nullptr);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, p2p_chat);
  EXPECT_EQ(client->sent[0].target, 22);
  EXPECT_EQ(frontend(rt).message, "");
  EXPECT_EQ(s().chat_log.height(), 1);
}

TEST_F(TextEntry, ACancelledChatLineIsDropped) {
  member(22, "Bob");
  open();
  type("hey");
  mouse_press();
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(frontend(rt).message, "");
}

TEST_F(TextEntry, TheBrowserSendsItsLinesWithoutAHead) {
  go(rm_join);
  member(22, "Bob");
  open();
  type("yo");
  press(eng::key::enter);
  ASSERT_EQ(client->sent.size(), 1u);
  // The whole vector is compared, so any value put before the text would fail the test.
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{"yo", "Ann", -1}));
}

TEST_F(TextEntry, PhonesKeepTheirBufferAndTheTextAlikeAfterEveryKey) {
  rt.platform().os = eng::OsType::android;
  eng::VirtualKeyboard& kb = rt.platform().keyboard;
  open();
  EXPECT_TRUE(kb.visible);
  EXPECT_EQ(kb.shows, 1);
  for (const char* piece : {"a", "b", "c", "d", "e"}) {
    type(piece);
    // The platform's buffer has to take over the inserted break too. After the e both must read
    // "abcd#e", or the next key would edit a different text from the one shown.
    EXPECT_EQ(kb.text, text());
  }
  EXPECT_EQ(text(), "abcd#e");  // the phone's 900 px hold four test characters
  frames(3, eng::InputScript().key_tap(0, eng::key::backspace));
  EXPECT_EQ(text(), "abcd");
  EXPECT_EQ(kb.text, "abcd");
  // Control cancels on phones.
  frames(3, eng::InputScript().key_tap(0, eng::key::control));
  EXPECT_EQ(keyboard(), nullptr);
  EXPECT_FALSE(kb.visible);
  EXPECT_EQ(kb.text, "");
}

TEST_F(TextEntry, EveryEndOfTypingHidesThePlatformKeyboard) {
  rt.platform().os = eng::OsType::ios;
  eng::VirtualKeyboard& kb = rt.platform().keyboard;
  open();
  type("ab");
  // Ends typing without Enter or a cancel, so the hiding cannot depend on the key handling alone.
  rt.destroy(*keyboard());  // as the pause menu does
  frames(1);
  EXPECT_FALSE(kb.visible);
  EXPECT_EQ(kb.text, "");
  open();
  press(eng::key::enter);
  EXPECT_FALSE(kb.visible);
}

TEST_F(TextEntry, APhoneIgnoresTheMouseAndADesktopPressOfBackspaceDeletes) {
  rt.platform().os = eng::OsType::android;
  open();
  mouse_press();
  EXPECT_NE(keyboard(), nullptr);
  // Since the press did not cancel, the Keyboard is removed by hand before the platform changes,
  // and open() then starts with a new one.
  rt.destroy(*keyboard());
  rt.platform().os = eng::OsType::desktop;
  open();
  type("abc");
  eng::InputScript script;
  // The key goes down and is not released within the single frame run, which proves that the
  // deletion comes with the press.
  script.at(0, [](eng::Input& in) { in.key_down(eng::key::backspace); });
  frames(1, script);
  EXPECT_EQ(text(), "ab");
}

TEST_F(TextEntry, UppercaseFlipsBothFlags) {
  open();
  uppercase(*keyboard());
  EXPECT_EQ(keyboard()->data_as<KeyboardFields>().caps, 1);
  EXPECT_EQ(keyboard()->data_as<KeyboardFields>().wind, 1);
  uppercase(*keyboard());
  EXPECT_EQ(keyboard()->data_as<KeyboardFields>().caps, 0);
}

}  // namespace
}  // namespace game::testing
