#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace mofa {

std::optional<std::string> readFileBytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  // A little room past the bytes, which takes memory only when it is used: a text file read as
  // a document widens its bare LF line ends in place.
  if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size) + static_cast<size_t>(st.st_size) / 32 + 16);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string fileWriteReason(int errorCode) {
  switch (errorCode) {
    case EACCES:
    case EPERM:
      return "没有写入权限";
    case ENOSPC:
    case EDQUOT:
      return "磁盘空间不足";
    case ENOENT:
    case ENOTDIR:
      return "文件夹不存在";
    case EROFS:
      return "磁盘为只读";
    case ETXTBSY:
    case EBUSY:
      return "文件正被占用";
    default:
      return std::strerror(errorCode);
  }
}

Status fileWriteError(const std::string& path, int errorCode) {
  return Status::failure("无法保存文件 " + path + "：" + fileWriteReason(errorCode));
}

Status fileRemoveError(const std::string& path, int errorCode) {
  return Status::failure("无法删除文件 " + path + "：" + std::strerror(errorCode));
}

Status filePermissionError(const std::string& path, int errorCode) {
  return Status::failure("无法修改文件权限 " + path + "：" + std::strerror(errorCode));
}

namespace {

// Writes all bytes to fd; 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// The file a save must change: a symbolic link is followed to the file it names, so the
// writer's link (into a synced folder, say) stays a link and the edits reach the real file.
// A link whose target does not exist yet names the file to create; a path that is no link is
// written as it stands. Gives an errno when the links go round in a loop.
int resolvedTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string named(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), named.data(), named.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= named.size()) return ENAMETOOLONG;
    named.resize(static_cast<size_t>(n));
    // A relative target is relative to the link's own directory.
    if (named.empty() || named[0] != '/') {
      const std::string dir = directoryOf(target);
      if (!dir.empty()) named = joinPath(dir, named);
    }
    target = named;
  }
  return ELOOP;
}

