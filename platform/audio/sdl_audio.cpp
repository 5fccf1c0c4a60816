// The SDL2 back end. Every device is an SDL audio device of its own, opened
// as stereo in the track's sample size and fed by a callback on SDL's audio
// thread; the callback takes the device's lock, so the caller's calls and the
// callback never overlap. No SDL call is made while holding a device lock
// (SDL holds its own device lock around the callback).
//
// Without a sound device the program says so once on stderr, with SDL's
// reason, and plays on without sound; the error lines ALSA itself prints
// while SDL looks for a card are kept off stderr.
#include <dlfcn.h>
#include <errno.h>  // program_invocation_short_name

#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio_internal.h"
#include "sdlload/sdl_load.h"

namespace audio_detail {

namespace {

void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports through one process-wide error handler, which prints to
// stderr unless replaced; SDL reaches the same library (libasound.so.2), so
// the handler is set through a handle of our own, kept for the process.
// Nothing is linked: without ALSA there is nothing to quieten.
void QuietAlsa() {
  static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  static bool set = false;
  if (!alsa || set) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler) setHandler(QuietAlsaError);
  set = true;
}

// The first time no sound output can be had: one line on stderr saying why.
void SayNoSound() {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  const char* why = SdlLoad() ? Sdl().SDL_GetError() : "the SDL library libSDL2-2.0.so.0 cannot be loaded";
  if (!why || !*why) why = "no sound device";
  std::fprintf(stderr, "%s: sound is off: %s\n", program_invocation_short_name, why);
  std::fflush(stderr);
}

// The audio subsystem stays initialised while any of our devices needs it,
// and is shut down after the last, so that a later open sees a changed
// SDL_AUDIODRIVER.
std::mutex g_sdlMu;
int g_sdlUsers = 0;
int g_openLoopBuffers = 0;

bool SdlAcquire() {
  std::lock_guard<std::mutex> hold(g_sdlMu);
  if (!SdlLoad()) {
    SayNoSound();
    return false;
  }
  QuietAlsa();
  // SDL would otherwise install its own SIGINT and SIGTERM handlers, which
  // only queue a quit event that a headless program never reads: the
  // program's own signal handling (or the default action) must stay.
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (g_sdlUsers == 0 && Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SayNoSound();
    return false;
  }
  ++g_sdlUsers;
  return true;
}

void SdlRelease() {
  std::lock_guard<std::mutex> hold(g_sdlMu);
  if (g_sdlUsers > 0 && --g_sdlUsers == 0) Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Opens a stereo output device for the format (SDL converts for the
// hardware); 0 on failure. The device starts paused.
SDL_AudioDeviceID OpenStereo(const PcmFormat& f, SDL_AudioCallback callback, void* user, SDL_AudioSpec* have) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(f.rate);
  want.format = f.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = 2;
  uint32_t samples = 256;  // about 20 to 40 ms per callback
  while (samples < 4096 && samples * 2 <= f.rate / 32) samples *= 2;
  want.samples = static_cast<Uint16>(samples);
  want.callback = callback;
  want.userdata = user;
  return Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, have, 0);
}

void FillSilence(const PcmFormat& f, uint8_t* out, size_t n) { std::memset(out, SilenceByte(f), n); }

struct SdlWaveOut final : WaveOutDevice {
  explicit SdlWaveOut(const PcmFormat& f) : WaveOutDevice(f) {}
  ~SdlWaveOut() override {
    if (id) Sdl().SDL_CloseAudioDevice(id);  // waits for the callback to finish
    SdlRelease();
  }
  void DroppedLocked() override { carry = 0; }

  // Plays queued blocks in whole frames; a frame split across blocks waits
  // in `pending` for the rest; silence when nothing is queued.
  static void Callback(void* user, Uint8* out, int len) {
    auto* d = static_cast<SdlWaveOut*>(user);
    const PcmFormat& f = d->format;
    const uint32_t src = FrameBytes(f), dst = 2 * SampleBytes(f);
    uint32_t frames = static_cast<uint32_t>(len) / dst;
    uint8_t* o = out;
    {
      std::lock_guard<std::mutex> hold(d->mu);
      const uint32_t left = d->gains.left.load(), right = d->gains.right.load();
      while (frames > 0) {
        const uint32_t chunk = std::min<uint32_t>(frames, static_cast<uint32_t>(d->scratch.size() / src));
        uint32_t got = d->carry;
        std::memcpy(d->scratch.data(), d->pending, d->carry);
        d->PullLocked(uint64_t{chunk} * src - got, [&](const uint8_t* p, uint32_t k) {
          std::memcpy(d->scratch.data() + got, p, k);
          got += k;
        });
        const uint32_t whole = got / src;
        d->carry = got % src;
        std::memcpy(d->pending, d->scratch.data() + size_t{whole} * src, d->carry);
        RenderStereo(d->scratch.data(), whole, f, left, right, o);
        o += size_t{whole} * dst;
        frames -= whole;
        if (whole < chunk) break;  // the queue ran dry
      }
    }
    FillSilence(f, o, static_cast<size_t>(out + len - o));
  }

