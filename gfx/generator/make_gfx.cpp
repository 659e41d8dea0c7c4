// SPDX-License-Identifier: Zlib
// Draws the demo's four images and writes them as uncompressed TGA files,
// and the program's icon (the player from above on the ground) as PNG files
// in OUTPUT_DIR/icons.
// Usage: make_gfx OUTPUT_DIR
//
// Everything is derived from fixed seeds, so every run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- basics

struct Color {
  float R, G, B;
};

struct Vec {
  float X, Y;
};

Color MakeColor(float r, float g, float b) { return Color{r, g, b}; }

Color Mix(Color a, Color b, float t) {
  return Color{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

Color Scale(Color c, float s) { return Color{c.R * s, c.G * s, c.B * s}; }

Color Add(Color a, Color b) { return Color{a.R + b.R, a.G + b.G, a.B + b.B}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float SmoothStep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

Vec Sub(Vec a, Vec b) { return Vec{a.X - b.X, a.Y - b.Y}; }
float Dot(Vec a, Vec b) { return a.X * b.X + a.Y * b.Y; }
float Length(Vec a) { return std::sqrt(Dot(a, a)); }

// ---------------------------------------------------------------- randomness

// Integer hash (lowbias32): good avalanche, no state, same result everywhere.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float HashUnit(int ix, int iy, uint32_t seed) {
  uint32_t h = Hash(static_cast<uint32_t>(ix) * 0x9E3779B1u ^ Hash(static_cast<uint32_t>(iy) + seed * 0x85EBCA77u));
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

struct Rng {
  uint64_t State;
};

uint32_t NextU32(Rng& rng) {  // splitmix64
  uint64_t z = (rng.State += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

float NextRange(Rng& rng, float lo, float hi) {
  return lo + (hi - lo) * static_cast<float>(NextU32(rng) >> 8) * (1.0f / 16777216.0f);
}

int Wrap(int v, int n) { return ((v % n) + n) % n; }

// Value noise whose lattice wraps after `period` cells across `size` pixels,
// so a tile made from it repeats without a seam.
float TileNoise(float x, float y, int period, int size, uint32_t seed) {
  float fx = x * static_cast<float>(period) / static_cast<float>(size);
  float fy = y * static_cast<float>(period) / static_cast<float>(size);
  int x0 = static_cast<int>(std::floor(fx));
  int y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0);
  float ty = fy - static_cast<float>(y0);
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  int xa = Wrap(x0, period), xb = Wrap(x0 + 1, period);
  int ya = Wrap(y0, period), yb = Wrap(y0 + 1, period);
  float top = HashUnit(xa, ya, seed) + (HashUnit(xb, ya, seed) - HashUnit(xa, ya, seed)) * tx;
  float bottom = HashUnit(xa, yb, seed) + (HashUnit(xb, yb, seed) - HashUnit(xa, yb, seed)) * tx;
  return top + (bottom - top) * ty;
}

float TileFbm(float x, float y, int basePeriod, int octaves, int size, uint32_t seed) {
  float sum = 0.0f, weight = 0.0f, amp = 1.0f;
  int period = basePeriod;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * TileNoise(x, y, period, size, seed + static_cast<uint32_t>(i) * 101u);
    weight += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / weight;
}

// ---------------------------------------------------------------- images

// Row 0 is the top of the picture; the writers turn it into the file's bottom-left origin.
struct Picture {
  int Width = 0, Height = 0;
  std::vector<Color> Pixels;
  std::vector<uint8_t> Alpha;  // empty for opaque pictures
};

Picture MakePicture(int width, int height, bool withAlpha) {
  Picture p;
  p.Width = width;
  p.Height = height;
  p.Pixels.assign(static_cast<size_t>(width) * height, Color{0, 0, 0});
  if (withAlpha) p.Alpha.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

Color& At(Picture& p, int x, int y) { return p.Pixels[static_cast<size_t>(y) * p.Width + x]; }

void PutHeader(std::vector<uint8_t>& out, uint8_t colorMapType, uint8_t imageType, uint16_t mapLength,
               uint8_t mapEntryBits, int width, int height, uint8_t depth, uint8_t descriptor) {
  auto put16 = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  out.push_back(0);  // no image ID: the loader would not skip one
  out.push_back(colorMapType);
  out.push_back(imageType);
  put16(0);  // first colour-map entry
  put16(mapLength);
  out.push_back(mapEntryBits);
  put16(0);  // X origin
  put16(0);  // Y origin
  put16(width);
  put16(height);
  out.push_back(depth);
  out.push_back(descriptor);  // bits 4-5 clear: bottom-left origin
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_gfx: cannot create %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::fprintf(stderr, "make_gfx: cannot write %s\n", path.c_str());
  return ok;
}

bool WriteTrueColor(const std::string& path, const Picture& p) {
  bool alpha = !p.Alpha.empty();
  std::vector<uint8_t> out;
  PutHeader(out, 0, 2, 0, 0, p.Width, p.Height, alpha ? 32 : 24, alpha ? 0x08 : 0x00);
  for (int y = p.Height - 1; y >= 0; --y) {
    for (int x = 0; x < p.Width; ++x) {
      size_t i = static_cast<size_t>(y) * p.Width + x;
      const Color& c = p.Pixels[i];
      out.push_back(ToByte(c.B));
      out.push_back(ToByte(c.G));
      out.push_back(ToByte(c.R));
      if (alpha) out.push_back(p.Alpha[i]);
    }
  }
  return WriteFile(path, out);
}

struct Rgb8 {
  uint8_t R, G, B;
};

int Distance2(const Rgb8& a, const Rgb8& b) {
  int dr = a.R - b.R, dg = a.G - b.G, db = a.B - b.B;
  return 2 * dr * dr + 4 * dg * dg + db * db;  // rough perceptual weighting
}

// Fits a 256-entry palette to the picture with a few rounds of k-means, starting
// from evenly spaced pixels of the brightness-sorted picture so the result is fixed.
bool WritePaletted(const std::string& path, const Picture& p) {
  const int kEntries = 256;
  size_t n = p.Pixels.size();
  std::vector<Rgb8> px(n);
  for (size_t i = 0; i < n; ++i)
    px[i] = Rgb8{ToByte(p.Pixels[i].R), ToByte(p.Pixels[i].G), ToByte(p.Pixels[i].B)};

  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  auto luma = [&px](size_t i) { return 2 * px[i].R + 5 * px[i].G + px[i].B; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return luma(a) < luma(b); });

  std::vector<Rgb8> pal(kEntries);
  for (int k = 0; k < kEntries; ++k) pal[k] = px[order[(static_cast<size_t>(k) * 2 + 1) * n / (2 * kEntries)]];

  std::vector<uint8_t> index(n, 0);
  for (int round = 0; round < 12; ++round) {
    std::vector<long> sum(static_cast<size_t>(kEntries) * 3, 0);
    std::vector<long> count(kEntries, 0);
    for (size_t i = 0; i < n; ++i) {
      int best = 0, bestD = Distance2(px[i], pal[0]);
      for (int k = 1; k < kEntries; ++k) {
        int d = Distance2(px[i], pal[k]);
        if (d < bestD) {
          bestD = d;
          best = k;
        }
      }
      index[i] = static_cast<uint8_t>(best);
      sum[best * 3 + 0] += px[i].R;
      sum[best * 3 + 1] += px[i].G;
      sum[best * 3 + 2] += px[i].B;
      ++count[best];
    }
    if (round == 11) break;  // keep the palette the indices were chosen for
    for (int k = 0; k < kEntries; ++k) {
      if (count[k] == 0) continue;
      pal[k] = Rgb8{static_cast<uint8_t>((sum[k * 3 + 0] + count[k] / 2) / count[k]),
                    static_cast<uint8_t>((sum[k * 3 + 1] + count[k] / 2) / count[k]),
                    static_cast<uint8_t>((sum[k * 3 + 2] + count[k] / 2) / count[k])};
    }
  }

  std::vector<uint8_t> out;
  PutHeader(out, 1, 1, kEntries, 24, p.Width, p.Height, 8, 0x00);
  for (int k = 0; k < kEntries; ++k) {
    out.push_back(pal[k].B);
    out.push_back(pal[k].G);
    out.push_back(pal[k].R);
  }
  for (int y = p.Height - 1; y >= 0; --y)
    for (int x = 0; x < p.Width; ++x) out.push_back(index[static_cast<size_t>(y) * p.Width + x]);
  return WriteFile(path, out);
}

// ---------------------------------------------------------------- sprites
//
// Sprites are built from signed distance functions (negative inside) in a frame
// centred on the image, X right, Y down, so "forward" is negative Y.

const Color kOutline = MakeColor(0.07f, 0.07f, 0.08f);
const float kOutlineWidth = 1.6f;  // texels; the sprite is drawn at half size, so ~1 screen pixel

float SdCircle(Vec p, Vec c, float r) { return Length(Sub(p, c)) - r; }

float SdEllipse(Vec p, Vec c, float rx, float ry) {
  Vec q{(p.X - c.X) / rx, (p.Y - c.Y) / ry};
  return (Length(q) - 1.0f) * std::min(rx, ry);  // close enough near the rim
}

float SdCapsule(Vec p, Vec a, Vec b, float r) {
  Vec pa = Sub(p, a), ba = Sub(b, a);
  float h = Clamp01(Dot(pa, ba) / Dot(ba, ba));
  return Length(Vec{pa.X - ba.X * h, pa.Y - ba.Y * h}) - r;
}

float SdRoundBox(Vec p, Vec c, float hx, float hy, float radius) {
  float qx = std::fabs(p.X - c.X) - hx + radius;
  float qy = std::fabs(p.Y - c.Y) - hy + radius;
  float outside = Length(Vec{std::max(qx, 0.0f), std::max(qy, 0.0f)});
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

struct Sample {
  bool Covered;
  Color C;
};

// Paints one part over what lies below it, with its own dark rim, and darkens
// towards the rim so each part looks rounded.
void PaintPart(Sample& s, float d, Color fill, float depth) {
  if (d >= 0.0f) return;
  s.Covered = true;
  if (d > -kOutlineWidth) {
    s.C = kOutline;
    return;
  }
  float inner = Clamp01((-d - kOutlineWidth) / depth);
  s.C = Scale(fill, 0.68f + 0.42f * std::sqrt(inner));
}

// Soft highlight spot, for a little gloss on rounded parts.
void Highlight(Sample& s, Vec p, Vec c, float r, float strength) {
  float t = 1.0f - SmoothStep(0.0f, r, Length(Sub(p, c)));
  s.C = Mix(s.C, MakeColor(1, 1, 1), strength * t);
}

Sample BodyAt(Vec p) {
  const Color jacket = MakeColor(0.20f, 0.36f, 0.66f);
  const Color sleeve = MakeColor(0.17f, 0.31f, 0.58f);
  const Color pack = MakeColor(0.45f, 0.38f, 0.24f);
  const Color skin = MakeColor(0.93f, 0.72f, 0.55f);
  const Color metal = MakeColor(0.28f, 0.30f, 0.33f);

  const Vec leftShoulder{-16.5f, -1.0f}, leftHand{-3.8f, -21.0f};
  const Vec rightShoulder{16.5f, -1.0f}, rightHand{3.8f, -14.5f};

  Sample s{false, kOutline};
  PaintPart(s, SdEllipse(p, Vec{0.0f, 3.0f}, 22.5f, 11.5f), jacket, 8.0f);
  PaintPart(s, SdRoundBox(p, Vec{0.0f, 13.0f}, 10.0f, 6.0f, 3.0f), pack, 4.0f);
  PaintPart(s, SdCapsule(p, leftShoulder, leftHand, 4.6f), sleeve, 3.0f);
  PaintPart(s, SdCapsule(p, rightShoulder, rightHand, 4.6f), sleeve, 3.0f);
  // The gun points straight forward, so the body's heading reads at a glance.
  PaintPart(s, SdRoundBox(p, Vec{0.0f, -21.0f}, 2.8f, 9.0f, 1.2f), metal, 1.5f);
  PaintPart(s, SdCircle(p, leftHand, 3.7f), skin, 2.0f);
  PaintPart(s, SdCircle(p, rightHand, 3.7f), skin, 2.0f);
  return s;
}

Sample HeadAt(Vec p) {
  const Color helmet = MakeColor(0.70f, 0.62f, 0.42f);
  const Color visor = MakeColor(0.10f, 0.16f, 0.26f);
  const float radius = 12.5f;

  Sample s{false, kOutline};
  float dHead = SdCircle(p, Vec{0, 0}, radius);
  PaintPart(s, dHead, helmet, 9.0f);
  if (s.Covered && s.C.R != kOutline.R) Highlight(s, p, Vec{-3.5f, 2.0f}, 6.0f, 0.25f);
  // The visor sits on the front (top) edge: that is the way the head faces.
  float dVisor = std::max(SdCircle(p, Vec{0, 0}, radius + 0.8f), p.Y + 3.8f);
  PaintPart(s, dVisor, visor, 2.0f);
  if (dVisor < -kOutlineWidth) {
    float streak = SdCapsule(p, Vec{-6.0f, -8.0f}, Vec{-1.5f, -9.6f}, 1.1f);
    if (streak < 0.0f) s.C = MakeColor(0.55f, 0.85f, 1.0f);
  }
  return s;
}

// 4x4 samples per texel smooth the inner lines; the alpha stays strictly 0 or 255
// because the demo tests alpha without blending.
template <typename Shape>
Picture RenderSprite(int size, Shape shape) {
  Picture pic = MakePicture(size, size, true);
  const int kSub = 4;
  float half = static_cast<float>(size) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Color sum{0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          Vec p{static_cast<float>(x) + (sx + 0.5f) / kSub - half, static_cast<float>(y) + (sy + 0.5f) / kSub - half};
          Sample s = shape(p);
          if (!s.Covered) continue;
          sum = Add(sum, s.C);
          ++covered;
        }
      }
      size_t i = static_cast<size_t>(y) * size + x;
      // Clear texels carry the rim colour so linear filtering does not bleed a
      // foreign colour into the sprite's edge.
      pic.Pixels[i] = covered > 0 ? Scale(sum, 1.0f / static_cast<float>(covered)) : kOutline;
      pic.Alpha[i] = covered * 2 > kSub * kSub ? 255 : 0;
    }
  }
  return pic;
}

// ---------------------------------------------------------------- grounds

const int kTile = 128;

void BlendWrapped(Picture& pic, float x, float y, Color c, float opacity) {
  int ix = Wrap(static_cast<int>(std::floor(x)), pic.Width);
  int iy = Wrap(static_cast<int>(std::floor(y)), pic.Height);
  Color& dst = At(pic, ix, iy);
  dst = Mix(dst, c, opacity);
}

Picture MakeGrass() {
  Picture pic = MakePicture(kTile, kTile, false);
  const Color dark = MakeColor(0.13f, 0.30f, 0.08f);
  const Color light = MakeColor(0.30f, 0.52f, 0.15f);
  const Color dry = MakeColor(0.46f, 0.52f, 0.20f);
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      // Weak low frequencies: strong ones would show the tile's repeat.
      float base = TileFbm(fx, fy, 8, 4, kTile, 11u);
      float patch = SmoothStep(0.55f, 0.85f, TileFbm(fx, fy, 4, 2, kTile, 23u));
      float grain = TileNoise(fx, fy, 64, kTile, 37u) - 0.5f;
      Color c = Mix(dark, light, Clamp01(0.5f + (base - 0.5f) * 1.6f));
      c = Mix(c, dry, patch * 0.22f);
      At(pic, x, y) = Scale(c, 1.0f + grain * 0.25f);
    }
  }
  // Short blades in every direction, as grass looks from straight above.
  Rng rng{0x6B656C766F72ull};
  for (int i = 0; i < 2600; ++i) {
    float x = NextRange(rng, 0.0f, static_cast<float>(kTile));
    float y = NextRange(rng, 0.0f, static_cast<float>(kTile));
    float angle = NextRange(rng, 0.0f, 6.2831853f);
    float length = NextRange(rng, 2.0f, 5.5f);
    float tone = NextRange(rng, 0.0f, 1.0f);
    Color c = tone < 0.55f ? Mix(light, MakeColor(0.55f, 0.75f, 0.28f), NextRange(rng, 0.2f, 1.0f))
                           : Mix(dark, MakeColor(0.05f, 0.16f, 0.04f), NextRange(rng, 0.2f, 1.0f));
    float dx = std::cos(angle), dy = std::sin(angle);
    for (float t = 0.0f; t <= length; t += 0.5f) {
      float fade = 1.0f - t / (length + 1.0f);
      BlendWrapped(pic, x + dx * t, y + dy * t, c, 0.35f * fade);
    }
  }
  return pic;
}

