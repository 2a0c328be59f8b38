// INI files with the semantics of the Windows profile-string functions, which the
// translation cache, the settings and the updater's up.ini all rely on.
//
// Reading: lines end at CR LF, LF or CR; a line whose first non-blank character is ";" is a
// comment; section and key names match without regard to the case of single-byte ASCII
// letters (never folding a byte of a double-byte character); names and values in the file are
// trimmed of spaces and tabs; one outer pair of matching quotes is removed from a value; the
// first of duplicate sections and of duplicate keys wins. The section and key names a caller
// hands in are trimmed of spaces only (a tab is part of the name), and a default handed back
// by a read loses its trailing spaces.
//
// Writing edits the file in place: comments and lines the store does not understand are
// kept, an existing key's line is rewritten with the key spelled as the file has it, a new key
// goes after the last key line of its section, a new section is appended as "[S]\r\nK=V\r\n";
// a last line without a line break gets one before anything is added after it. Every write replaces the file
// atomically through the store's FileSystem. A name or value the format cannot hold (CR or LF
// anywhere, "]" in a section name, "=" in a key, an empty key) is refused and the file is left
// alone. A write that fails, refused or not, says why in its Status and leaves both the file
// and what the store reads from it as they were.
//
// Lookups parse the file once and re-read it only when it changed on disk (its FileStamp), so
// a lookup costs a stat and a hash probe however large the file is. Instances for the same
// path on the same FileSystem share one parsed copy. All members are thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace mofa {

class IniStore {
 public:
  // The file at path on the machine's file system. ownerOnly writes the file with mode 0600,
  // for files that hold secrets.
  explicit IniStore(std::string path, bool ownerOnly = false);
  // The file at path, read and written through files, which must outlive the store.
  IniStore(FileSystem& files, std::string path, bool ownerOnly = false);
  ~IniStore();
  IniStore(const IniStore&) = delete;
  IniStore& operator=(const IniStore&) = delete;

  const std::string& path() const { return path_; }

  // The value of key in section, or defaultValue when the file, section or key is missing.
  std::string read(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
  // True when the key exists (its value may be empty).
  bool contains(std::string_view section, std::string_view key) const;

  // Writes key=value into section, creating the file, the section and the key as needed.
  // Fails when the name or value cannot be held (the message says which part and why) or
  // when the file cannot be written (the file system's message: which file, and why).
  Status write(std::string_view section, std::string_view key, std::string_view value);
  // Writes each entry as write() does, in order (a later entry for the same section and key
  // wins), with one atomic replacement of the file: a cache that gathers many new keys pays
  // for one write instead of one per key. Entries the format cannot hold (see canHold) are
  // left out. Fails when the file cannot be written.
  struct Entry {
    std::string section, key, value;
  };
  Status writeAll(const std::vector<Entry>& entries);
  // Deletes the key (its first line in the first such section). Success when the file is as
  // asked afterwards, also when the key was not there.
  Status removeKey(std::string_view section, std::string_view key);
  // Deletes the section's header and its key lines; comment lines inside it stay.
  Status removeSection(std::string_view section);

  // Every key of every section in file order, first-wins duplicates left out.
  std::vector<Entry> entries() const;

  // Whether a write of this section/key/value would be accepted.
  static bool canHold(std::string_view section, std::string_view key, std::string_view value);
  // Success when a write of this section/key/value would be accepted; otherwise why not.
  static Status checkCanHold(std::string_view section, std::string_view key, std::string_view value);

  // The value of key in section of INI text held in memory, read by the same rules as read().
  static std::string readText(std::string_view content, std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});

  struct Parsed;  // the shared parsed copy of one file

 private:
  FileSystem& files_;
  std::string path_;
  bool ownerOnly_ = false;
  std::shared_ptr<Parsed> parsed_;
};

}  // namespace mofa
