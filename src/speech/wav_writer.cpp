/*
 * Writes synthesised speech to WAV files without holding the audio in memory, and builds the
 * names, paths and SubRip subtitles that go with a saved file. A WavFileWriter is used in order:
 * open() creates a hidden temporary beside the target and writes a header with zero sizes,
 * append() adds PCM under a byte limit, close() rewrites the header with the real sizes and
 * flushes, and commit() renames the temporary over the target. discard() closes and unlinks the
 * temporary; open() calls it first, so a reopened writer starts from an empty file. buildSubtitles
 * maps sentence marks (character positions and sample numbers) onto cues and formats their times
 * from the sample rate.
 */
#include "speech/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/file_system.h"
#include "text/encoding.h"

namespace mofa {
namespace {

// Little-endian, low byte first: 0x1234 gives the bytes 34 12.
void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Samples to milliseconds, then split: sample 24000 at 16000 Hz is 1500 ms, "00:00:01,500". A rate
// of zero or less gives 0 rather than dividing by it.
std::string timestamp(std::int64_t sample, int sampleRate) {
  const std::int64_t ms = sampleRate > 0 ? sample * 1000 / sampleRate : 0;
  char b[32];
  std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return b;
}

// The text of a cue: markup left out (with ssml), line breaks and runs of spaces as one
// space, no spaces at either end.
std::string cueText(std::string_view gbk, bool ssml) {
  std::string plain;
  for (std::size_t i = 0; i < gbk.size();) {
    // Steps whole GBK characters, and tests for markup and whitespace only at a character start,
    // so the bytes of a multi-byte character are copied together.
    const std::size_t n = gbkCharLength(gbk, i);
    const char c = gbk[i];
    if (ssml && c == '<') {
      const std::size_t close = gbk.find('>', i);
      // A '<' with no closing '>' drops the rest of the text from the cue.
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    if (n == 1 && (c == '\r' || c == '\n' || c == '\t' || c == ' ')) {
      // A run of whitespace yields one space, and none before the first visible character.
      if (!plain.empty() && plain.back() != ' ') plain.push_back(' ');
    } else {
      plain.append(gbk.substr(i, n));
    }
    i += n;
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  if (ssml) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    // "&amp;" comes last so its output is not decoded again: "&amp;lt;" becomes "&lt;", not "<".
    // Each search resumes one past the replacement.
    for (const auto& [entity, ch] : kEntities)
      for (std::size_t at = plain.find(entity); at != std::string::npos; at = plain.find(entity, at + 1))
        plain.replace(at, std::char_traits<char>::length(entity), ch);
  }
  return gbkToUtf8(plain);
}

}  // namespace

Bytes buildWav(std::string_view audio, int sampleRate) {
  Bytes out = wavHeader(audio.size(), sampleRate);
  out.append(audio);
  return out;
}

Bytes wavHeader(std::uint64_t audioBytes, int sampleRate) {
  // Clamped so that length + 36 still fits in 32 bits; buildWav with more audio than the limit
  // writes the limit in the header.
  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(audioBytes, kMaxWavAudioBytes));
  Bytes out;
  out.reserve(kWavHeaderBytes);
  out += "RIFF";
  put32(out, length + 36);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(sampleRate));
  // Byte rate and block align of 16-bit mono: two bytes per sample.
  put32(out, static_cast<std::uint32_t>(sampleRate) * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, length);
  return out;
}

namespace {

// Writes all bytes at the file's position; 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  // write may write only part of the bytes, so the loop continues from where it stopped; EINTR is
  // retried, any other error is returned.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The file a path names: a symbolic link's target (followed to the end, relative targets taken
// from the link's folder), so writing through a link replaces the file and keeps the link.
std::string followLinks(std::string path) {
  // At most 16 links are followed, which ends a loop of links; a path that does not exist or is no
  // link stops the walk as it stands.
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // readlink does not terminate its result, and a result that fills the buffer may be cut off,
    // so the walk stops there.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : joinPath(directoryOf(path).empty() ? "." : directoryOf(path), target);
  }
  return path;
}

}  // namespace

Status WavFileWriter::open() {
  discard();
  audioBytes_ = 0;
  tooLong_ = false;
  path_ = followLinks(path_);
  const std::string dir = directoryOf(path_);
  std::random_device rd;
  // O_EXCL with a random suffix never reuses an existing file; only EEXIST leads to another of the
  // eight tries, and any other error fails at once.
  for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
    temporary_ = joinPath(dir.empty() ? "." : dir, "." + fileNameOf(path_) + ".part" + std::to_string(rd() % 1000000));
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) return fileWriteError(path_, errno);
  }
  if (fd_ < 0) return fileWriteError(path_, EEXIST);
  // The zero-size header reserves the first 44 bytes, so the audio follows it and close() can
  // overwrite it in place.
  if (int err = writeAll(fd_, wavHeader(0, sampleRate_)); err != 0) {
    discard();
    return fileWriteError(path_, err);
  }
  return Status::success();
}

