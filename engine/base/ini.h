// Ini files: named sections of key = value lines, as the save file uses them.
//
// Sound whatever is written: texts are stored quoted with escapes, so a
// value holding a newline, brackets, "=" or quotes reads back the same and
// can never start a section or a key of its own; section names and keys are
// escaped the same way. Numbers are stored bare, in a form that reads back as
// exactly the same double. close() writes a temporary file and renames it
// over the old one, so a crash mid-write leaves the previous file whole. A
// damaged file loads every line that can still be read. A file that exists
// but cannot be read is never written over: its ini reads as empty and its
// close() writes nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

// A whole file read into memory: its bytes, or why it could not be.
struct FileText {
  enum class Status { read, missing, unreadable };
  Status status = Status::missing;
  std::string text;
  std::string error;  // for unreadable: the system's reason
};
FileText read_file_text(const std::filesystem::path& path);
// How an ini file is read; tests put a reader here that fails.
using FileReader = std::function<FileText(const std::filesystem::path&)>;

class IniFile {
 public:
  IniFile() = default;
  // Reads the file when it exists; a missing file is an empty ini, and so is
  // one that exists but cannot be read (unreadable() tells them apart).
  static IniFile open(const std::filesystem::path& path, const FileReader& read = read_file_text);
  // Parses ini text (the file's contents).
  static IniFile parse(std::string_view text);

  double read_real(std::string_view section, std::string_view key, double def) const;
  std::string read_string(std::string_view section, std::string_view key, std::string_view def) const;
  void write_real(std::string_view section, std::string_view key, double value);
  void write_string(std::string_view section, std::string_view key, std::string_view value);
  bool section_exists(std::string_view section) const;
  bool key_exists(std::string_view section, std::string_view key) const;
  void section_delete(std::string_view section);
  void key_delete(std::string_view section, std::string_view key);

  // The file existed but could not be read; `error` says why.
  bool unreadable() const { return !read_error_.empty(); }
  const std::string& read_error() const { return read_error_; }

  // Writes the file when anything changed since open; false with the reason
  // in `error` when the write failed or the file was unreadable (the old
  // file is then untouched and no temporary file is left).
  bool close(std::string* error = nullptr);
  // The file's text as close() would write it.
  std::string text() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Entry {
    std::string key;
    std::string value;  // the decoded text
    bool quoted;        // stored as a text, not as a number
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  const Entry* find(std::string_view section, std::string_view key) const;
  Section& section_for_write(std::string_view section);
  static void put(Section& s, Entry e);  // replaces the entry of that key, or adds it
  void reindex();

  std::filesystem::path path_;
  std::string read_error_;
  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> index_;  // section name -> position
  bool dirty_ = false;
};

}  // namespace eng