// Copies the new content, already safely on disk in a file beside it, into the existing
// inode so that every hard link to the file sees it. The room the content needs is claimed
// before a byte of the old content is overwritten, so a full disk leaves the old file whole.
int writeInPlace(const std::string& target, std::string_view bytes) {
  int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  if (!bytes.empty()) {
    int r = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    // Some file systems cannot reserve room; writing then is no worse than before.
    if (r != 0 && r != EOPNOTSUPP && r != EINVAL) err = r;
  }
  if (err == 0) err = writeAll(fd, bytes);
  if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

namespace {

// Creates a new hidden file beside target ("." NAME ".tmp" NUMBER) with the given mode; its
// descriptor (path in tmp), or minus the errno of the failure.
int createTempBeside(const std::string& target, mode_t mode, std::string& tmp) {
  const std::string dir = directoryOf(target);
  std::random_device rd;
  for (int attempt = 0; attempt < 8; ++attempt) {
    tmp = joinPath(dir.empty() ? "." : dir, "." + fileNameOf(target) + ".tmp" + std::to_string(rd() % 1000000));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -errno;
  }
  return -EEXIST;
}

// Gives a finished temporary file the owner of the file it replaces (replaced, may be null)
// where the system allows it (a save as root must not hand the writer's file to root), its
// mode, and flushes it to disk; 0 or the errno of the failure.
int settle(int fd, const struct stat* replaced, mode_t mode) {
  if (replaced && (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid()))
    (void)::fchown(fd, replaced->st_uid, replaced->st_gid);
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return errno;
  return 0;
}

class RealStagedFile : public StagedFile {
 public:
  RealStagedFile(std::string path, std::string target, std::string tmp, int fd)
      : path_(std::move(path)), target_(std::move(target)), tmp_(std::move(tmp)), fd_(fd) {}
  ~RealStagedFile() override { discard(); }

  Status append(std::string_view bytes) override {
    if (fd_ < 0) return fileWriteError(path_, EBADF);
    const int err = writeAll(fd_, bytes);
    if (err != 0) discard();
    return err == 0 ? Status::success() : fileWriteError(path_, err);
  }

  Status commit() override {
    if (fd_ < 0) return fileWriteError(path_, EBADF);
    struct stat st {};
    const bool existed = ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    int err = settle(fd_, existed ? &st : nullptr, existed ? st.st_mode & 07777 : 0644);
    if (::close(fd_) != 0 && err == 0) err = errno;
    fd_ = -1;
    if (err == 0 && ::rename(tmp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(tmp_.c_str());
    tmp_.clear();
    return err == 0 ? Status::success() : fileWriteError(path_, err);
  }

 private:
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
  }

  std::string path_, target_, tmp_;
  int fd_;
};

Status writeAtomicImpl(const std::string& path, std::string_view bytes, bool ownerOnly, bool replaceLinks) {
  auto fail = [&](int err) { return fileWriteError(path, err); };
  std::string target = path;
  if (!replaceLinks)
    if (int err = resolvedTarget(path, target)) return fail(err);
  mode_t mode = ownerOnly ? 0600 : 0644;
  struct stat st {};
  // A link that is to be replaced lends nothing (mode, owner) from the file it names.
  const bool existed =
      (replaceLinks ? ::lstat(target.c_str(), &st) : ::stat(target.c_str(), &st)) == 0 && S_ISREG(st.st_mode);
  if (!ownerOnly && existed) mode = st.st_mode & 07777;

  std::string tmp;
  const int fd = createTempBeside(target, ownerOnly ? 0600 : 0644, tmp);
  if (fd < 0) return fail(-fd);
  int err = writeAll(fd, bytes);
  if (err == 0) err = settle(fd, existed ? &st : nullptr, mode);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return fail(err);
  }
  if (existed && st.st_nlink > 1 && !replaceLinks) {
    // A rename would cut this name off from the file's other names; write into the inode
    // instead, now that the content is on disk beside it.
    err = writeInPlace(target, bytes);
    if (err == 0 && ownerOnly && ::chmod(target.c_str(), 0600) != 0) err = errno;
    ::unlink(tmp.c_str());
    return err == 0 ? Status::success() : fail(err);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return Status::success();
}

}  // namespace

std::unique_ptr<StagedFile> stageFile(const std::string& path, Status& failure) {
  std::string target, tmp;
  if (int err = resolvedTarget(path, target)) {
    failure = fileWriteError(path, err);
    return nullptr;
  }
  const int fd = createTempBeside(target, 0600, tmp);
  if (fd < 0) {
    failure = fileWriteError(path, -fd);
    return nullptr;
  }
  return std::make_unique<RealStagedFile>(path, std::move(target), std::move(tmp), fd);
}

Status writeFileAtomic(const std::string& path, std::string_view bytes, bool ownerOnly) {
  return writeAtomicImpl(path, bytes, ownerOnly, false);
}

Status replaceFileAtomic(const std::string& path, std::string_view bytes, bool ownerOnly) {
  return writeAtomicImpl(path, bytes, ownerOnly, true);
}

bool removeSymbolicLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  return ::unlink(path.c_str()) == 0;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string& path) { return fileExists(path) && ::access(path.c_str(), X_OK) == 0; }

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (isDirectory(path)) return true;
  std::string parent = directoryOf(path);
  if (!parent.empty() && parent != path && !isDirectory(parent)) makeDirectories(parent);
  return ::mkdir(path.c_str(), 0755) == 0 || isDirectory(path);
}

std::string directoryOf(const std::string& path) {
  size_t s = path.rfind('/');
  if (s == std::string::npos) return {};
  if (s == 0) return "/";
  return path.substr(0, s);
}

std::string fileNameOf(const std::string& path) {
  size_t s = path.rfind('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::optional<std::string> RealFileSystem::read(const std::string& path) { return readFileBytes(path); }

Status RealFileSystem::writeAtomic(const std::string& path, std::string_view bytes, bool ownerOnly) {
  return writeFileAtomic(path, bytes, ownerOnly);
}

Status RealFileSystem::replaceAtomic(const std::string& path, std::string_view bytes, bool ownerOnly) {
  return replaceFileAtomic(path, bytes, ownerOnly);
}

std::unique_ptr<StagedFile> RealFileSystem::stage(const std::string& path, Status& failure) {
  return stageFile(path, failure);
}

std::vector<std::string> RealFileSystem::list(const std::string& directory) {
  return listReadable(directory).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> RealFileSystem::listReadable(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = ::opendir(directory.c_str());
  if (!d) return std::nullopt;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

Status RealFileSystem::remove(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return Status::success();
  return fileRemoveError(path, errno);
}

std::optional<unsigned> RealFileSystem::permissions(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

Status RealFileSystem::setPermissions(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0) return Status::success();
  return filePermissionError(path, errno);
}

std::optional<FileStamp> RealFileSystem::stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  s.modifiedNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return s;
}

bool RealFileSystem::exists(const std::string& path) { return fileExists(path); }
bool RealFileSystem::isDirectory(const std::string& path) { return mofa::isDirectory(path); }
bool RealFileSystem::makeDirectories(const std::string& path) { return mofa::makeDirectories(path); }

FileSystem& realFileSystem() {
  static RealFileSystem fs;
  return fs;
}

}  // namespace mofa
