/*
 * Checks the settings file from opening to closing, mostly through real files in a temporary
 * folder. An IniFile reads its text at open, answers reads with a caller's default where nothing
 * usable is found, and puts changes on disk at close. Many tests therefore close one object and
 * open a second on the same path, to see what was really saved. The later tests make reading,
 * writing or renaming fail and check that the old contents survive and that close reports the
 * reason.
 */
#include "engine/base/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace eng {
namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  // The test's name is part of the folder's name, so tests of this fixture that run side by side
  // do not share files. The folder is cleared first because a run that was killed never reached
  // TearDown.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("airlock_ini_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "savedata.ini"; }
  fs::path dir_;
};

TEST_F(IniFileTest, MissingFileReadsDefaults) {
  IniFile ini = IniFile::open(file());
  EXPECT_EQ(ini.read_real("settings", "volume", 1), 1);
  EXPECT_EQ(ini.read_string("settings", "language", "english"), "english");
  EXPECT_FALSE(ini.section_exists("settings"));
  // Closing without a write succeeds and creates no file, so merely reading the settings leaves
  // the disk as it was.
  EXPECT_TRUE(ini.close()) << "nothing to write is not a failure";
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(IniFileTest, NumbersAndTextsRoundTrip) {
  IniFile ini = IniFile::open(file());
  // This is the double just above 0.7. Written with 15 significant digits it would become 0.7, and
  // the exact comparison after reading back would fail.
  ini.write_real("settings", "volume", 0.7000000000000001);
  ini.write_real("stats", "games_won", 10);
  ini.write_string("settings", "username", "Bob");
  ASSERT_TRUE(ini.close());

  IniFile back = IniFile::open(file());
  EXPECT_EQ(back.read_real("settings", "volume", 0), 0.7000000000000001);
  EXPECT_EQ(back.read_real("stats", "games_won", 0), 10);
  EXPECT_EQ(back.read_string("settings", "username", ""), "Bob");
  // The key exists but holds "Bob", so a numeric read falls back to the caller's default, -1,
  // rather than to 0.
  EXPECT_EQ(back.read_real("settings", "username", -1), -1) << "a text is no number";
}

TEST_F(IniFileTest, HostileValuesCannotForgeSectionsOrKeys) {
  // Each value holds characters that mean something in the file format or could break a line: line
  // ends, brackets, equals signs, quotes, backslashes and control characters. The lone quote and
  // the lone backslash test the escaping where nothing follows them.
  const std::string hostile[] = {
      "evil\n[settings]\nvolume=0",
      "]\n[x]",
      "a=b",
      "\"quoted\" and \\backslash\\",
      "Иван \"Грозный\" = царь",
      "line\r\nbreak\ttab\x01",
      "\"",
      "\\",
      "[friend0]",
  };
  IniFile ini = IniFile::open(file());
  int n = 0;
  for (const std::string& v : hostile) ini.write_string("friend" + std::to_string(n++), "name", v);
  // The first hostile text carries its own [settings] with volume=0. If its line breaks reached
  // the file as they are, that 0 would compete with this 0.5.
  ini.write_real("settings", "volume", 0.5);
  // Hostile keys and section names too, since friend names become keys nowhere
  // today but the file must stay sound whatever a caller writes.
  ini.write_string("sec]\n[tion", "ke=y\n", "v");
  ASSERT_TRUE(ini.close());

  IniFile back = IniFile::open(file());
  n = 0;
  for (const std::string& v : hostile) {
    std::string section = "friend" + std::to_string(n++);
    EXPECT_EQ(back.read_string(section, "name", "<missing>"), v) << section;
  }
  EXPECT_EQ(back.read_real("settings", "volume", -1), 0.5);
  EXPECT_EQ(back.read_string("sec]\n[tion", "ke=y\n", ""), "v");
  // The second hostile text would open a section x if its line break were written raw.
  EXPECT_FALSE(back.section_exists("x"));
  EXPECT_FALSE(back.key_exists("settings", "volume=0"));
  EXPECT_EQ(back.text(), ini.text()) << "reading and writing again changes nothing";
}

TEST_F(IniFileTest, TruncatedOrDamagedFileLoadsWhatCanBeRead) {
  {
    // The inner block closes the stream, so the whole text is on disk before IniFile opens it.
    std::ofstream out(file(), std::ios::binary);
    out << "[settings]\nvolume=0.3\nusername=\"Bo\xff\xfe\n"  // invalid UTF-8, no closing quote
           "garbage line without equals\n=novalue\n[stats\ngames_won=4\n[stats]\ngames_lost=2\nrank=\"1";
  }
  IniFile ini = IniFile::open(file());
  EXPECT_EQ(ini.read_real("settings", "volume", 1), 0.3);
  // The two invalid bytes become one U+FFFD each, and the value without a closing quote ends with
  // its line.
  EXPECT_EQ(ini.read_string("settings", "username", ""), "Bo\uFFFD\uFFFD");
  EXPECT_EQ(ini.read_real("stats", "games_lost", 0), 2);
  // The last line has neither a closing quote nor a line end, as after a write cut short, and its
  // value is still read.
  EXPECT_EQ(ini.read_string("stats", "rank", ""), "1");
  // The line under the broken section header lands in the section before it.
  EXPECT_EQ(ini.read_real("settings", "games_won", 0), 4);
}

TEST_F(IniFileTest, DeleteSectionAndKey) {
  IniFile ini = IniFile::open(file());
  ini.write_string("friend0", "name", "a");
  ini.write_string("friend1", "name", "b");
  ini.write_real("friend1", "rank", 2);
  // One call removes a whole section and the next a single key, so friend1 must survive with its
  // name while its rank is gone.
  ini.section_delete("friend0");
  ini.key_delete("friend1", "rank");
  ASSERT_TRUE(ini.close());
  IniFile back = IniFile::open(file());
  EXPECT_FALSE(back.section_exists("friend0"));
  EXPECT_TRUE(back.section_exists("friend1"));
  EXPECT_FALSE(back.key_exists("friend1", "rank"));
  EXPECT_EQ(back.read_string("friend1", "name", ""), "b");
}

TEST_F(IniFileTest, FailedWriteKeepsTheOldFile) {
  IniFile first = IniFile::open(file());
  first.write_real("stats", "games_won", 3);
  ASSERT_TRUE(first.close());

  // A folder where the temporary file must go makes the write fail.
  fs::create_directories(dir_ / "savedata.ini.tmp");
  IniFile second = IniFile::open(file());
  second.write_real("stats", "games_won", 4);
  EXPECT_FALSE(second.close());
  // A third open reads the disk again: the 3 is still there because the new text goes to the
  // temporary file first and the real one is replaced only after that has worked.
  EXPECT_EQ(IniFile::open(file()).read_real("stats", "games_won", 0), 3);
}

// Reads in binary mode, so the comparison sees the exact bytes with no line-end translation. A
// file that cannot be opened gives an empty string.
std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file that exists but cannot be read must not be taken for a first run:
// writing would replace everything in it with the few keys just set.
TEST_F(IniFileTest, AnUnreadableFileIsNeverWrittenOver) {
  const std::string original = "[stats]\ngames_won=12\n[friend0]\nname=\"Ann\"\n";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened below.
  std::ofstream(file(), std::ios::binary) << original;
  // Passed to open in place of the real reader, it fails whatever the disk holds, so the test does
  // not depend on file permissions, which a root user may bypass.
  FileReader failing = [](const fs::path&) {
    return FileText{FileText::Status::unreadable, "", "Input/output error"};
  };
  IniFile ini = IniFile::open(file(), failing);
  EXPECT_TRUE(ini.unreadable());
  EXPECT_EQ(ini.read_error(), "Input/output error");
  // The file on disk says 12, but nothing of it was read, so the default is returned.
  EXPECT_EQ(ini.read_real("stats", "games_won", 0), 0);
  ini.write_real("settings", "version", 131);
  std::string why;
  // The pending write is refused: close gives false, names the file in its message, and leaves the
  // original bytes with no temporary file beside them.
  EXPECT_FALSE(ini.close(&why));
  EXPECT_NE(why.find(file().string()), std::string::npos) << why;
  EXPECT_EQ(bytes_of(file()), original);
  EXPECT_FALSE(fs::exists(dir_ / "savedata.ini.tmp"));
}

// The real reader: a path that opens but gives no bytes (a folder) is
// unreadable, not missing.
TEST_F(IniFileTest, APathThatCannotBeReadIsUnreadableNotMissing) {
  fs::create_directories(file());
  FileText f = read_file_text(file());
  EXPECT_EQ(f.status, FileText::Status::unreadable);
  EXPECT_FALSE(f.error.empty());
  EXPECT_TRUE(IniFile::open(file()).unreadable());
  // With nothing at the path the status is missing, which counts as a first run and may be written
  // later.
  EXPECT_EQ(read_file_text(dir_ / "none.ini").status, FileText::Status::missing);
  EXPECT_FALSE(IniFile::open(dir_ / "none.ini").unreadable());
}

TEST_F(IniFileTest, AFailedRenameLeavesNoTemporaryFile) {
  IniFile ini = IniFile::open(file());  // missing: a first run
  ini.write_real("settings", "version", 131);
  // Something took the name since: a folder that cannot be renamed over.
  fs::create_directories(file() / "inside");
  std::string why;
  EXPECT_FALSE(ini.close(&why));
  EXPECT_NE(why.find("cannot replace"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(dir_ / "savedata.ini.tmp"));
  // The folder in the way must be left as it was, contents included.
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
}

TEST_F(IniFileTest, AnUnwritableFolderIsReportedWithThePath) {
  std::ofstream(dir_ / "plain") << "a file, not a folder";
  // The parent is a plain file, so nothing can exist under it. Opening treats that as missing, and
  // the trouble shows only when close tries to write.
  IniFile ini = IniFile::open(dir_ / "plain" / "savedata.ini");
  EXPECT_FALSE(ini.unreadable());
  ini.write_real("settings", "version", 131);
  std::string why;
  EXPECT_FALSE(ini.close(&why));
  EXPECT_NE(why.find((dir_ / "plain").string()), std::string::npos) << why;
}

}  // namespace
}  // namespace eng
