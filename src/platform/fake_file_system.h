// A FileSystem for tests that must see a write fail: it passes every call to another file
// system (the machine's, by default, so the test works in a temporary directory as usual) and,
// when told to, makes writes fail the way the machine's do on a full disk, a refused
// permission or a directory removed while the file was being written, with the very messages
// the machine's file system gives ("无法保存文件 PATH：No space left on device" and so on).
// A failed write changes nothing on disk, so a test can check that nothing was lost.
//
// It runs as root too: a test no longer needs a read-only directory (which root may write
// anyway) to see a write refused.
//
// Thread-safe, like every FileSystem.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace mofa {

class FakeFileSystem : public FileSystem {
 public:
  enum class Fault {
    DiskFull,           // ENOSPC: the disk filled up while the bytes were written
    PermissionDenied,   // EACCES: the directory or the file may not be written
    DirectoryVanished,  // ENOENT: the directory was removed before the new file took its place;
                        // from then on the directory and everything in it read as missing
  };

  // inner does the real work and must outlive the fake.
  explicit FakeFileSystem(FileSystem& inner = realFileSystem()) : inner_(inner) {}

  // Which writes fail, and how. A write is writeAtomic, remove, setPermissions,
  // makeDirectories, or stage, each append to a staged file and its commit (all with the
  // staged file's path); it matches when its path is `under` or lies in that directory (an empty
  // `under` matches every path). The first `skip` matching writes pass, the next `times` fail
  // (-1: all until heal()), and later ones pass again.
  struct Plan {
    Fault fault = Fault::DiskFull;
    std::string under;
    int skip = 0;
    int times = -1;
  };
  // From now on, writes fail as the plan says. A later call replaces an earlier plan.
  void failWrites(Plan plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    plan_ = std::move(plan);
  }
  void failWrites(Fault fault, std::string under = {}) { failWrites(Plan{fault, std::move(under)}); }
  // Every call passes through again, and vanished directories are back.
  void heal() {
    std::lock_guard<std::mutex> lock(mutex_);
    plan_.reset();
    vanished_.clear();
  }
  // The paths of every write asked for, in order, failed ones included.
  std::vector<std::string> writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }
  // The size of every append to a staged file, in order, failed ones included.
  std::vector<std::size_t> appendSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return appendSizes_;
  }
  // How many writes failed on purpose.
  int failedWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

  std::optional<std::string> read(const std::string& path) override {
    if (isVanished(path)) return std::nullopt;
    return inner_.read(path);
  }
  Status writeAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) override {
    if (auto err = injected(path)) return fileWriteError(path, *err);
    return inner_.writeAtomic(path, bytes, ownerOnly);
  }
  std::unique_ptr<StagedFile> stage(const std::string& path, Status& failure) override {
    if (auto err = injected(path)) {
      failure = fileWriteError(path, *err);
      return nullptr;
    }
    std::unique_ptr<StagedFile> inner = inner_.stage(path, failure);
    if (!inner) return nullptr;
    return std::make_unique<Staged>(*this, path, std::move(inner));
  }
  std::vector<std::string> list(const std::string& directory) override {
    if (isVanished(directory)) return {};
    return inner_.list(directory);
  }
  Status remove(const std::string& path) override {
    if (auto err = injected(path)) return fileRemoveError(path, *err);
    return inner_.remove(path);
  }
  std::optional<unsigned> permissions(const std::string& path) override {
    if (isVanished(path)) return std::nullopt;
    return inner_.permissions(path);
  }
  std::optional<FileStamp> stamp(const std::string& path) override {
    if (isVanished(path)) return std::nullopt;
    return inner_.stamp(path);
  }
  Status setPermissions(const std::string& path, unsigned mode) override {
    if (auto err = injected(path)) return filePermissionError(path, *err);
    return inner_.setPermissions(path, mode);
  }
  bool exists(const std::string& path) override { return !isVanished(path) && inner_.exists(path); }
  bool isDirectory(const std::string& path) override { return !isVanished(path) && inner_.isDirectory(path); }
  bool makeDirectories(const std::string& path) override {
    if (injected(path)) return false;
    return inner_.makeDirectories(path);
  }

 private:
  // A staged file of the inner file system whose appends and commit can fail; a failure
  // discards the inner file, as a real failure does.
  class Staged : public StagedFile {
   public:
    Staged(FakeFileSystem& fs, std::string path, std::unique_ptr<StagedFile> inner)
        : fs_(fs), path_(std::move(path)), inner_(std::move(inner)) {}
    Status append(std::string_view bytes) override {
      {
        std::lock_guard<std::mutex> lock(fs_.mutex_);
        fs_.appendSizes_.push_back(bytes.size());
      }
      return pass(fs_.injected(path_), [&] { return inner_->append(bytes); });
    }
    Status commit() override {
      return pass(fs_.injected(path_), [&] { return inner_->commit(); });
    }

   private:
    template <class F>
    Status pass(std::optional<int> err, F&& call) {
      if (err) inner_.reset();
      if (!inner_) return fileWriteError(path_, err.value_or(EBADF));
      return call();
    }
    FakeFileSystem& fs_;
    std::string path_;
    std::unique_ptr<StagedFile> inner_;
  };

  static bool isUnder(const std::string& path, const std::string& root) {
    if (root.empty() || path == root) return true;
    std::string prefix = root.back() == '/' ? root : root + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
  }
  bool isVanished(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& dir : vanished_)
      if (isUnder(path, dir)) return true;
    return false;
  }
  // Records the write and, when it is to fail, the error it fails with.
  std::optional<int> injected(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back(path);
    bool gone = false;
    for (const std::string& dir : vanished_) gone = gone || isUnder(path, dir);
    if (gone) {
      ++failed_;
      return ENOENT;
    }
    if (!plan_ || !isUnder(path, plan_->under)) return std::nullopt;
    if (plan_->skip > 0) {
      --plan_->skip;
      return std::nullopt;
    }
    if (plan_->times == 0) return std::nullopt;
    if (plan_->times > 0) --plan_->times;
    ++failed_;
    switch (plan_->fault) {
      case Fault::DiskFull:
        return ENOSPC;
      case Fault::PermissionDenied:
        return EACCES;
      case Fault::DirectoryVanished:
        vanished_.push_back(directoryOf(path).empty() ? path : directoryOf(path));
        return ENOENT;
    }
    return EIO;
  }

  FileSystem& inner_;
  mutable std::mutex mutex_;
  std::optional<Plan> plan_;
  std::vector<std::string> vanished_;
  std::vector<std::string> writes_;
  std::vector<std::size_t> appendSizes_;
  int failed_ = 0;
};

}  // namespace mofa
