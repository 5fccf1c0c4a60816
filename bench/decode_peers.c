/* Decoding speed of one clip, for bench/peers.sh: every frame of the file,
   decoded again and again for about a second from memory, reported as frames
   a second (and a checksum of the pictures, so that two builds can be
   compared). Kinds:
     flivo FILE   the library (preloaded, into an 8-bit buffer)
     gif FILE     giflib, each frame laid onto an 8-bit canvas
     webp FILE    libwebp's animation decoder (RGBA canvas)
     memcpy WxH   a copy of a WxH 8-bit frame, for scale
   A third argument N runs exactly N passes instead (for instruction counts
   under callgrind).
   Build: cc -O2 decode_peers.c -I<flivo include> -L<dir> -lflivo -lgif -lwebpdemux -lwebp */
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <webp/demux.h>

#include "flivo.h"

static double Seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + t.tv_nsec / 1e9;
}

static uint64_t Hash(const uint8_t* p, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

typedef struct {
  uint8_t* data;
  size_t size;
} Bytes;

static Bytes ReadAll(const char* path) {
  Bytes b = {0, 0};
  FILE* f = fopen(path, "rb");
  if (!f) return b;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  b.data = malloc((size_t)n);
  if (b.data && fread(b.data, 1, (size_t)n, f) == (size_t)n) b.size = (size_t)n;
  fclose(f);
  return b;
}

/* One pass over the clip; returns frames decoded, checksum in *h (first pass only). */
typedef long (*PassFn)(void* ctx, uint64_t* h);

typedef struct {
  FlivoMovie* m;
  uint8_t* target;
  size_t bytes;
} FlivoCtx;

static long FlivoPass(void* p, uint64_t* h) {
  FlivoCtx* c = p;
  FlivoGoto(c->m, 1);
  long frames = (long)c->m->FrameCount;
  for (long i = 0; i < frames; ++i) {
    FlivoDoFrame(c->m);
    if (h) *h = Hash(c->target, c->bytes, *h);
    if (i + 1 < frames) FlivoNextFrame(c->m);
  }
  return frames;
}

typedef struct {
  Bytes file;
  size_t at;
  uint8_t* canvas;
  int w, h;
} GifCtx;

static int GifRead(GifFileType* g, GifByteType* out, int n) {
  GifCtx* c = g->UserData;
  if ((size_t)n > c->file.size - c->at) n = (int)(c->file.size - c->at);
  memcpy(out, c->file.data + c->at, (size_t)n);
  c->at += (size_t)n;
  return n;
}

static long GifPass(void* p, uint64_t* h) {
  GifCtx* c = p;
  int err = 0;
  c->at = 0;
  GifFileType* g = DGifOpen(c, GifRead, &err);
  if (!g || DGifSlurp(g) != GIF_OK) {
    fprintf(stderr, "giflib cannot read the file\n");
    exit(1);
  }
  if (!c->canvas) {
    c->w = g->SWidth, c->h = g->SHeight;
    c->canvas = calloc((size_t)c->w * c->h, 1);
  }
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage* s = &g->SavedImages[i];
    const GifImageDesc* d = &s->ImageDesc;
    GraphicsControlBlock gcb;
    int transparent = -1;
    if (DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
    for (int y = 0; y < d->Height && d->Top + y < c->h; ++y) {
      const uint8_t* src = s->RasterBits + (size_t)y * d->Width;
      uint8_t* dst = c->canvas + (size_t)(d->Top + y) * c->w + d->Left;
      int n = d->Left + d->Width > c->w ? c->w - d->Left : d->Width;
      if (transparent < 0) {
        memcpy(dst, src, (size_t)n);
      } else {
        for (int x = 0; x < n; ++x)
          if (src[x] != transparent) dst[x] = src[x];
      }
    }
    if (h) *h = Hash(c->canvas, (size_t)c->w * c->h, *h);
  }
  long frames = g->ImageCount;
  DGifCloseFile(g, &err);
  return frames;
}

typedef struct {
  Bytes file;
} WebpCtx;

static long WebpPass(void* p, uint64_t* h) {
  WebpCtx* c = p;
  WebPData data = {c->file.data, c->file.size};
  WebPAnimDecoderOptions o;
  WebPAnimDecoderOptionsInit(&o);
  o.color_mode = MODE_RGBA;
  o.use_threads = 0;
  WebPAnimDecoder* d = WebPAnimDecoderNew(&data, &o);
  WebPAnimInfo info;
  if (!d || !WebPAnimDecoderGetInfo(d, &info)) {
    fprintf(stderr, "libwebp cannot read the file\n");
    exit(1);
  }
  long frames = 0;
  while (WebPAnimDecoderHasMoreFrames(d)) {
    uint8_t* rgba;
    int ts;
    if (!WebPAnimDecoderGetNext(d, &rgba, &ts)) break;
    if (h) *h = Hash(rgba, (size_t)info.canvas_width * info.canvas_height * 4, *h);
    ++frames;
  }
  WebPAnimDecoderDelete(d);
  return frames;
}

typedef struct {
  uint8_t *a, *b;
  size_t bytes;
} CopyCtx;

static long CopyPass(void* p, uint64_t* h) {
  CopyCtx* c = p;
  for (int i = 0; i < 60; ++i) {
    c->a[i] = (uint8_t)i;
    memcpy(c->b, c->a, c->bytes);
    if (h) *h = Hash(c->b, 64, *h);
  }
  return 60;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: decode_peers flivo|gif|webp FILE, or decode_peers memcpy WxH\n");
    return 2;
  }
  const char* kind = argv[1];
  const char* arg = argv[2];
  void* ctx = NULL;
  PassFn pass = NULL;
  FlivoCtx fc;
  GifCtx gc = {{0, 0}, 0, NULL, 0, 0};
  WebpCtx wc;
  CopyCtx cc;
  if (strcmp(kind, "flivo") == 0) {
    fc.m = FlivoOpen(arg, FlivoOpenPreload | FlivoOpenNoScale, -1);
    if (!fc.m) {
      fprintf(stderr, "cannot open %s\n", arg);
      return 1;
    }
    fc.bytes = (size_t)fc.m->FrameWidth * fc.m->FrameHeight;
    fc.target = calloc(fc.bytes, 1);
    if (!FlivoToBuffer(fc.m, 0, 0, (int32_t)fc.m->FrameWidth, fc.m->FrameHeight, fc.target, 0)) return 1;
    ctx = &fc, pass = FlivoPass;
  } else if (strcmp(kind, "gif") == 0 || strcmp(kind, "webp") == 0) {
    Bytes b = ReadAll(arg);
    if (!b.size) {
      fprintf(stderr, "cannot read %s\n", arg);
      return 1;
    }
    if (kind[0] == 'g') gc.file = b, ctx = &gc, pass = GifPass;
    else wc.file = b, ctx = &wc, pass = WebpPass;
  } else if (strcmp(kind, "memcpy") == 0) {
    int w = 0, h = 0;
    if (sscanf(arg, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return 2;
    cc.bytes = (size_t)w * h;
    cc.a = calloc(cc.bytes, 1), cc.b = calloc(cc.bytes, 1);
    ctx = &cc, pass = CopyPass;
  } else {
    fprintf(stderr, "unknown kind %s\n", kind);
    return 2;
  }
  uint64_t check = 0xcbf29ce484222325ull;
  pass(ctx, &check);  /* warm-up, checksum */
  if (argc == 4) {
    for (int i = atoi(argv[3]); i > 0; --i) pass(ctx, NULL);
    printf("%016llx\n", (unsigned long long)check);
    return 0;
  }
  long frames = 0;
  double start = Seconds(), now;
  do {
    frames += pass(ctx, NULL);
    now = Seconds();
  } while (now - start < 1.0);
  printf("%.1f %016llx\n", frames / (now - start), (unsigned long long)check);
  return 0;
}
