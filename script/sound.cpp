// Sound commands: SOUND (a square-wave tone on the audio device) and
// MCISENDSTRING (the waveaudio command strings: open, play, stop, close and
// status of WAV files).
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "audio/audio.h"
#include "clock/clock.h"
#include "commands.h"
#include "interp.h"
#include "params.h"
#include "soundinput.h"
#include "spawn/spawn.h"

namespace script {

namespace {

// The tone: 16-bit mono at a rate above twice the highest frequency.
constexpr uint32_t kToneRate = 96000;
constexpr int16_t kToneLevel = 8000;
constexpr int32_t kLowestTone = 37, kHighestTone = 32767;
constexpr uint32_t kToneBlockMs = 50;
constexpr size_t kToneBlocks = 4;
constexpr uint32_t kStallMs = 5000;  // a device that takes no block for this long is given up

// Samples [first, first + count) of a square wave of the frequency.
void SquareWave(int32_t frequency, uint64_t first, std::vector<uint8_t>& out, uint32_t count) {
  out.resize(size_t{count} * 2);
  for (uint32_t i = 0; i < count; ++i) {
    const bool high = ((first + i) * uint64_t(frequency) * 2 / kToneRate) % 2 == 0;
    const int16_t v = high ? kToneLevel : int16_t(-kToneLevel);
    out[2 * i] = uint8_t(v & 0xFF);
    out[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
  }
}

// Plays the whole tone while the window stays alive: every sample of the
// duration is queued and played, however late the device takes its blocks
// on a busy machine (the time is counted in samples, not on the clock). A
// device that cannot be opened leaves silence for the same time; one that
// stops taking blocks for kStallMs is given up.
void PlayTone(ScriptState& s, int32_t frequency, uint32_t durationMs) {
  PcmFormat format;
  format.channels = 1;
  format.rate = kToneRate;
  format.bitsPerSample = 16;
  WaveOutDevice* dev = WaveOutOpen(format);
  if (!dev) {
    WaitUntil(s, PlatformTimeMs() + durationMs);
    return;
  }
  const uint64_t total = uint64_t(kToneRate) * durationMs / 1000;
  const uint32_t blockSamples = kToneRate * kToneBlockMs / 1000;
  std::vector<WaveBlock> blocks(kToneBlocks);
  std::vector<std::vector<uint8_t>> data(kToneBlocks);
  for (auto& b : blocks) b.dwFlags = kBlockDone;
  std::vector<bool> inFlight(kToneBlocks, false);
  uint64_t queued = 0;
  uint32_t lastProgress = PlatformTimeMs();
  for (;;) {
    WaveOutPoll(dev);
    bool playing = false;
    for (size_t i = 0; i < kToneBlocks; ++i) {
      if (inFlight[i] && (blocks[i].dwFlags & kBlockDone)) {
        inFlight[i] = false;
        lastProgress = PlatformTimeMs();
      }
      if (inFlight[i] || queued >= total) {
        playing = playing || inFlight[i];
        continue;
      }
      const uint32_t n = uint32_t(std::min<uint64_t>(blockSamples, total - queued));
      SquareWave(frequency, queued, data[i], n);
      blocks[i].lpData = data[i].data();
      blocks[i].dwBufferLength = n * 2;
      blocks[i].dwFlags = 0;
      inFlight[i] = true;
      playing = true;
      WaveOutWrite(dev, &blocks[i]);
      queued += n;
    }
    if (!playing) break;
    if (static_cast<int32_t>(PlatformTimeMs() - lastProgress) > int32_t(kStallMs)) break;
    WaitTurn(s);
  }
  WaveOutClose(dev);
}

// The range start..end (milliseconds, 0: the whole) of a file as wave sound:
// a WAV file only. A movie's track, an AVI file, a wave list, a numbered
// series are no waveaudio: null, as for a file that cannot be read.
SoundSource* OpenWaveSource(const std::string& file, int32_t start, int32_t end) {
  SoundSource* source = SoundOpen(nullptr, 0, 0, 0, end, start, 0, 0, 0, file.c_str());
  if (source && source->Kind != kSoundFile) {
    SoundClose(source);
    return nullptr;
  }
  return source;
}

}  // namespace

// ---- MCI waveaudio devices

// A device plays its file from the file itself, up to two seconds ahead of
// the sound device (refilled between commands and while the script waits),
// so that a file of any length takes no more memory than those blocks.
constexpr size_t kMciBlocks = 8;
constexpr uint32_t kMciBlockMs = 250;
constexpr uint32_t kMciBlockMaxBytes = 256 * 1024;

struct MciDevice {
  std::string file;
  PcmFormat format;
  uint64_t bytes = 0;             // PCM bytes of the whole file
  SoundSource* source = nullptr;  // the range being played, read as it is needed
  WaveOutDevice* out = nullptr;
  std::array<WaveBlock, kMciBlocks> blocks;
  std::array<std::vector<uint8_t>, kMciBlocks> data;
  std::array<bool, kMciBlocks> inFlight{};
  uint32_t fromMs = 0, toMs = 0, startedAt = 0, stoppedAt = 0;
  bool playing = false;

