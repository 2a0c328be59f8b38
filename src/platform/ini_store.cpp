#include "platform/ini_store.h"

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "text/text_search.h"

namespace mofa {
namespace {

struct LineSpan {
  size_t begin, end, next;  // text is [begin, end); the next line starts at next
};

struct SectionInfo {
  std::string name;  // as written in the file, trimmed
  size_t header = 0;
  size_t lastKeyLine = 0;                        // the header when the section has no key line
  size_t endLine = 0;                            // one past the last line of the section
  std::unordered_map<std::string, size_t> keys;  // folded key -> its first line
  std::vector<size_t> keyLines;                  // first-wins key lines in file order
};

std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

struct IniStore::Parsed {
  std::mutex mutex;
  bool loaded = false;
  std::optional<FileStamp> stamp;  // nullopt: the file did not exist
  std::string content;
  std::vector<LineSpan> lines;
  std::vector<SectionInfo> sections;
  std::unordered_map<std::string, size_t> sectionIndex;  // folded name -> first such section

  std::string_view lineText(size_t i) const {
    return std::string_view(content).substr(lines[i].begin, lines[i].end - lines[i].begin);
  }

  void parse() {
    lines.clear();
    sections.clear();
    sectionIndex.clear();
    const size_t n = content.size();
    size_t i = 0;
    while (i < n) {
      size_t e = i;
      while (e < n && content[e] != '\r' && content[e] != '\n') ++e;
      size_t next = e;
      if (next < n) next += (content[next] == '\r' && next + 1 < n && content[next + 1] == '\n') ? 2 : 1;
      lines.push_back({i, e, next});
      i = next;
    }
    SectionInfo* current = nullptr;
    for (size_t li = 0; li < lines.size(); ++li) {
      std::string_view t = trimBlanks(lineText(li));
      if (current) current->endLine = li + 1;
      if (t.empty() || t.front() == ';') continue;
      if (t.front() == '[') {
        if (current) current->endLine = li;  // the header belongs to the new section
        size_t close = t.find(']');
        std::string_view name =
            trimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        sections.push_back({});
        current = &sections.back();
        current->name.assign(name);
        current->header = current->lastKeyLine = li;
        current->endLine = li + 1;
        sectionIndex.emplace(foldAsciiCase(name), sections.size() - 1);
        continue;
      }
      size_t eq = t.find('=');
      if (!current || eq == std::string_view::npos) continue;
      std::string_view key = trimBlanks(t.substr(0, eq));
      current->lastKeyLine = li;
      if (current->keys.emplace(foldAsciiCase(key), li).second) current->keyLines.push_back(li);
    }
  }

  // Re-reads the file when it changed on disk since the last look. Caller holds the mutex.
  void refresh(FileSystem& files, const std::string& path) {
    std::optional<FileStamp> now = files.stamp(path);
    if (loaded && now == stamp) return;
    loaded = true;
    stamp = now;
    content.clear();
    if (now) {
      if (auto bytes = files.read(path)) content = std::move(*bytes);
    }
    parse();
  }

  const SectionInfo* section(std::string_view name) const {
    auto it = sectionIndex.find(foldAsciiCase(name));
    return it == sectionIndex.end() ? nullptr : &sections[it->second];
  }

  // The line of key in section, or npos.
  size_t keyLine(std::string_view sectionName, std::string_view key) const {
    const SectionInfo* s = section(sectionName);
    if (!s) return std::string::npos;
    auto it = s->keys.find(foldAsciiCase(key));
    return it == s->keys.end() ? std::string::npos : it->second;
  }

  // The key of a key line as it is spelled in the file.
  std::string_view keyAt(size_t line) const {
    std::string_view t = trimBlanks(lineText(line));
    return trimBlanks(t.substr(0, t.find('=')));
  }

  std::string valueAt(size_t line) const {
    std::string_view t = trimBlanks(lineText(line));
    return std::string(unquote(trimBlanks(t.substr(t.find('=') + 1))));
  }

