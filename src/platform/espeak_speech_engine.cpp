#include "platform/espeak_speech_engine.h"

#include <dlfcn.h>
#include <espeak-ng/espeak_ng.h>
#include <soxr.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "text/encoding.h"

namespace mofa {
namespace {

// The voices of the speech window as espeak-ng speaks them. espeak-ng has Mandarin (always
// through cmn-latn-pinyin: the plain cmn voice reads most Hanzi as English-spelt pinyin),
// Cantonese and English; the dialect voices get the Mandarin variant closest to the speaker
// (sex, age), and a pitch that tells the voices sharing a variant apart.
struct VoiceRow {
  const char* engine;
  const char* code;
  const char* espeak;
  int pitch;
};
constexpr VoiceRow kVoices[] = {
    {"intp65", "xiaoyan", "cmn-latn-pinyin+f2", 50},    // 小妍, young woman
    {"intp65", "xiaoyu", "cmn-latn-pinyin+m3", 50},     // 小宇, young man
    {"intp65_en", "Catherine", "en+f2", 50},            // English woman
    {"intp65_en", "henry", "en+m3", 50},                // English man
    {"vivi21", "vixm", "yue+f2", 50},                   // 小梅, Cantonese
    {"vivi21", "vixl", "cmn-latn-pinyin+f4", 55},       // 小莉, Taiwanese Mandarin
    {"vivi21", "vixr", "cmn-latn-pinyin+f1", 50},       // 小蓉, Sichuanese
    {"vivi21", "vixyun", "cmn-latn-pinyin+f5", 45},     // 小芸, North-eastern
    {"vivi21", "vixk", "cmn-latn-pinyin+m2", 50},       // 小坤, Henanese (man)
    {"vivi21", "vixqiang", "cmn-latn-pinyin+m4", 50},   // 小强, Hunanese (man)
    {"vivi21", "vixying", "cmn-latn-pinyin+f1", 60},    // 小莹, Shaanxi
    {"vivi21", "vixq", "cmn-latn-pinyin+f2", 55},       // 小芹, young woman
    {"vivi21", "vixf", "cmn-latn-pinyin+m1", 50},       // 小峰, young man
    {"vivi21", "vinn", "cmn-latn-pinyin+f5", 85},       // 楠楠, girl
    {"vivi21", "vixjia", "cmn-latn-pinyin+f4", 70},     // 小佳, teenage girl
    {"vivi21", "vitch", "cmn-latn-pinyin+f3", 45},      // 天畅, young woman
    {"vivi21", "vils", "cmn-latn-pinyin+grandpa", 40},  // 老孙, old man
    {"vivi21", "viterry", "en-us+f4", 50},              // Terry, English woman
    {"vivi21", "viyping", "cmn-latn-pinyin+f3", 55},    // 艳萍, lively: f3 has the widest pitch range
};
// Each engine's voice when the session names none.
constexpr std::pair<const char*, const char*> kDefaultVoices[] = {
    {"intp65", "xiaoyan"}, {"intp65_en", "Catherine"}, {"vivi21", "viyping"}};

constexpr int kNativeRate = 22050;  // espeak-ng's own sampling rate
// audioGet hands out audio once this much is waiting, or after kAudioWait. Below malloc's
// mapping threshold, so the pieces come from reused memory rather than fresh pages each time.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr auto kAudioWait = std::chrono::milliseconds(20);
// The synthesis runs ahead of audioGet by at most this much audio, so a caller that writes
// the audio away as it comes keeps only a few megabytes in memory whatever the text's length.
constexpr std::size_t kMaxPendingBytes = 4 * 1024 * 1024;

}  // namespace

// espeak-ng and libsoxr, loaded when the first engine starts rather than linked: espeak-ng
// brings its own audio stack (PulseAudio, ALSA, libsndfile and their codecs), which a process
// that never speaks should not map. Both stay loaded for the rest of the run.
struct SpeechLibraries {
  decltype(&espeak_ng_InitializePath) initializePath = nullptr;
  decltype(&espeak_ng_Initialize) initialize = nullptr;
  decltype(&espeak_ng_ClearErrorContext) clearErrorContext = nullptr;
  decltype(&espeak_ng_InitializeOutput) initializeOutput = nullptr;
  decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
  decltype(&espeak_ng_GetSampleRate) getSampleRate = nullptr;
  decltype(&espeak_ng_SetVoiceByName) setVoiceByName = nullptr;
  decltype(&espeak_ng_SetParameter) setParameter = nullptr;
  decltype(&espeak_ng_Synthesize) synthesize = nullptr;
  decltype(&espeak_ng_Synchronize) synchronize = nullptr;
  decltype(&soxr_io_spec) ioSpec = nullptr;
  decltype(&soxr_quality_spec) qualitySpec = nullptr;
  decltype(&soxr_runtime_spec) runtimeSpec = nullptr;
  decltype(&soxr_create) create = nullptr;
  decltype(&soxr_process) process = nullptr;
  decltype(&soxr_delete) destroy = nullptr;
};

namespace {

template <typename T>
bool bind(void* library, const char* name, T& out) {
  out = reinterpret_cast<T>(::dlsym(library, name));
  return out != nullptr;
}

// The libraries of these names, loaded once per run; nullptr when either is missing or lacks
// a function the engine calls. Guarded by espeakMutex(). Never destroyed: an engine's
// synthesis thread may still be finishing a cancelled session while the process exits, and
// it must not find its functions freed under it (the libraries stay loaded anyway).
const SpeechLibraries* loadSpeechLibraries(const std::string& espeakName, const std::string& soxrName) {
  static auto& loaded = *new std::map<std::pair<std::string, std::string>, std::unique_ptr<SpeechLibraries>>;
  auto [it, fresh] = loaded.try_emplace({espeakName, soxrName});
  if (!fresh) return it->second.get();
  void* espeak = ::dlopen(espeakName.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* soxr = espeak ? ::dlopen(soxrName.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!espeak || !soxr) {
    if (espeak) ::dlclose(espeak);
    return nullptr;
  }
  auto l = std::make_unique<SpeechLibraries>();
  const bool complete = bind(espeak, "espeak_ng_InitializePath", l->initializePath) &&
                        bind(espeak, "espeak_ng_Initialize", l->initialize) &&
                        bind(espeak, "espeak_ng_ClearErrorContext", l->clearErrorContext) &&
                        bind(espeak, "espeak_ng_InitializeOutput", l->initializeOutput) &&
                        bind(espeak, "espeak_SetSynthCallback", l->setSynthCallback) &&
                        bind(espeak, "espeak_ng_GetSampleRate", l->getSampleRate) &&
                        bind(espeak, "espeak_ng_SetVoiceByName", l->setVoiceByName) &&
                        bind(espeak, "espeak_ng_SetParameter", l->setParameter) &&
                        bind(espeak, "espeak_ng_Synthesize", l->synthesize) &&
                        bind(espeak, "espeak_ng_Synchronize", l->synchronize) &&
                        bind(soxr, "soxr_io_spec", l->ioSpec) && bind(soxr, "soxr_quality_spec", l->qualitySpec) &&
                        bind(soxr, "soxr_runtime_spec", l->runtimeSpec) && bind(soxr, "soxr_create", l->create) &&
                        bind(soxr, "soxr_process", l->process) && bind(soxr, "soxr_delete", l->destroy);
  if (!complete) return nullptr;  // the handles stay open: dlclose of a half-bound library gains nothing
  it->second = std::move(l);
  return it->second.get();
}

bool parseInt(std::string_view v, int& out) {
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && p == v.data() + v.size();
}

// key=value pairs separated by commas; a value may hold "=" and ";".
template <typename F>
void forEachPair(std::string_view text, F f) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      f(item, std::string_view());
    } else {
      f(item.substr(0, eq), item.substr(eq + 1));
    }
  }
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// espeak-ng's process-wide state: one synthesis at a time, whichever engine asks.
std::mutex& espeakMutex() {
  static std::mutex m;
  return m;
}
// The libraries that espeak-ng's process-wide state lives in once started; guarded by
// espeakMutex(). A second set of libraries (another name) is never started beside it.
const SpeechLibraries* espeakStarted = nullptr;

// What the synthesis callback feeds: set by the synthesising thread around each synthesis.
struct SynthesisRun;
thread_local SynthesisRun* currentRun = nullptr;

int onSynthesis(short* samples, int count, espeak_EVENT* events);

// Loads the libraries and starts espeak-ng; the libraries, or nullptr when they cannot be
// loaded or espeak-ng does not start. Called with espeakMutex() held.
const SpeechLibraries* startEspeak(const std::string& espeakName, const std::string& soxrName) {
  const SpeechLibraries* l = loadSpeechLibraries(espeakName, soxrName);
  if (!l) return nullptr;
  if (espeakStarted) return espeakStarted == l ? l : nullptr;
  l->initializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  espeak_ng_STATUS status = l->initialize(&context);
  l->clearErrorContext(&context);
  if (status != ENS_OK) return nullptr;
  // Synchronous: the audio comes back through the callback and never goes to a device.
  if (l->initializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) return nullptr;
  l->setSynthCallback(onSynthesis);
  if (l->getSampleRate() != kNativeRate) return nullptr;
  espeakStarted = l;
  return l;
}

}  // namespace