struct Stone {
  Vec Center;
  float Tone;
  Color Tint;
};

Vec WrapDelta(Vec d) {
  const float size = static_cast<float>(kTile);
  d.X -= size * std::round(d.X / size);
  d.Y -= size * std::round(d.Y / size);
  return d;
}

// Cobblestones: a Voronoi pattern on a torus, so stones continue across tile edges.
Picture MakeCobbles() {
  Picture pic = MakePicture(kTile, kTile, false);
  const int kGrid = 5;
  const float cell = static_cast<float>(kTile) / kGrid;
  std::vector<Stone> stones;
  Rng rng{0x636F62626C6573ull};
  for (int gy = 0; gy < kGrid; ++gy) {
    for (int gx = 0; gx < kGrid; ++gx) {
      Stone s;
      s.Center = Vec{(static_cast<float>(gx) + NextRange(rng, 0.2f, 0.8f)) * cell,
                     (static_cast<float>(gy) + NextRange(rng, 0.2f, 0.8f)) * cell};
      s.Tone = NextRange(rng, 0.78f, 1.08f);
      float warm = NextRange(rng, -1.0f, 1.0f);
      s.Tint = MakeColor(0.60f + 0.05f * warm, 0.58f + 0.01f * warm, 0.55f - 0.05f * warm);
      stones.push_back(s);
    }
  }
  const Color mortar = MakeColor(0.24f, 0.19f, 0.13f);
  const Vec light{-0.7071f, -0.7071f};  // from the top-left
  const float gap = 1.7f, bevel = 4.5f;
  for (int y = 0; y < kTile; ++y) {
    for (int x = 0; x < kTile; ++x) {
      Vec p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      size_t nearest = 0;
      float best = 1e30f;
      std::vector<Vec> deltas(stones.size());
      for (size_t k = 0; k < stones.size(); ++k) {
        deltas[k] = WrapDelta(Sub(stones[k].Center, p));
        float d = Dot(deltas[k], deltas[k]);
        if (d < best) {
          best = d;
          nearest = k;
        }
      }
      // Distance to the nearest cell border, and which way that border lies.
      float edge = 1e30f;
      Vec normal{0, 0};
      const Vec da = deltas[nearest];
      for (size_t k = 0; k < stones.size(); ++k) {
        if (k == nearest) continue;
        Vec ab = Sub(deltas[k], da);
        float len = Length(ab);
        float e = (Dot(deltas[k], deltas[k]) - Dot(da, da)) / (2.0f * len);
        if (e < edge) {
          edge = e;
          normal = Vec{ab.X / len, ab.Y / len};
        }
      }
      float grit = TileFbm(p.X, p.Y, 16, 3, kTile, 71u) - 0.5f;
      Color c;
      if (edge < gap + grit * 1.2f) {
        c = Scale(mortar, 0.85f + grit * 0.9f);
      } else {
        const Stone& s = stones[nearest];
        float rim = 1.0f - Clamp01((edge - gap) / bevel);
        float lit = Dot(normal, light) * rim * 0.30f;
        float shade = s.Tone * (1.0f - 0.22f * rim * rim) + lit;
        float speck = HashUnit(x, y, 91u) < 0.04f ? -0.10f : 0.0f;
        c = Scale(s.Tint, shade + grit * 0.30f + speck);
      }
      At(pic, x, y) = c;
    }
  }
  return pic;
}

