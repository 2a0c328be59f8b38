// Whole-file reads and atomic whole-file writes. Paths are native (UTF-8 on Linux).
//
// writeFileAtomic never leaves a half-written file: the bytes go to a temporary file in the
// same directory, are flushed to disk, and then replace the target in one rename. On failure
// the old file is untouched and the status names the file and the reason. A symbolic link is
// followed and stays a link; the file it names is the one replaced. A file with several hard
// links is written into its own inode once the new content is on disk beside it (room for it
// reserved first), so every name keeps seeing the same file. The file keeps its permission
// bits and, where the system allows, its owner.
// All functions are thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace mofa {

// All bytes of the file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);

// The failures of the functions above, with the message each gives: "无法保存文件 PATH：REASON"
// and so on, REASON being the system's text for errorCode (an errno value). FileSystem
// realisations that fail on purpose use them, so a test sees the message a user would.
// A failed save names its common reasons in the writer's language (fileWriteReason):
// 没有写入权限, 磁盘空间不足, 文件夹不存在, 磁盘为只读, 文件正被占用; only a rare
// reason keeps the system's own text.
std::string fileWriteReason(int errorCode);
Status fileWriteError(const std::string& path, int errorCode);
Status fileRemoveError(const std::string& path, int errorCode);
Status filePermissionError(const std::string& path, int errorCode);

// Replaces the file's content with bytes. ownerOnly gives the file mode 0600 (for files
// holding secrets); otherwise an existing file keeps its mode and a new one gets 0644.
[[nodiscard]] Status writeFileAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false);

// Like writeFileAtomic, for the files the program keeps in its own directory from what a
// server sent (up.ini, keyword lists, the translation cache, cookies.ini): a symbolic link (or
// a name hard-linked elsewhere) at path is replaced by the new file instead of being written
// through, so a link placed there never carries a server's bytes to another file.
[[nodiscard]] Status replaceFileAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false);

// Removes path when it is a symbolic link (the link only, never the file it names). For the
// files kept in the program directory from what servers sent, whose stores read and write
// through their own path: a link placed there is dropped and a file of their own takes its
// place. True when path is no link afterwards.
bool removeSymbolicLink(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isExecutableFile(const std::string& path);
// Creates the directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

// The part before the last "/" (empty when there is none), and the part after it.
std::string directoryOf(const std::string& path);
std::string fileNameOf(const std::string& path);
// Joins a directory and a name with the platform separator.
std::string joinPath(const std::string& directory, const std::string& name);

// What changes when a file is replaced or written: where it lives on disk, its size and the
// time of its last change. Two equal stamps mean the content can be taken as unchanged.
struct FileStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// A file written piece by piece, for what is too large to hold in memory (a downloaded video).
// The pieces go to a hidden temporary file beside the destination, readable and writable by
// its owner only while it grows; commit flushes it to disk and puts it under the destination's
// name in one rename, with the mode (and, where the system allows, the owner) of the file it
// replaces, or 0644. A symbolic link at the destination is followed, as writeFileAtomic does;
// a name hard-linked elsewhere is replaced, not written through. A failed append or commit,
// or destroying the file uncommitted, removes the temporary file: nothing is left behind and a
// file already at the destination is untouched. Not thread-safe: one thread writes it.
class StagedFile {
 public:
  virtual ~StagedFile() = default;
  // Adds bytes at the end. After a failure the file is discarded and later calls fail.
  [[nodiscard]] virtual Status append(std::string_view bytes) = 0;
  // Puts the file in place. Once only; after it (or a failure) the object holds nothing.
  [[nodiscard]] virtual Status commit() = 0;
};

// Starts a StagedFile for path; nullptr with failure set ("无法保存文件 PATH：REASON") when
// the temporary file cannot be created.
std::unique_ptr<StagedFile> stageFile(const std::string& path, Status& failure);

// The file operations the editor's logic performs, behind an interface so that tests can make
// them fail on purpose (a full disk, a refused permission, a folder that vanishes mid-write).
// Every realisation is thread-safe. Paths are native (UTF-8 on Linux).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // All bytes of the file, or nullopt when it does not exist or cannot be read.
  virtual std::optional<std::string> read(const std::string& path) = 0;
  // Replaces the file's content atomically, as writeFileAtomic does.
  [[nodiscard]] virtual Status writeAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) = 0;
  // Replaces the file atomically as replaceFileAtomic does: a link at path is replaced, not
  // followed. Realisations without links may keep this default.
  [[nodiscard]] virtual Status replaceAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) {
    return writeAtomic(path, bytes, ownerOnly);
  }
  // The names (not paths) of the entries of a directory, sorted; empty when it cannot be read.
  virtual std::vector<std::string> list(const std::string& directory) = 0;
  // The same names, or nullopt when the directory cannot be read (missing, not a directory,
  // refused): for walks that must tell an unreadable folder from an empty one.
  virtual std::optional<std::vector<std::string>> listReadable(const std::string& directory) {
    if (!isDirectory(directory)) return std::nullopt;
    return list(directory);
  }
  // Starts writing path piece by piece, as stageFile does.
  virtual std::unique_ptr<StagedFile> stage(const std::string& path, Status& failure) = 0;
  // Removes a file; success also when it did not exist.
  [[nodiscard]] virtual Status remove(const std::string& path) = 0;
  // The permission bits (07777) of the file, or nullopt when it does not exist.
  virtual std::optional<unsigned> permissions(const std::string& path) = 0;
  // The file's stamp, or nullopt when it does not exist. Readers that keep a parsed copy of a
  // file compare stamps to know when to read it again.
  virtual std::optional<FileStamp> stamp(const std::string& path) = 0;
  [[nodiscard]] virtual Status setPermissions(const std::string& path, unsigned mode) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  // Creates the directory and its parents; true when it exists afterwards.
  virtual bool makeDirectories(const std::string& path) = 0;
};

// The machine's own file system, through the functions above. Stateless.
class RealFileSystem : public FileSystem {
 public:
  std::optional<std::string> read(const std::string& path) override;
  Status writeAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) override;
  Status replaceAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) override;
  std::vector<std::string> list(const std::string& directory) override;
  std::optional<std::vector<std::string>> listReadable(const std::string& directory) override;
  std::unique_ptr<StagedFile> stage(const std::string& path, Status& failure) override;
  Status remove(const std::string& path) override;
  std::optional<unsigned> permissions(const std::string& path) override;
  std::optional<FileStamp> stamp(const std::string& path) override;
  Status setPermissions(const std::string& path, unsigned mode) override;
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  bool makeDirectories(const std::string& path) override;
};

// A stateless RealFileSystem for code that is handed none (it keeps no state, so sharing it
// is not sharing an environment).
FileSystem& realFileSystem();

}  // namespace mofa
