#include "cli/batch_runner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/file_system.h"
#include "text/encoding.h"

namespace mofa::cli {

std::optional<BatchCommandLine> parseBatchCommandLine(Context& ctx, const std::vector<std::string>& args, int& status) {
  BatchCommandLine line;
  bool onlyOperands = false;
  bool haveOutput = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyOperands) {
      line.operands.push_back(a);
    } else if (a == "--") {
      onlyOperands = true;
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        status = usageError(ctx, a + " needs a directory");
        return std::nullopt;
      }
      line.target.outputDirectory = args[++i];
      haveOutput = true;
    } else if (a.rfind("--output=", 0) == 0 && a.size() > 9) {
      line.target.outputDirectory = a.substr(9);
      haveOutput = true;
    } else if (a == "--in-place") {
      line.target.inPlace = true;
    } else if (a.size() > 1 && a[0] == '-') {
      status = usageError(ctx, "unknown option '" + a + "'");
      return std::nullopt;
    } else {
      line.operands.push_back(a);
    }
  }
  if (haveOutput && line.target.inPlace) {
    status = usageError(ctx, "-o and --in-place cannot be used together");
    return std::nullopt;
  }
  return line;
}

namespace {

// What one file came to: the bytes for standard output, or the message of its failure.
struct FileOutcome {
  std::string output;
  std::string error;  // without "mofa: "; empty when the file was done
};

class Batch {
 public:
  Batch(Context& ctx, const std::vector<std::string>& files, const BatchTarget& target, const BatchJob& job)
      : ctx_(ctx), files_(files), target_(target), job_(job), outcomes_(files.size()), done_(files.size(), 0) {}

  int run() {
    if (target_.writesFiles() && !claimOutputNames()) return kExitError;
    const size_t workers = std::min<size_t>(files_.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (size_t w = 0; w < workers; ++w) threads.emplace_back([this] { work(); });
    bool anyFailed = false;
    // Results are printed in command-line order as soon as each one's turn comes, so the
    // memory held is what the slowest file keeps waiting, not the whole batch.
    for (size_t i = 0; i < files_.size(); ++i) {
      {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_[i] != 0; });
      }
      FileOutcome& o = outcomes_[i];
      if (!o.error.empty()) {
        anyFailed = true;
        ctx_.err << "mofa: " << o.error << "\n";
        ctx_.err.flush();
      } else if (!o.output.empty()) {
        ctx_.out.write(o.output.data(), static_cast<std::streamsize>(o.output.size()));
      }
      o = FileOutcome();
    }
    ctx_.out.flush();
    for (auto& t : threads) t.join();
    return anyFailed ? kExitError : kExitOk;
  }

 private:
  // Gives each file its path under -o DIR; a second file of the same name would overwrite the
  // first one's result, so it is not done. False when DIR cannot be made.
  bool claimOutputNames() {
    if (target_.inPlace) return true;
    if (!ctx_.env.files.makeDirectories(target_.outputDirectory)) {
      ctx_.err << "mofa: cannot create directory " << target_.outputDirectory << "\n";
      return false;
    }
    outputPaths_.resize(files_.size());
    std::map<std::string, size_t> taken;
    for (size_t i = 0; i < files_.size(); ++i) {
      std::string name = fileNameOf(files_[i]);
      auto [at, fresh] = taken.emplace(name, i);
      if (fresh)
        outputPaths_[i] = joinPath(target_.outputDirectory, name);
      else
        skipped_.emplace(i, "skipped " + files_[i] + ": " + files_[at->second] + " has the same name");
    }
    return true;
  }

  void work() {
    for (size_t i = next_++; i < files_.size(); i = next_++) {
      FileOutcome o = doFile(i);
      std::lock_guard lock(mutex_);
      outcomes_[i] = std::move(o);
      done_[i] = 1;
      finished_.notify_all();
    }
  }

  FileOutcome doFile(size_t i) {
    FileOutcome o;
    if (auto skip = skipped_.find(i); skip != skipped_.end()) {
      o.error = skip->second;
      return o;
    }
    const std::string& file = files_[i];
    std::string bytes;
    if (auto failure = readFileForCommand(ctx_.env.files, file, bytes)) {
      o.error = *failure;
      return o;
    }
    DecodedFile decoded;
    if (ctx_.gbk) {
      decoded.text = bytes;
    } else {
      decoded = decodeFileBytes(bytes);
    }
    Text result = job_.transform(decoded.text);
    if (job_.isReport && files_.size() > 1 && !target_.writesFiles()) result = utf8ToGbk(file) + ":\r\n" + result;

    if (target_.inPlace) {
      // Saving the text read up to a zero byte would drop the rest of the file.
      if (decoded.cutAtZero) {
        o.error = "not saved " + file + ": it holds a zero byte, and the text after it would be lost";
        return o;
      }
      // The lines the actions left as they were keep their own line ends, as the editor saves them.
      std::string saved =
          ctx_.gbk ? std::move(result) : encodeFileText(result, decoded.encoding, decoded.lineBreaks, decoded.kept);
      if (saved == bytes) return o;
      if (Status written = ctx_.env.files.writeAtomic(file, saved); !written) o.error = written.message();
      return o;
    }
    std::string output = ctx_.gbk ? std::move(result) : encodeFileText(result, FileEncoding::Utf8, decoded.lineBreaks);
    if (target_.writesFiles()) {
      if (Status written = ctx_.env.files.writeAtomic(outputPaths_[i], output); !written) o.error = written.message();
    } else {
      o.output = std::move(output);
    }
    return o;
  }

  Context& ctx_;
  const std::vector<std::string>& files_;
  const BatchTarget& target_;
  const BatchJob& job_;
  std::vector<std::string> outputPaths_;
  std::map<size_t, std::string> skipped_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<FileOutcome> outcomes_;  // guarded by mutex_ until done_[i]
  std::vector<char> done_;             // guarded by mutex_
};

}  // namespace

int runBatch(Context& ctx, const std::string& command, const std::vector<std::string>& files, const BatchTarget& target,
             const BatchJob& job) {
  if (job.isReport && target.inPlace) return usageError(ctx, command + " cannot write its report in place");
  if (target.writesFiles() && files.empty()) return usageError(ctx, "-o and --in-place need FILEs");
  const bool batch = files.size() > 1 || target.writesFiles();
  if (!batch) {
    // One file or standard input to standard output: the plain filter.
    std::optional<Input> input = readInput(ctx, files.empty() ? std::string() : files[0]);
    if (!input) return kExitError;
    writeOutput(ctx, *input, job.transform(input->text));
    return kExitOk;
  }
  if (std::find(files.begin(), files.end(), "-") != files.end())
    return usageError(ctx, command + ": standard input ('-') cannot be one of several FILEs or be written to files");
  return Batch(ctx, files, target, job).run();
}

}  // namespace mofa::cli
