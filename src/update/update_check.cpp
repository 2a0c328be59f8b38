#include "update/update_check.h"

#include "net/fetch_limits.h"
#include "net/http_fetch.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "text/encoding.h"

namespace mofa {
namespace {

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Text percentDecode(std::string_view text, bool convertFromUtf8) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(static_cast<unsigned char>(text[i + 1]));
      int lo = hexValue(static_cast<unsigned char>(text[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  if (!convertFromUtf8) return out;
  Text converted = convertText(out, kCodePageUtf8, kCodePageGbk);
  return converted.substr(0, converted.find('\0'));  // a decoded %00 cannot live in a text
}

UpdateCheck::Options UpdateCheck::optionsFrom(const Environment& env) {
  Options o;
  o.serverBase = env.settings().endpoint("update_server");
  o.programDirectory = env.programDirectory;
  return o;
}

UpdateCheck::UpdateCheck(const Environment& env, Options options, ProgramStarter& starter)
    : env_(env), options_(std::move(options)), starter_(starter) {}

std::string UpdateCheck::updaterPath() const {
  for (const char* name : {"up", "up.exe"}) {
    std::string path = joinPath(options_.programDirectory, name);
    if (isExecutableFile(path)) return path;
  }
  return {};
}

std::optional<UpdateCheck::Result> UpdateCheck::check(const std::atomic<bool>* cancel) {
  if (options_.serverBase.empty()) return std::nullopt;
  auto cancelled = [&] { return cancel && cancel->load(); };
  if (cancelled()) return std::nullopt;

  std::string address = options_.serverBase;
  if (address.back() != '/') address += '/';
  address += "up.php";
  HttpFetchArgs args;
  args.timeoutSeconds = options_.timeoutSeconds;
  args.maxBodyBytes = kUpdateAnswerBytes;
  args.cancel = cancel;
  // Only the page text counts: an error page's body is taken as the answer, and a failed
  // exchange gives the empty answer.
  Text reply = httpFetch(env_, address, args);
  if (cancelled()) return std::nullopt;

  static const Text kSection = utf8ToGbk("更新");
  static const Text kVersionKey = utf8ToGbk("当前版本");
  static const Text kAnnouncementKey = utf8ToGbk("公告");
  static const Text kPrefix = utf8ToGbk("公告：\r\n");
  const Text decoded = percentDecode(reply, true);
  const std::string iniPath = joinPath(options_.programDirectory, "up.ini");
  Result result;
  // up.ini holds what the server sent: a link placed at its name is replaced, not followed.
  result.saved = env_.files.replaceAtomic(iniPath, decoded);
  if (result.saved) result.saved = IniStore(env_.files, iniPath).write(kSection, kVersionKey, kUpdaterProgramVersion);

  // The updater reads nothing but up.ini. When this check could not leave its answer there,
  // the file holds an older answer (or none, or no version), and an updater started on it
  // would act on that; so it waits for a start that could write the file.
  if (result.saved) {
    std::string updater = updaterPath();
    if (!updater.empty()) starter_.startDetached(updater);
  }

  // The announcement is read from up.ini once the updater has started (the updater may have
  // rewritten it); after a failed write the file holds an older answer, which would show an
  // older announcement as today's, so the answer itself is read then.
  if (result.saved) {
    result.announcement = kPrefix + IniStore(env_.files, iniPath).read(kSection, kAnnouncementKey, "");
  } else {
    result.announcement = kPrefix + IniStore::readText(decoded, kSection, kAnnouncementKey, "");
  }
  return result;
}

std::optional<Text> UpdateCheck::run(const std::atomic<bool>* cancel) {
  std::optional<Result> result = check(cancel);
  if (!result) return std::nullopt;
  return std::move(result->announcement);
}

void UpdateCheck::run(AnnouncementView& view, const std::atomic<bool>* cancel) {
  if (auto text = run(cancel)) view.setAnnouncementText(*text);
}

void UpdateCheckWorker::start(const Environment& env, UpdateCheck::Options options, ProgramStarter& starter,
                              AnnouncementView& view) {
  stop();
  cancel_ = false;
  thread_ = std::thread([this, env, options = std::move(options), &starter, &view]() mutable {
    UpdateCheck check(env, std::move(options), starter);
    std::optional<Text> text = check.run(&cancel_);
    // A failed write of up.ini is not shown here: start-up never stops the user with a
    // message, and the check has already kept the updater from acting on an old file.
    if (text && !cancel_) view.setAnnouncementText(*text);
  });
}

void UpdateCheckWorker::stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace mofa