  SDL_AudioDeviceID id = 0;
  std::vector<uint8_t> scratch;  // one callback's worth of source frames
  uint8_t pending[4] = {};
  uint32_t carry = 0;
};

struct SdlLoop final : LoopBuffer {
  SdlLoop(const PcmFormat& f, uint32_t bytes, uint32_t caps) : LoopBuffer(f, bytes, caps) {}
  ~SdlLoop() override {
    if (id) Sdl().SDL_CloseAudioDevice(id);
    {
      std::lock_guard<std::mutex> hold(g_sdlMu);
      --g_openLoopBuffers;
    }
    SdlRelease();
  }

  // Plays the ring from the cursor round and round while playing.
  static void Callback(void* user, Uint8* out, int len) {
    auto* b = static_cast<SdlLoop*>(user);
    const PcmFormat& f = b->format;
    const uint32_t dst = 2 * SampleBytes(f);
    uint32_t frames = static_cast<uint32_t>(len) / dst;
    uint8_t* o = out;
    {
      std::lock_guard<std::mutex> hold(b->mu);
      if (b->playing) {
        const uint32_t left = b->gains.left.load(), right = b->gains.right.load();
        const uint32_t size = static_cast<uint32_t>(b->ring.size());
        while (frames > 0) {
          const uint32_t k = std::min(frames, (size - b->cursor) / b->frame);
          RenderStereo(b->ring.data() + b->cursor, k, f, left, right, o);
          b->SilencePlayedLocked(b->cursor, k * b->frame);
          o += size_t{k} * dst;
          frames -= k;
          b->cursor += k * b->frame;
          b->playedTotal += k * b->frame;
          if (b->cursor >= size) b->cursor = 0;
        }
      }
    }
    FillSilence(f, o, static_cast<size_t>(out + len - o));
  }

  SDL_AudioDeviceID id = 0;
};

}  // namespace

WaveOutDevice* SdlWaveOutOpen(const PcmFormat& format) {
  if (!SdlAcquire()) return nullptr;
  auto* d = new SdlWaveOut(format);  // releases SDL when deleted
  SDL_AudioSpec have;
  d->id = OpenStereo(format, SdlWaveOut::Callback, d, &have);
  if (!d->id) {
    SayNoSound();
    delete d;
    return nullptr;
  }
  d->scratch.resize(size_t{have.samples} * FrameBytes(format));
  Sdl().SDL_PauseAudioDevice(d->id, 0);
  return d;
}

bool SdlLoopAudioUsable() {
  {
    std::lock_guard<std::mutex> hold(g_sdlMu);
    if (g_openLoopBuffers > 0) return true;
  }
  if (!SdlAcquire()) return false;
  // A device must really open: SDL may initialise with no sound card.
  const PcmFormat probe{2, 22050, 16};
  SDL_AudioSpec have;
  const SDL_AudioDeviceID id =
      OpenStereo(probe, [](void*, Uint8* out, int len) { std::memset(out, 0, static_cast<size_t>(len)); }, nullptr,
                 &have);
  if (id) Sdl().SDL_CloseAudioDevice(id);
  SdlRelease();
  return id != 0;
}

LoopDevice* SdlLoopDeviceCreate() {
  if (!SdlAcquire()) return nullptr;
  return new LoopDevice{false};
}

void SdlLoopDeviceRelease(LoopDevice* dev) {
  delete dev;
  SdlRelease();
}

LoopBuffer* SdlLoopBufferCreate(const PcmFormat& format, uint32_t bytes, uint32_t caps) {
  if (!SdlAcquire()) return nullptr;
  {
    std::lock_guard<std::mutex> hold(g_sdlMu);
    ++g_openLoopBuffers;
  }
  auto* b = new SdlLoop(format, bytes, caps);  // releases SDL when deleted
  SDL_AudioSpec have;
  b->id = OpenStereo(format, SdlLoop::Callback, b, &have);
  if (!b->id) {
    SayNoSound();
    delete b;
    return nullptr;
  }
  Sdl().SDL_PauseAudioDevice(b->id, 0);  // silence until LoopBufferPlay
  return b;
}

}  // namespace audio_detail