Status WavFileWriter::append(std::string_view pcm) {
  if (fd_ < 0) return fileWriteError(path_, EBADF);
  // Written as a subtraction so the sum cannot overflow; audioBytes_ never exceeds maxAudioBytes_.
  // With a limit of 100 and 90 written, 20 more bytes are refused and nothing is written.
  if (pcm.size() > maxAudioBytes_ - audioBytes_) {
    tooLong_ = true;
    return fileWriteError(path_, EFBIG);
  }
  if (int err = writeAll(fd_, pcm); err != 0) return fileWriteError(path_, err);
  audioBytes_ += pcm.size();
  return Status::success();
}

Status WavFileWriter::close() {
  // Closed but not yet committed (temporary still named) is success; never opened or discarded is
  // an error.
  if (fd_ < 0) return temporary_.empty() ? fileWriteError(path_, EBADF) : Status::success();
  const Bytes header = wavHeader(audioBytes_, sampleRate_);
  int err = 0;
  // pwrite at offset 0 rewrites the header without moving the file position; a short write that
  // leaves errno at 0 is reported as EIO.
  if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) err = errno ? errno : EIO;
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && err == 0) err = errno;
  // The descriptor counts as closed even when close fails, so discard() does not close it again.
  fd_ = -1;
  if (err != 0) {
    discard();
    return fileWriteError(path_, err);
  }
  return Status::success();
}

Status WavFileWriter::commit(const std::string& path) {
  const std::string& target = path.empty() ? path_ : path;
  if (Status closed = close(); !closed.ok()) return closed;
  // An existing file keeps its permission bits, as every save does.
  struct stat st {};
  // The mode is copied before the rename, so the replaced file keeps its bits; a chmod failure is
  // ignored and the file keeps 0644.
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::chmod(temporary_.c_str(), st.st_mode & 07777);
  if (::rename(temporary_.c_str(), target.c_str()) != 0) return fileWriteError(target, errno);
  // With the name cleared, discard() and the destructor no longer unlink what is now the committed
  // file.
  temporary_.clear();
  return Status::success();
}

void WavFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string speechFileName(const LocalDateTime& t) {
  return "语音" + std::to_string(t.year) + "年" + two(t.month) + "月" + two(t.day) + "日" + two(t.hour) + "时" +
         two(t.minute) + "分" + two(t.second) + "秒.wav";
}

std::string subtitlePathFor(const std::string& wavPath) {
  std::string p = wavPath;
  // "a.WAV" becomes "a.srt"; "take" becomes "take.srt".
  if (p.size() >= 4) {
    std::string ending = p.substr(p.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ending == ".wav") p.resize(p.size() - 4);
  }
  return p + ".srt";
}

std::string buildSubtitles(std::string_view spoken, const std::vector<SpeechSentence>& sentences,
                           std::int64_t sampleCount, int sampleRate, bool ssml) {
  // Byte offset of every character, and of the end.
  std::vector<std::size_t> offsets;
  // Sentence positions count characters, not bytes, so each character's byte offset is recorded;
  // the extra end offset lets the last cue run to the text's end.
  for (std::size_t i = 0; i < spoken.size(); i += gbkCharLength(spoken, i)) offsets.push_back(i);
  const int characters = static_cast<int>(offsets.size());
  offsets.push_back(spoken.size());

  // Sentence starts in the order of the text, inside the text and the audio; the first one
  // takes whatever comes before it (markup, leading spaces).
  std::vector<SpeechSentence> marks;
  for (const auto& s : sentences) {
    // Marks beyond the text or not after the previous one are dropped; samples are clamped to the
    // audio and never go back in time.
    if (s.textPosition >= characters) continue;
    SpeechSentence m{s.textPosition, std::clamp<std::int64_t>(s.sample, 0, sampleCount)};
    if (!marks.empty() && m.textPosition <= marks.back().textPosition) continue;
    if (!marks.empty()) m.sample = std::max(m.sample, marks.back().sample);
    marks.push_back(m);
  }
  if (marks.empty()) marks.push_back({0, 0});
  // Moving the first mark to character 0 puts any leading text into the first cue.
  marks.front().textPosition = 0;

  struct Cue {
    std::int64_t start, end;
    std::string text;
  };
  std::vector<Cue> cues;
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const int endCharacter = k + 1 < marks.size() ? marks[k + 1].textPosition : characters;
    const std::size_t from = offsets[marks[k].textPosition];
    std::string cue = cueText(spoken.substr(from, offsets[endCharacter] - from), ssml);
    // A sentence with no visible text gives no cue, and its stretch of audio is shown under no
    // cue.
    if (cue.empty()) continue;
    cues.push_back({marks[k].sample, k + 1 < marks.size() ? marks[k + 1].sample : sampleCount, std::move(cue)});
  }
  // A sentence without audio of its own (a mark at the very end) is shown with the one before.
  std::vector<Cue> shown;
  for (auto& c : cues) {
    // A cue of zero length is appended to the one before; a zero-length first cue stays and is
    // dropped below.
    if (c.end > c.start || shown.empty()) {
      shown.push_back(std::move(c));
    } else {
      shown.back().text += " " + c.text;
    }
  }

  std::string out;
  int number = 0;
  for (const auto& c : shown) {
    // Only cues with a duration are written, and they are numbered from 1 in order.
    if (c.end <= c.start) continue;
    out += std::to_string(++number) + "\r\n" + timestamp(c.start, sampleRate) + " --> " + timestamp(c.end, sampleRate) +
           "\r\n" + c.text + "\r\n\r\n";
  }
  return out;
}

}  // namespace mofa