std::optional<EspeakVoice> espeakVoiceFor(std::string_view engineCode, std::string_view voiceCode) {
  if (voiceCode.empty()) {
    for (const auto& [engine, voice] : kDefaultVoices)
      if (engineCode == engine) return espeakVoiceFor(engineCode, voice);
    return std::nullopt;
  }
  for (const auto& v : kVoices)
    if (voiceCode == v.code && (engineCode.empty() || engineCode == v.engine)) return EspeakVoice{v.espeak, v.pitch};
  return std::nullopt;
}

const std::vector<std::string>& espeakVoiceCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> c;
    for (const auto& v : kVoices) c.emplace_back(v.code);
    return c;
  }();
  return codes;
}

std::optional<SpeechParameters> parseSpeechParameters(std::string_view text, int* errorCode) {
  SpeechParameters p;
  bool ok = true;
  forEachPair(text, [&](std::string_view key, std::string_view value) {
    const std::string k = upper(key);
    if (k == "ENT") {
      p.engine = value;
    } else if (k == "VCN") {
      p.voice = value;
    } else if (k == "SPD" || k == "VOL") {
      int n = 0;
      if (!parseInt(value, n) || n < 0 || n > 10) ok = false;
      (k == "SPD" ? p.speed : p.volume) = n;
    } else if (k == "TTP") {
      const std::string v = upper(value);
      if (v != "TEXT" && v != "SSML") ok = false;
      p.ssml = v == "SSML";
    } else if (k == "TTE") {
      p.textEncoding = upper(value);
      if (!decodeSpeechText({}, p.textEncoding)) ok = false;
    } else if (k == "AUF") {
      // audio/L16;rate=N
      const std::string v = upper(value);
      const std::size_t at = v.find("RATE=");
      int rate = 0;
      if (v.rfind("AUDIO/L16", 0) != 0 || at == std::string::npos ||
          !parseInt(std::string_view(v).substr(at + 5), rate) || (rate != 8000 && rate != 16000))
        ok = false;
      p.sampleRate = rate;
    }
  });
  if (errorCode) *errorCode = ok ? kSpeechOk : kSpeechBadParameter;
  if (!ok) return std::nullopt;
  return p;
}