  ~MciDevice() { Close(); }
  uint32_t LengthMs() const { return uint32_t(bytes * 1000 / std::max<uint32_t>(1, format.BytesPerSecond())); }
  uint32_t FrameBytes() const { return format.channels * (format.bitsPerSample / 8u); }
  uint32_t BlockBytes() const {
    const uint32_t b = std::min(format.BytesPerSecond() / 1000 * kMciBlockMs, kMciBlockMaxBytes);
    return std::max(b / FrameBytes(), 1u) * FrameBytes();
  }
  // Queues the next part of the range into every block the device is done
  // with; the play ends when the range is read and every block is done.
  void Update() {
    if (!playing) return;
    WaveOutPoll(out);
    bool busy = false;
    for (size_t i = 0; i < kMciBlocks; ++i) {
      if (inFlight[i] && !(blocks[i].dwFlags & kBlockDone)) {
        busy = true;
        continue;
      }
      inFlight[i] = false;
      const uint32_t n = source ? SoundRead(uint32_t(data[i].size()), data[i].data(), source) : 0;
      if (n == 0) continue;
      blocks[i].lpData = data[i].data();
      blocks[i].dwBufferLength = n;
      blocks[i].dwFlags = 0;
      inFlight[i] = busy = true;
      WaveOutWrite(out, &blocks[i]);
    }
    if (busy) return;
    playing = false;
    stoppedAt = toMs;
  }
  uint32_t PositionMs() {
    Update();
    if (!playing) return stoppedAt;
    return std::min(toMs, fromMs + (PlatformTimeMs() - startedAt));
  }
  void Stop() {
    const uint32_t at = PositionMs();
    if (out) WaveOutReset(out);
    inFlight.fill(false);
    SoundClose(source);
    source = nullptr;
    playing = false;
    stoppedAt = at;
  }
  // Plays from..to (milliseconds within the file); false with *noFile set
  // when the file cannot be read again, false alone when no sound output
  // opens.
  bool Play(uint32_t from, uint32_t to, bool* noFile) {
    Stop();
    *noFile = false;
    if (from < to) {
      // Up to the file's length means to its last sample (0: no end), also
      // the part of a millisecond that the length in milliseconds leaves out.
      const int32_t end = to >= LengthMs() ? 0 : int32_t(to);
      source = OpenWaveSource(file, int32_t(from), end);
      *noFile = source == nullptr;
      if (*noFile) return false;
    }
    if (!out) out = WaveOutOpen(format);
    if (!out) {
      SoundClose(source);  // nothing plays: the file is not kept open
      source = nullptr;
      return false;
    }
    for (auto& d : data) d.resize(BlockBytes());
    fromMs = from;
    toMs = to;
    startedAt = PlatformTimeMs();
    playing = true;
    Update();
    return true;
  }
  void Close() {
    Stop();
    if (out) WaveOutClose(out);
    out = nullptr;
  }
};

struct MciState {
  std::map<std::string, std::unique_ptr<MciDevice>> devices;  // by upper-case alias
  uint32_t opened = 0;
};

namespace {

const char* const kMciUnknownCommand = "Error: The command is not supported by this player (waveaudio only).";
const char* const kMciNoDevice = "Error: The device is not open.";
const char* const kMciNoFile = "Error: The file cannot be opened as waveaudio (a PCM WAV file).";
const char* const kMciBadParameter = "Error: A parameter of the command is missing or wrong.";
const char* const kMciNoOutput = "Error: No sound output device can play the file.";

MciState& Mci(ScriptState& s) {
  if (!s.mci) s.mci = std::make_shared<MciState>();
  return *s.mci;
}

// The sound file's format and length (read again from the file when it
// plays); null when it is none.
std::unique_ptr<MciDevice> OpenWave(const std::string& file) {
  SoundSource* source = OpenWaveSource(file, 0, 0);
  if (!source) return nullptr;
  auto dev = std::make_unique<MciDevice>();
  dev->file = file;
  dev->format.channels = uint16_t(source->Channels);
  dev->format.rate = source->Rate;
  dev->format.bitsPerSample = uint16_t(source->Bits);
  dev->bytes = source->TotalBytes / dev->FrameBytes() * dev->FrameBytes();
  SoundClose(source);
  return dev;
}

MciDevice* FindDevice(MciState& mci, const std::string& name) {
  const auto it = mci.devices.find(UpperAscii(name));
  return it == mci.devices.end() ? nullptr : it->second.get();
}

// The value after a keyword ("from 500"); false when the keyword has none.
bool TakeNumberAfter(const std::vector<std::string>& words, size_t& i, uint32_t* value) {
  if (i + 1 >= words.size() || !IsNumeric(words[i + 1]) || TextToInt(words[i + 1]) < 0) return false;
  *value = uint32_t(TextToInt(words[++i]));
  return true;
}

std::string MciOpen(ScriptState& s, const std::vector<std::string>& w) {
  if (w.size() < 2) return kMciBadParameter;
  std::string alias = w[1];
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string word = UpperAscii(w[i]);
    if (word == "TYPE" && i + 1 < w.size() && UpperAscii(w[i + 1]) == "WAVEAUDIO") ++i;
    else if (word == "ALIAS" && i + 1 < w.size()) alias = w[++i];
    else if (word != "SHAREABLE" && word != "WAIT") return kMciBadParameter;
  }
  MciState& mci = Mci(s);
  if (FindDevice(mci, alias)) return "Error: The alias is already in use.";
  auto dev = OpenWave(ScriptPath(w[1]));
  if (!dev) return kMciNoFile;
  mci.devices[UpperAscii(alias)] = std::move(dev);
  return std::to_string(++mci.opened);
}

std::string MciPlay(ScriptState& s, const std::vector<std::string>& w) {
  if (w.size() < 2) return kMciBadParameter;
  MciState& mci = Mci(s);
  MciDevice* dev = FindDevice(mci, w[1]);
  if (!dev) {  // a file named directly is opened under its own name
    const std::string opened = MciOpen(s, {"open", w[1]});
    if (opened.rfind("Error: ", 0) == 0) return opened;
    dev = FindDevice(mci, w[1]);
  }
  uint32_t from = 0, to = dev->LengthMs();
  bool wait = false;
  for (size_t i = 2; i < w.size(); ++i) {
    const std::string word = UpperAscii(w[i]);
    if (word == "WAIT") wait = true;
    else if (word == "FROM" && TakeNumberAfter(w, i, &from)) continue;
    else if (word == "TO" && TakeNumberAfter(w, i, &to)) continue;
    else return kMciBadParameter;
  }
  if (from > dev->LengthMs() || to > dev->LengthMs() || from > to) return "Error: The position is outside the file.";
  bool noFile = false;
  if (!dev->Play(from, to, &noFile)) return noFile ? kMciNoFile : kMciNoOutput;
  if (wait) {
    while (dev->PositionMs(), dev->playing) WaitTurn(s);
  }
  return {};
}

std::string MciStatus(MciDevice* dev, const std::string& item) {
  const std::string what = UpperAscii(item);
  if (what == "MODE") return dev->PositionMs(), dev->playing ? "playing" : "stopped";
  if (what == "LENGTH") return std::to_string(dev->LengthMs());
  if (what == "POSITION") return std::to_string(dev->PositionMs());
  return kMciBadParameter;
}

std::string MciSend(ScriptState& s, const std::string& command) {
  std::vector<std::string> w;
  SpawnSplitCommandLine(command, &w);
  if (w.empty()) return kMciUnknownCommand;
  const std::string verb = UpperAscii(w[0]);
  if (verb == "OPEN") return MciOpen(s, w);
  if (verb == "PLAY") return MciPlay(s, w);
  MciState& mci = Mci(s);
  if (verb == "CLOSE" && w.size() >= 2 && UpperAscii(w[1]) == "ALL") {
    mci.devices.clear();
    return {};
  }
  if (verb != "STOP" && verb != "CLOSE" && verb != "STATUS") return kMciUnknownCommand;
  MciDevice* dev = w.size() >= 2 ? FindDevice(mci, w[1]) : nullptr;
  if (!dev) return kMciNoDevice;
  if (verb == "STOP") dev->Stop();
  else if (verb == "CLOSE") mci.devices.erase(UpperAscii(w[1]));
  else return w.size() >= 3 ? MciStatus(dev, w[2]) : kMciBadParameter;
  return {};
}

}  // namespace

void CmdMciSendString(ScriptState& s) {
  const std::string result = ReadVar(s);
  const std::string command = ReadText(s);
  std::string reply = s.noFileEffects ? kMciUnknownCommand : MciSend(s, command);
  if (reply.size() > kTextLimit) reply.resize(kTextLimit);
  SetVar(s, result, reply);
}

void ServiceMciDevices(ScriptState& s) {
  if (!s.mci) return;
  for (auto& device : s.mci->devices) device.second->Update();
}

void CmdSound(ScriptState& s) {
  const int32_t frequency = ReadNumber(s);
  const int32_t duration = ReadNumber(s);
  if (frequency < kLowestTone || frequency > kHighestTone || duration <= 0 || s.noFileEffects) return;
  PlayTone(s, frequency, static_cast<uint32_t>(duration));
}

}  // namespace script
