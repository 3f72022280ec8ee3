/*
 * Turns ini text into ordered sections of entries and writes them back through a temporary file.
 * open() hands the bytes it read to parse(), which fills sections_ through the same
 * section_for_write() and put() that the write calls use. index_ maps a name to a position in
 * sections_, so it has to be rebuilt when a section is removed. Write and delete calls change
 * memory and set dirty_; the file is replaced when close() is called, which does nothing while
 * dirty_ is false.
 */
#include "engine/base/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/base/text.h"
#include "engine/base/value.h"

namespace eng {

namespace {

// Escapes backslash, quote and control characters, plus the characters in
// `extra` (the ones that would end a section name or a key).
std::string escape(std::string_view s, std::string_view extra) {
  std::string out;
  // The unsigned type matters: as a signed char, UTF-8 bytes from 0x80 up would be negative, pass
  // the c < 0x20 test and be escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F || extra.find(static_cast<char>(c)) != std::string_view::npos) {
      // Backslash, x, two digits and the terminating zero fill the five bytes; "=" in a key
      // becomes \x3D.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text from s[i] up to the first unescaped `stop` character (or
// the end). Leaves i on the stop character, or at the end when none came.
std::string unescape_until(std::string_view s, size_t& i, char stop) {
  std::string out;
  while (i < s.size() && s[i] != stop) {
    char c = s[i++];
    if (c != '\\' || i >= s.size()) {
      out += c;
      continue;
    }
    char e = s[i++];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        // Both digits must be present and valid: 3 and D give 3 * 16 + 13 = 61, which is "=".
        // Otherwise the x stands for itself and reading goes on right after it.
        int hi = i < s.size() ? hex_digit(s[i]) : -1;
        int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        if (hi >= 0 && lo >= 0) {
          out += static_cast<char>(hi * 16 + lo);
          i += 2;
        } else {
          out += 'x';
        }
        break;
      }
      default: out += e; break;  // \\ \" and anything unknown stand for themselves
    }
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

constexpr std::string_view name_specials = "[]=;#";

}  // namespace

FileText read_file_text(const std::filesystem::path& path) {
  FileText f;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means a part of the path is not a directory, so the file cannot exist either; f
    // keeps its starting status.
    if (errno == ENOENT || errno == ENOTDIR) return f;  // missing
    f.status = FileText::Status::unreadable;
    f.error = std::strerror(errno);
    return f;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      f.status = FileText::Status::unreadable;
      f.error = std::strerror(errno);
      // Drops the part already read, so half a file cannot pass for a whole one.
      f.text.clear();
      ::close(fd);
      return f;
    }
    f.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  f.status = FileText::Status::read;
  return f;
}

IniFile IniFile::open(const std::filesystem::path& path, const FileReader& read) {
  IniFile ini;
  FileText f = read(path);
  if (f.status == FileText::Status::read) ini = parse(f.text);
  if (f.status == FileText::Status::unreadable) ini.read_error_ = f.error.empty() ? "read failed" : f.error;
  // Set after the parse, because assigning its result replaces the whole object, path included. An
  // unreadable file keeps its path too, so that close() can name it.
  ini.path_ = path;
  return ini;
}

IniFile IniFile::parse(std::string_view raw) {
  IniFile ini;
  // The views all, line and rest point into this repaired copy, so it must outlive the loop.
  std::string text = utf8_repair(raw);
  std::string_view all = text;
  Section* current = nullptr;
  while (!all.empty()) {
    size_t nl = all.find('\n');
    std::string_view line = trim(all.substr(0, nl));
    all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    size_t i = 0;
    if (line.front() == '[') {
      i = 1;
      std::string name = unescape_until(line, i, ']');
      if (i >= line.size()) continue;  // no closing bracket: not a section line
      // A section named twice continues the first one. Adding a section may move the others in
      // memory, but current is replaced in the same step, so it does not point at an old place.
      current = &ini.section_for_write(name);
      continue;
    }
    std::string key = std::string(trim(unescape_until(line, i, '=')));
    if (i >= line.size() || !current || key.empty()) continue;
    std::string_view rest = trim(line.substr(i + 1));
    Entry e{key, {}, false};
    if (!rest.empty() && rest.front() == '"') {
      size_t j = 1;
      e.value = unescape_until(rest, j, '"');  // a missing closing quote keeps what is there
      e.quoted = true;
    } else {
      e.value = std::string(rest);
    }
    put(*current, std::move(e));  // a key given twice keeps its last value
  }
  ini.dirty_ = false;
  return ini;
}

const IniFile::Entry* IniFile::find(std::string_view section, std::string_view key) const {
  auto it = index_.find(std::string(section));
  if (it == index_.end()) return nullptr;
  for (const Entry& e : sections_[it->second].entries)
    if (e.key == key) return &e;
  return nullptr;
}

// The returned reference lasts until a section is added or removed, since sections_ may then move
// its elements.
IniFile::Section& IniFile::section_for_write(std::string_view section) {
  auto it = index_.find(std::string(section));
  if (it != index_.end()) return sections_[it->second];
  index_.emplace(std::string(section), sections_.size());
  sections_.push_back(Section{std::string(section), {}});
  return sections_.back();
}

void IniFile::put(Section& s, Entry e) {
  for (Entry& old : s.entries)
    if (old.key == e.key) {
      // Replacing in place keeps the key's position in the file.
      old = std::move(e);
      return;
    }
  s.entries.push_back(std::move(e));
}

void IniFile::reindex() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) index_.emplace(sections_[i].name, i);
}