int espeakRate(int speed) {
  speed = std::clamp(speed, 0, 10);
  if (speed <= 6) return 80 + (175 - 80) * speed / 6;
  return 175 + (390 - 175) * (speed - 6) / 4;
}

int espeakVolume(int volume) {
  volume = std::clamp(volume, 0, 10);
  if (volume <= 8) return volume * 100 / 8;
  return 100 + (volume - 8) * 25;
}

std::optional<std::string> decodeSpeechText(std::string_view bytes, std::string_view encoding) {
  const std::string e = upper(encoding);
  std::string out;
  if (e == "GB2312" || e == "GBK" || e == "GB18030") {
    out = gbkToUtf8(bytes);
  } else if (e == "UTF8" || e == "UTF-8") {
    out = isValidUtf8(bytes) ? std::string(bytes) : u16ToUtf8(utf8ToU16(bytes));
  } else if (e == "AUTO") {
    out = isValidUtf8(bytes) ? std::string(bytes) : gbkToUtf8(bytes);
  } else if (e == "UNICODE") {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
      bytes.remove_prefix(2);
    if (!convertCharset(bytes, "UTF-16LE", "UTF-8", out)) return std::nullopt;
  } else if (e == "BIG5") {
    if (!convertCharset(bytes, "BIG5", "UTF-8", out)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (const std::size_t zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
  return out;
}

// ---------------------------------------------------------------------------------------

struct EspeakSpeechEngine::Session {
  std::string id;
  SpeechParameters parameters;
  EspeakVoice voice;
  std::string text;  // UTF-8
  std::atomic<bool> cancelled{false};
  // Guarded by the engine's mutex:
  bool textPut = false;
  bool finished = false;
  int error = kSpeechOk;
  std::string pending;  // synthesised, not yet handed out
  std::vector<SpeechSentence> sentences;
  std::vector<int> replaced;  // positions of characters the text's encoding lacked, in order
};

namespace {

// One synthesis on the synthesis thread: espeak-ng's samples through the resampler into the
// session. The callback and this struct live on that thread; the session is shared.
struct SynthesisRun {
  const SpeechLibraries* lib = nullptr;
  soxr_t resampler = nullptr;
  int rate = 16000;
  std::vector<std::int16_t> out;
  std::function<bool(std::string&& pcm, std::vector<SpeechSentence>&& sentences)> deliver;  // false: stop

  // Resamples count samples and delivers the result with sentences.
  bool push(const short* samples, std::size_t count, std::vector<SpeechSentence>&& sentences) {
    std::string pcm;
    const std::size_t room = count * static_cast<std::size_t>(rate) / kNativeRate + 256;
    if (out.size() < room) out.resize(room);
    while (count > 0) {
      std::size_t used = 0, made = 0;
      lib->process(resampler, samples, count, &used, out.data(), out.size(), &made);
      append(pcm, made);
      samples += used;
      count -= used;
      if (used == 0 && made == 0) break;
    }
    return deliver(std::move(pcm), std::move(sentences));
  }

  // Delivers what the resampler still holds once the input has ended.
  void finish() {
    std::string pcm;
    if (out.size() < 4096) out.resize(4096);
    for (;;) {
      std::size_t used = 0, made = 0;
      lib->process(resampler, nullptr, 0, &used, out.data(), out.size(), &made);
      if (made == 0) break;
      append(pcm, made);
    }
    deliver(std::move(pcm), {});
  }

  void append(std::string& pcm, std::size_t made) {
    const std::size_t at = pcm.size();
    pcm.resize(at + made * 2);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(pcm.data() + at, out.data(), made * 2);
    } else {
      for (std::size_t i = 0; i < made; ++i) {
        const auto v = static_cast<std::uint16_t>(out[i]);
        pcm[at + 2 * i] = static_cast<char>(v & 0xFF);
        pcm[at + 2 * i + 1] = static_cast<char>(v >> 8);
      }
    }
  }
};

int onSynthesis(short* samples, int count, espeak_EVENT* events) {
  SynthesisRun* run = currentRun;
  if (!run) return 1;
  std::vector<SpeechSentence> sentences;
  for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_SENTENCE)
      sentences.push_back(
          {std::max(0, e->text_position - 1), static_cast<std::int64_t>(e->audio_position) * run->rate / 1000});
  }
  const std::size_t n = samples && count > 0 ? static_cast<std::size_t>(count) : 0;
  const bool goOn = run->push(samples, n, std::move(sentences));
  return goOn ? 0 : 1;
}

}  // namespace