  // Replaces the file with next and keeps next as the parsed copy. On failure the copy stays
  // as it was, so lookups go on answering from the file that is still on disk.
  Status commit(FileSystem& files, const std::string& path, std::string next, bool ownerOnly) {
    Status written = files.writeAtomic(path, next, ownerOnly);
    if (!written) return written;
    content = std::move(next);
    stamp = files.stamp(path);
    parse();
    return written;
  }
};

namespace {

// The parsed copies in use, one per file. A path on another FileSystem is another file (a
// test's fake may hold other content at the same path), so the file system is part of the key.
using RegistryKey = std::pair<const FileSystem*, std::string>;
std::mutex g_registryMutex;
std::map<RegistryKey, std::weak_ptr<IniStore::Parsed>>& registry() {
  static std::map<RegistryKey, std::weak_ptr<IniStore::Parsed>> r;
  return r;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// A section or key name handed in by a caller is trimmed of spaces only: a tab the caller
// gives is part of the name, as the profile-string functions the program's INI files are
// written for treat it.
std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The default a read hands back loses its trailing spaces, as it would had it been read
// from the file; its leading spaces stay.
std::string readDefault(std::string_view d) {
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  return std::string(d);
}

// The key line "K=V" with the value replaced, keeping the key as it was first spelled.
std::string respell(const std::string& keyLine, std::string_view value) {
  return keyLine.substr(0, keyLine.find('=') + 1).append(value);
}

// True when the content ends inside a line, so a line added after it needs a break first.
bool endsWithoutBreak(const std::string& s) { return !s.empty() && s.back() != '\n' && s.back() != '\r'; }

}  // namespace

IniStore::IniStore(std::string path, bool ownerOnly) : IniStore(realFileSystem(), std::move(path), ownerOnly) {}

IniStore::IniStore(FileSystem& files, std::string path, bool ownerOnly)
    : files_(files), path_(std::move(path)), ownerOnly_(ownerOnly) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto& slot = registry()[RegistryKey(&files_, path_)];
  parsed_ = slot.lock();
  if (!parsed_) {
    parsed_ = std::make_shared<Parsed>();
    slot = parsed_;
  }
}

IniStore::~IniStore() = default;

bool IniStore::canHold(std::string_view section, std::string_view key, std::string_view value) {
  return checkCanHold(section, key, value).ok();
}

Status IniStore::checkCanHold(std::string_view section, std::string_view key, std::string_view value) {
  if (hasLineBreak(section)) return Status::failure("节名不能含有换行符");
  if (section.find(']') != std::string_view::npos) return Status::failure("节名不能含有“]”");
  std::string_view k = trimBlanks(key);
  if (k.empty()) return Status::failure("键名不能为空");
  if (hasLineBreak(key)) return Status::failure("键名不能含有换行符");
  if (key.find('=') != std::string_view::npos) return Status::failure("键名不能含有“=”");
  // Such a key would read back as a comment or a section header.
  if (k.front() == ';' || k.front() == '[') return Status::failure("键名不能以“;”或“[”开头");
  if (hasLineBreak(value)) return Status::failure("值不能含有换行符");
  return Status::success();
}

std::string IniStore::readText(std::string_view content, std::string_view section, std::string_view key,
                               std::string_view defaultValue) {
  Parsed p;
  p.content.assign(content);
  p.parse();
  size_t line = p.keyLine(trimSpaces(section), trimSpaces(key));
  return line == std::string::npos ? readDefault(defaultValue) : p.valueAt(line);
}

std::string IniStore::read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  parsed_->refresh(files_, path_);
  size_t line = parsed_->keyLine(trimSpaces(section), trimSpaces(key));
  return line == std::string::npos ? readDefault(defaultValue) : parsed_->valueAt(line);
}

bool IniStore::contains(std::string_view section, std::string_view key) const {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  parsed_->refresh(files_, path_);
  return parsed_->keyLine(trimSpaces(section), trimSpaces(key)) != std::string::npos;
}

Status IniStore::write(std::string_view section, std::string_view key, std::string_view value) {
  if (Status holdable = checkCanHold(section, key, value); !holdable)
    return Status::failure("无法写入 " + path_ + "：" + holdable.message());
  section = trimSpaces(section);
  key = trimSpaces(key);
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  Parsed& p = *parsed_;
  p.refresh(files_, path_);
  std::string entry = std::string(key) + "=" + std::string(value);
  std::string next;
  const SectionInfo* s = p.section(section);
  size_t line = p.keyLine(section, key);
  if (line != std::string::npos) entry = std::string(p.keyAt(line)) + "=" + std::string(value);
  if (line != std::string::npos) {
    const LineSpan& l = p.lines[line];
    next.reserve(p.content.size() + entry.size());
    // A line written keeps its line break, and gets CR LF when it had none (the file's last
    // line): every line the store writes ends with a break.
    next.append(p.content, 0, l.begin).append(entry);
    if (l.next == l.end) next.append("\r\n");
    next.append(p.content, l.end, std::string::npos);
  } else if (s) {
    const LineSpan& after = p.lines[s->lastKeyLine];
    bool hasBreak = after.next > after.end;
    next.reserve(p.content.size() + entry.size() + 4);
    next.append(p.content, 0, after.next);
    if (!hasBreak) next.append("\r\n");
    next.append(entry).append("\r\n").append(p.content, after.next, std::string::npos);
  } else {
    next = p.content;
    if (endsWithoutBreak(next)) next.append("\r\n");
    next.append("[").append(section).append("]\r\n").append(entry).append("\r\n");
  }
  return p.commit(files_, path_, std::move(next), ownerOnly_);
}

Status IniStore::writeAll(const std::vector<Entry>& entries) {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  Parsed& p = *parsed_;
  p.refresh(files_, path_);

  // Where each entry goes, worked out against the file as it stands, so the new content is
  // built in one pass: keys that exist are rewritten on their line, new keys of existing
  // sections go after the section's last key line, new sections are appended in order.
  std::unordered_map<size_t, std::string> replaced;                     // line -> its new entry
  std::unordered_map<size_t, std::vector<std::string>> insertedAfter;   // line -> new entries
  std::unordered_map<std::string, std::pair<size_t, size_t>> inserted;  // folded name -> where
  struct NewSection {
    std::string name;
    std::vector<std::string> lines;
    std::unordered_map<std::string, size_t> keyIndex;
  };
  std::vector<NewSection> added;
  std::unordered_map<std::string, size_t> addedIndex;
  bool any = false;
  for (const Entry& e : entries) {
    if (!canHold(e.section, e.key, e.value)) continue;
    any = true;
    const std::string_view section = trimSpaces(e.section), key = trimSpaces(e.key);
    std::string line = std::string(key) + "=" + e.value;
    if (size_t at = p.keyLine(section, key); at != std::string::npos) {
      replaced[at] = std::string(p.keyAt(at)) + "=" + e.value;
      continue;
    }
    const std::string foldedSection = foldAsciiCase(section), foldedKey = foldAsciiCase(key);
    if (const SectionInfo* s = p.section(section)) {
      // A line break cannot be part of a name, so it separates the two names safely.
      auto [it, fresh] = inserted.emplace(foldedSection + "\n" + foldedKey, std::pair<size_t, size_t>{});
      if (fresh) {
        auto& list = insertedAfter[s->lastKeyLine];
        it->second = {s->lastKeyLine, list.size()};
        list.push_back(std::move(line));
      } else {
        std::string& earlier = insertedAfter[it->second.first][it->second.second];
        earlier = respell(earlier, e.value);
      }
      continue;
    }
    auto [sit, freshSection] = addedIndex.emplace(foldedSection, added.size());
    if (freshSection) added.push_back({std::string(section), {}, {}});
    NewSection& ns = added[sit->second];
    auto [kit, freshKey] = ns.keyIndex.emplace(foldedKey, ns.lines.size());
    if (freshKey)
      ns.lines.push_back(std::move(line));
    else
      ns.lines[kit->second] = respell(ns.lines[kit->second], e.value);
  }
  if (!any) return Status::success();

  std::string next;
  next.reserve(p.content.size() + 64 * entries.size());
  for (size_t li = 0; li < p.lines.size(); ++li) {
    const LineSpan& l = p.lines[li];
    const auto r = replaced.find(li);
    next.append(r != replaced.end() ? std::string_view(r->second)
                                    : std::string_view(p.content).substr(l.begin, l.end - l.begin));
    next.append(p.content, l.end, l.next - l.end);
    // A line written ends with a break, the file's last line included.
    if (r != replaced.end() && l.next == l.end) next.append("\r\n");
    if (auto ins = insertedAfter.find(li); ins != insertedAfter.end()) {
      if (l.next == l.end && !replaced.count(li)) next.append("\r\n");
      for (const std::string& line : ins->second) next.append(line).append("\r\n");
    }
  }
  if (!added.empty() && endsWithoutBreak(next)) next.append("\r\n");
  for (const NewSection& ns : added) {
    next.append("[").append(ns.name).append("]\r\n");
    for (const std::string& line : ns.lines) next.append(line).append("\r\n");
  }
  return p.commit(files_, path_, std::move(next), ownerOnly_);
}

Status IniStore::removeKey(std::string_view section, std::string_view key) {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  Parsed& p = *parsed_;
  p.refresh(files_, path_);
  size_t line = p.keyLine(trimSpaces(section), trimSpaces(key));
  if (line == std::string::npos) return Status::success();
  std::string next = p.content;
  next.erase(p.lines[line].begin, p.lines[line].next - p.lines[line].begin);
  return p.commit(files_, path_, std::move(next), ownerOnly_);
}

Status IniStore::removeSection(std::string_view section) {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  Parsed& p = *parsed_;
  p.refresh(files_, path_);
  const SectionInfo* s = p.section(trimSpaces(section));
  if (!s) return Status::success();
  // The header and the key lines go; comment lines inside the section stay where they were.
  std::string next;
  next.reserve(p.content.size());
  next.append(p.content, 0, p.lines[s->header].begin);
  for (size_t li = s->header + 1; li < s->endLine; ++li) {
    std::string_view t = trimBlanks(p.lineText(li));
    if (!t.empty() && t.front() == ';') next.append(p.content, p.lines[li].begin, p.lines[li].next - p.lines[li].begin);
  }
  next.append(p.content, p.lines[s->endLine - 1].next, std::string::npos);
  return p.commit(files_, path_, std::move(next), ownerOnly_);
}

std::vector<IniStore::Entry> IniStore::entries() const {
  std::lock_guard<std::mutex> lock(parsed_->mutex);
  parsed_->refresh(files_, path_);
  std::vector<Entry> out;
  for (size_t si = 0; si < parsed_->sections.size(); ++si) {
    const SectionInfo& s = parsed_->sections[si];
    auto it = parsed_->sectionIndex.find(foldAsciiCase(s.name));
    if (it == parsed_->sectionIndex.end() || it->second != si) continue;  // a later duplicate
    for (size_t line : s.keyLines) {
      std::string_view t = trimBlanks(parsed_->lineText(line));
      out.push_back({s.name, std::string(trimBlanks(t.substr(0, t.find('=')))), parsed_->valueAt(line)});
    }
  }
  return out;
}

}  // namespace mofa
