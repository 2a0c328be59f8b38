#include "tools/md5_changer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "platform/file_system.h"
#include "text/encoding.h"
#include "text/md5.h"

namespace mofa {
namespace {

Md5ChangeResult failure(std::string message) {
  Md5ChangeResult r;
  r.status = Status::failure(std::move(message));
  return r;
}

Md5ChangeResult cancelledResult() {
  Md5ChangeResult r = failure("已取消");
  r.cancelled = true;
  return r;
}

// Closes the descriptor however the read ends.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string md5Hex(std::string_view bytes) { return md5HexOf(bytes); }

std::string changedCopyPath(const std::string& path) {
  const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  // A dot that starts the name (".hidden") does not begin an extension.
  if (dot == std::string::npos || dot <= nameStart) return path + "_改";
  return path.substr(0, dot) + "_改" + path.substr(dot);
}

Md5ChangeResult changeFileMd5(const Environment& env, const std::string& path,
                              const std::function<void(int percent)>& progress, const std::atomic<bool>* cancel) {
  auto cancelled = [&] { return cancel && cancel->load(); };
  auto report = [&](int percent) {
    if (progress) progress(percent);
  };
  if (path.empty()) return failure("请先选择文件");

  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return failure("无法读取文件 " + path + "：" + std::strerror(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failure("无法读取文件 " + path + "：" + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return failure("无法读取文件 " + path + "：不是普通文件");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMd5ChangerLimitBytes) return failure("文件超过1G，不能修改：" + path);

  Md5 oldDigest;
  std::string data;
  data.reserve(size + kMd5ChangerExtraBytes);
  report(0);
  constexpr size_t kPiece = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (;;) {
    if (cancelled()) return cancelledResult();
    ssize_t n = ::read(file.fd, buffer.get(), kPiece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("无法读取文件 " + path + "：" + std::strerror(errno));
    }
    if (n == 0) break;
    // A file that grows while it is read must still keep to the limit.
    if (data.size() + static_cast<size_t>(n) > kMd5ChangerLimitBytes) return failure("文件超过1G，不能修改：" + path);
    oldDigest.update(std::string_view(buffer.get(), static_cast<size_t>(n)));
    data.append(buffer.get(), static_cast<size_t>(n));
    if (size > 0) report(static_cast<int>(std::min<std::uint64_t>(data.size(), size) * 95 / size));
  }

  std::random_device random;
  std::string extra;
  for (size_t i = 0; i < kMd5ChangerExtraBytes; ++i) extra.push_back(static_cast<char>(random() & 0xFF));
  Md5 newDigest = oldDigest;
  newDigest.update(extra);
  data += extra;

  Md5ChangeResult result;
  result.change.oldMd5 = oldDigest.hexDigest();
  result.change.newMd5 = newDigest.hexDigest();
  result.change.copyPath = changedCopyPath(path);
  if (cancelled()) return cancelledResult();
  report(95);
  result.status = env.files.writeAtomic(result.change.copyPath, data);
  if (!result.status) return result;
  if (cancelled()) {
    (void)env.files.remove(result.change.copyPath);
    return cancelledResult();
  }
  // A program stays runnable in its changed copy.
  (void)env.files.setPermissions(result.change.copyPath, static_cast<unsigned>(st.st_mode & 0777));
  report(100);
  return result;
}

Md5Changer::Md5Changer(const Environment& env, Md5ChangerView& view, PostToWindow post)
    : env_(env), view_(view), post_(std::move(post)) {}

Text Md5Changer::resultText(const Md5Change& change) {
  return utf8ToGbk("原MD5：" + change.oldMd5 + "\r\n新MD5：" + change.newMd5 + "\r\n新文件：" + change.copyPath);
}

void Md5Changer::changeOrCancel(const std::string& path) {
  if (running_) {
    job_.requestStop();
    return;
  }
  if (path.empty()) {
    view_.showMessage(utf8ToGbk("请先选择文件"));
    return;
  }
  running_ = true;
  view_.setRunning(true);
  view_.setProgress(0);
  const unsigned generation = ++generation_;
  job_.start([this, generation, path](const std::atomic<bool>& stop) {
    // Only a changed percentage is worth a trip to the window.
    auto last = std::make_shared<int>(-1);
    auto progress = [this, generation, last](int percent) {
      if (percent == *last) return;
      *last = percent;
      post_([this, generation, percent] {
        if (generation == generation_) view_.setProgress(percent);
      });
    };
    Md5ChangeResult result = changeFileMd5(env_, path, progress, &stop);
    post_([this, generation, result = std::move(result)] { finish(generation, result); });
  });
}

void Md5Changer::finish(unsigned generation, const Md5ChangeResult& result) {
  if (generation != generation_) return;
  running_ = false;
  view_.setRunning(false);
  if (result.cancelled) return;
  if (!result.status) {
    view_.showMessage(utf8ToGbk(result.status.message()));
    return;
  }
  view_.showResult(resultText(result.change));
}

void Md5Changer::stop() {
  ++generation_;
  running_ = false;
  job_.stop();
}

}  // namespace mofa