EspeakSpeechEngine::EspeakSpeechEngine(std::string espeakLibrary, std::string soxrLibrary)
    : espeakLibrary_(std::move(espeakLibrary)), soxrLibrary_(std::move(soxrLibrary)) {}

EspeakSpeechEngine::~EspeakSpeechEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [id, s] : sessions_) s->cancelled = true;
    for (auto& s : queue_) s->cancelled = true;
  }
  work_.notify_all();
  audio_.notify_all();
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int EspeakSpeechEngine::init(const std::string& loginText) {
  std::string appId;
  forEachPair(loginText, [&](std::string_view key, std::string_view value) {
    if (upper(key) == "APPID") appId = value;
  });
  if (appId.empty()) return kSpeechBadLogin;
  const SpeechLibraries* libraries = nullptr;
  {
    std::lock_guard espeak(espeakMutex());
    libraries = startEspeak(espeakLibrary_, soxrLibrary_);
  }
  if (!libraries) return kSpeechEngineUnavailable;
  std::lock_guard lock(mutex_);
  libraries_ = libraries;
  initialised_ = true;
  return kSpeechOk;
}

std::string EspeakSpeechEngine::sessionBegin(const std::string& parameters, int* errorCode) {
  auto fail = [&](int code) {
    if (errorCode) *errorCode = code;
    return std::string();
  };
  {
    std::lock_guard lock(mutex_);
    if (!initialised_) return fail(kSpeechNotInitialised);
  }
  int code = kSpeechOk;
  std::optional<SpeechParameters> p = parseSpeechParameters(parameters, &code);
  if (!p) return fail(code);
  std::optional<EspeakVoice> voice = espeakVoiceFor(p->engine, p->voice);
  if (!voice) return fail(kSpeechUnknownVoice);

  auto session = std::make_shared<Session>();
  session->parameters = std::move(*p);
  session->voice = std::move(*voice);
  std::lock_guard lock(mutex_);
  session->id = "espeak-" + std::to_string(++nextSession_);
  sessions_[session->id] = session;
  if (errorCode) *errorCode = kSpeechOk;
  return session->id;
}