double IniFile::read_real(std::string_view section, std::string_view key, double def) const {
  const Entry* e = find(section, key);
  if (!e) return def;
  // Text that does not parse as a number gives def, just as a missing key does.
  return parse_number(e->value).value_or(def);
}

std::string IniFile::read_string(std::string_view section, std::string_view key, std::string_view def) const {
  const Entry* e = find(section, key);
  return e ? e->value : std::string(def);
}


void IniFile::write_real(std::string_view section, std::string_view key, double value) {
  put(section_for_write(section), Entry{std::string(key), number_to_exact_text(value), false});
  dirty_ = true;
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value) {
  put(section_for_write(section), Entry{std::string(key), utf8_repair(value), true});
  dirty_ = true;
}

bool IniFile::section_exists(std::string_view section) const {
  return index_.count(std::string(section)) > 0;
}

bool IniFile::key_exists(std::string_view section, std::string_view key) const {
  return find(section, key) != nullptr;
}

void IniFile::section_delete(std::string_view section) {
  auto it = index_.find(std::string(section));
  if (it == index_.end()) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Later sections have moved down by one, so their stored positions are stale until the index is
  // rebuilt.
  reindex();
  dirty_ = true;
}

void IniFile::key_delete(std::string_view section, std::string_view key) {
  auto it = index_.find(std::string(section));
  if (it == index_.end()) return;
  auto& entries = sections_[it->second].entries;
  for (auto e = entries.begin(); e != entries.end(); ++e)
    if (e->key == key) { entries.erase(e); dirty_ = true; return; }
}

std::string IniFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[' + escape(s.name, name_specials) + "]\n";
    for (const Entry& e : s.entries) {
      out += escape(e.key, name_specials);
      out += '=';
      out += e.quoted ? '"' + escape(e.value, "") + '"' : e.value;
      out += '\n';
    }
  }
  return out;
}

// Writes the whole text beside the target, flushes it and renames it over the old file. dirty_ is
// cleared after the rename has succeeded, so a failed close() can be tried again.
bool IniFile::close(std::string* error) {
  if (!dirty_ || path_.empty()) return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Whatever it holds was not read, so writing would lose it.
  if (unreadable()) return fail("cannot read " + path_.string() + ": " + read_error_);
  std::error_code ec;
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  std::filesystem::path tmp = path_;
  tmp += ".tmp";
  std::string body = text();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot write " + tmp.string() + ": " + std::strerror(errno));
  const char* p = body.data();
  size_t left = body.size();
  int write_errno = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno; treating it as a full disk ends the loop with a reason
    // instead of repeating.
    if (n <= 0) { write_errno = n < 0 ? errno : ENOSPC; break; }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Flushing before the rename keeps the new name from reaching the disk ahead of its contents.
  if (write_errno == 0 && ::fsync(fd) != 0) write_errno = errno;
  // The descriptor is closed even after an error, and the first error is the one kept.
  if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
  if (write_errno != 0) {
    std::filesystem::remove(tmp, ec);
    return fail("cannot write " + tmp.string() + ": " + std::strerror(write_errno));
  }
  std::filesystem::rename(tmp, path_, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return fail("cannot replace " + path_.string() + ": " + ec.message());
  }
  dirty_ = false;
  return true;
}

}  // namespace eng