// ---------------------------------------------------------------- icon
//
// A PNG needs no compression: stored deflate blocks inside the zlib stream
// are valid, and an icon's few kilobytes do not call for more.

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void Put32BigEndian(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  Put32BigEndian(out, static_cast<uint32_t>(body.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32BigEndian(out, Crc32(out.data() + start, out.size() - start));
}

bool WritePng(const std::string& path, const Picture& p) {
  std::vector<uint8_t> raw;  // each row: filter type 0, then RGB
  for (int y = 0; y < p.Height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < p.Width; ++x) {
      const Color& c = p.Pixels[static_cast<size_t>(y) * p.Width + x];
      raw.push_back(ToByte(c.R));
      raw.push_back(ToByte(c.G));
      raw.push_back(ToByte(c.B));
    }
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  const size_t kBlock = 65535;
  for (size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
    size_t n = std::min(kBlock, raw.size() - at);
    zlib.push_back(at + n >= raw.size() ? 1 : 0);  // BFINAL on the last, BTYPE 00: stored
    zlib.push_back(static_cast<uint8_t>(n & 0xFF));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n & 0xFF));
    zlib.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    zlib.insert(zlib.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    if (raw.empty()) break;
  }
  Put32BigEndian(zlib, Adler32(raw));

  std::vector<uint8_t> header;
  Put32BigEndian(header, static_cast<uint32_t>(p.Width));
  Put32BigEndian(header, static_cast<uint32_t>(p.Height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits per channel, RGB, deflate, no filter choice, no interlace

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", zlib);
  PutChunk(out, "IEND", {});
  return WriteFile(path, out);
}

// The player from above, facing up, on a grass tile beside a cobbled one, as
// the scene shows it; the ground is the real tiles', sampled nearest.
Picture MakeIcon(int size, const Picture& grass, const Picture& cobbles) {
  Picture pic = MakePicture(size, size, false);
  const int kSub = 4;
  // Sprite units across the icon: a little more than the body's reach.
  const float span = 68.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The two tiles meet on the diagonal, each drawn at half its size.
      const Picture& tile = (x + y < size) ? grass : cobbles;
      int tx = Wrap(x * 2 * kTile / size, tile.Width), ty = Wrap(y * 2 * kTile / size, tile.Height);
      Color ground = tile.Pixels[static_cast<size_t>(ty) * tile.Width + tx];
      Color sum{0, 0, 0};
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          Vec p{((static_cast<float>(x) + (sx + 0.5f) / kSub) / size - 0.5f) * span,
                ((static_cast<float>(y) + (sy + 0.5f) / kSub) / size - 0.5f) * span};
          Sample head = HeadAt(p);
          Sample body = BodyAt(p);
          sum = Add(sum, head.Covered ? head.C : (body.Covered ? body.C : ground));
        }
      }
      At(pic, x, y) = Scale(sum, 1.0f / (kSub * kSub));
    }
  }
  return pic;
}

std::string JoinName(const std::string& dir, const char* name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_gfx OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = true;
  ok = WriteTrueColor(JoinName(dir, "player_body.tga"), RenderSprite(64, BodyAt)) && ok;
  ok = WriteTrueColor(JoinName(dir, "player_head.tga"), RenderSprite(64, HeadAt)) && ok;
  const Picture grass = MakeGrass(), cobbles = MakeCobbles();
  ok = WriteTrueColor(JoinName(dir, "ground.tga"), grass) && ok;
  ok = WritePaletted(JoinName(dir, "ground1.tga"), cobbles) && ok;
  const std::string icons = JoinName(dir, "icons");
  std::error_code error;
  std::filesystem::create_directories(icons, error);
  ok = WritePng(JoinName(icons, "kelvor-64.png"), MakeIcon(64, grass, cobbles)) && ok;
  ok = WritePng(JoinName(icons, "kelvor-128.png"), MakeIcon(128, grass, cobbles)) && ok;
  return ok ? 0 : 1;
}