int EspeakSpeechEngine::textPut(const std::string& sessionId, std::string_view text, const std::string&) {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return kSpeechUnknownSession;
  Session& s = *it->second;
  if (s.textPut) return kSpeechTextAlreadyPut;
  s.text = decodeSpeechText(text, s.parameters.textEncoding).value_or(std::string());
  if (s.parameters.textEncoding == "BIG5") {
    // BIG5 lacks the simplified characters, which a BIG5 text holds as "?". espeak-ng takes a
    // "?" for the end of a question wherever it stands, moving the sentence marks off their
    // sentences; one that runs straight into Chinese text (or its punctuation) is such a
    // character, so it is read as a pause of one character, keeping every position.
    // espeak-ng starts a sentence at its first word, so a sentence that begins with such a
    // character gets its mark moved back onto it (replaced, below).
    int character = 0;
    for (std::size_t i = 0; i < s.text.size(); ++i) {
      const auto c = static_cast<unsigned char>(s.text[i]);
      if ((c & 0xC0) == 0x80) continue;  // inside a character
      if (c == '?' && i + 1 < s.text.size() && static_cast<unsigned char>(s.text[i + 1]) >= 0x80) {
        s.text[i] = ' ';
        s.replaced.push_back(character);
      }
      ++character;
    }
  }
  s.textPut = true;
  queue_.push_back(it->second);
  if (!thread_.joinable()) thread_ = std::thread([this] { synthesisLoop(); });
  work_.notify_one();
  return kSpeechOk;
}

SpeechAudioChunk EspeakSpeechEngine::audioGet(const std::string& sessionId) {
  SpeechAudioChunk chunk;
  std::unique_lock lock(mutex_);
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) {
    chunk.errorCode = kSpeechUnknownSession;
    return chunk;
  }
  std::shared_ptr<Session> s = it->second;
  if (!s->textPut) {
    chunk.errorCode = kSpeechNoText;
    return chunk;
  }
  audio_.wait_for(lock, kAudioWait,
                  [&] { return s->finished || s->pending.size() >= kChunkBytes || s->cancelled || stopping_; });
  if (s->error != kSpeechOk) {
    chunk.errorCode = s->error;
    return chunk;
  }
  if (s->cancelled) {
    chunk.errorCode = kSpeechUnknownSession;
    return chunk;
  }
  chunk.audio.swap(s->pending);
  chunk.sentences.swap(s->sentences);
  chunk.status = s->finished ? kSpeechAudioDone : kSpeechAudioMore;
  lock.unlock();
  room_.notify_all();
  return chunk;
}

int EspeakSpeechEngine::sessionEnd(const std::string& sessionId, std::string_view) {
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return kSpeechUnknownSession;
    it->second->cancelled = true;
    sessions_.erase(it);
  }
  audio_.notify_all();
  room_.notify_all();
  return kSpeechOk;
}

void EspeakSpeechEngine::synthesisLoop() {
  for (;;) {
    std::shared_ptr<Session> next;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = queue_.front();
      queue_.erase(queue_.begin());
    }
    if (!next->cancelled) synthesize(*next);
    {
      std::lock_guard lock(mutex_);
      next->finished = true;
    }
    audio_.notify_all();
  }
}

void EspeakSpeechEngine::synthesize(Session& s) {
  auto failWith = [&](int code) {
    std::lock_guard lock(mutex_);
    s.error = code;
  };
  SynthesisRun run;
  run.rate = s.parameters.sampleRate;
  run.deliver = [&](std::string&& pcm, std::vector<SpeechSentence>&& sentences) {
    std::unique_lock lock(mutex_);
    if (s.pending.empty()) {
      s.pending = std::move(pcm);
    } else {
      s.pending += pcm;
    }
    for (SpeechSentence& m : sentences) {
      while (m.textPosition > 0 && std::binary_search(s.replaced.begin(), s.replaced.end(), m.textPosition - 1))
        --m.textPosition;
    }
    s.sentences.insert(s.sentences.end(), sentences.begin(), sentences.end());
    if (s.pending.size() >= kChunkBytes) audio_.notify_all();
    // Wait for the caller to take what is waiting rather than hold the whole speech in memory.
    // The destructor and sessionEnd cancel the session, which ends the wait.
    room_.wait(lock, [&] { return s.pending.size() < kMaxPendingBytes || s.cancelled || stopping_; });
    return !s.cancelled;  // the destructor cancels every session before it stops
  };

  const SpeechLibraries* lib = nullptr;
  {
    std::lock_guard lock(mutex_);
    lib = libraries_;
  }
  if (!lib) {
    failWith(kSpeechEngineUnavailable);
    return;
  }
  run.lib = lib;
  // No dither: the input is already 16-bit speech, and dithering costs a tenth of the resampling.
  soxr_io_spec_t io = lib->ioSpec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = lib->qualitySpec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = lib->runtimeSpec(1);
  soxr_error_t error = nullptr;
  run.resampler = lib->create(kNativeRate, run.rate, 1, &error, &io, &quality, &runtime);
  if (error || !run.resampler) {
    failWith(kSpeechEngineUnavailable);
    return;
  }

  std::lock_guard espeak(espeakMutex());
  if (espeakStarted != lib || lib->setVoiceByName(s.voice.name.c_str()) != ENS_OK) {
    lib->destroy(run.resampler);
    failWith(kSpeechEngineUnavailable);
    return;
  }
  // Set again each time: another user of espeak-ng in this process may have set its own.
  lib->setSynthCallback(onSynthesis);
  lib->setParameter(espeakRATE, espeakRate(s.parameters.speed), 0);
  lib->setParameter(espeakVOLUME, espeakVolume(s.parameters.volume), 0);
  lib->setParameter(espeakPITCH, s.voice.pitch, 0);

  currentRun = &run;
  espeak_ng_STATUS status = ENS_OK;
  if (!s.text.empty()) {
    const unsigned flags = espeakCHARS_UTF8 | (s.parameters.ssml ? espeakSSML : 0u);
    status = lib->synthesize(s.text.c_str(), s.text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
    if (status == ENS_OK) status = lib->synchronize();
  }
  currentRun = nullptr;
  // The resampler's tail: the last few milliseconds it was still holding.
  if (!s.cancelled && status == ENS_OK) run.finish();
  lib->destroy(run.resampler);
  if (status != ENS_OK && status != ENS_SPEECH_STOPPED && !s.cancelled) failWith(kSpeechSynthesisFailed);
}

}  // namespace mofa
