/*
 * Computes FarmHash's 32-bit and 64-bit non-cryptographic hashes of a byte buffer. The public
 * functions at the end only cast the pointer and forward to one of four variants, which pick a
 * routine by length; the 64-bit variants borrow each other's routines for some lengths. Short
 * inputs are read as words from both ends that may overlap, longer ones in blocks followed by a
 * fixed-size tail. Those reads rely on the length ranges of the dispatchers, so calling a helper
 * outside its range can read beyond the buffer. No state is kept between calls, and changing any
 * constant, rotation or order of steps changes the hash values.
 */
#include "base/FarmHash.h"

#include <bit>
#include <cstring>
#include <utility>

namespace base {

namespace {

// The published constants: primes between 2^63 and 2^64, and the 32-bit Murmur3 ones.
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

using Bytes = const unsigned char*;

// memcpy permits any alignment, and the swap gives big-endian machines the value a little-endian
// one reads, so hashes agree across platforms.
uint64_t Load64(Bytes p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

uint32_t Load32(Bytes p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

uint64_t Rotr64(uint64_t v, int shift) { return std::rotr(v, shift); }
uint32_t Rotr32(uint32_t v, int shift) { return std::rotr(v, shift); }

// Murmur3's 32-bit finaliser.
uint32_t Fmix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// Murmur3's step that folds a into h.
uint32_t Mur(uint32_t a, uint32_t h) {
  a *= c1;
  a = Rotr32(a, 17);
  a *= c2;
  h ^= a;
  h = Rotr32(h, 19);
  return h * 5 + 0xe6546b64;
}

// Folds the top 17 bits into the lowest 17, which multiplication alone cannot do, since it carries
// only upwards. The step is its own inverse, so it loses nothing.
uint64_t ShiftMix(uint64_t v) { return v ^ (v >> 47); }

// Every multiplier passed in here is odd, which keeps multiplication modulo 2^64 reversible.
// Callers that derive mul therefore add only even amounts to an odd constant.
uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul) {
  uint64_t a = (u ^ v) * mul;
  a ^= a >> 47;
  uint64_t b = (v ^ a) * mul;
  b ^= b >> 47;
  return b * mul;
}

// The 128-to-64-bit fold, u the low and v the high half.
uint64_t HashLen16(uint64_t u, uint64_t v) { return HashLen16(u, v, 0x9ddfea08eb382d69ULL); }

struct Pair {
  uint64_t first;
  uint64_t second;
};

// Stirs 32 bytes into two seeds with additions and rotations only. It is cheap but mixes lightly,
// so the block loops multiply between calls and the results go through HashLen16 at the end.
Pair WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b) {
  a += w;
  b = Rotr64(b + a + z, 21);
  uint64_t c = a;
  a += x;
  a += y;
  b += Rotr64(a, 44);
  return {a + z, b + c};
}

Pair WeakHashLen32WithSeeds(Bytes s, uint64_t a, uint64_t b) {
  return WeakHashLen32WithSeeds(Load64(s), Load64(s + 8), Load64(s + 16), Load64(s + 24), a, b);
}

// ---- The "na" variant ----

uint64_t NaHashLen0to16(Bytes s, size_t len) {
  // The two 8-byte reads overlap below 16 bytes: for length 10 they cover bytes 0..7 and 2..9. The
  // multiplier carries the length.
  if (len >= 8) {
    uint64_t mul = k2 + len * 2;
    uint64_t a = Load64(s) + k2;
    uint64_t b = Load64(s + len - 8);
    uint64_t c = Rotr64(b, 37) * mul + a;
    uint64_t d = (Rotr64(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
  }
  if (len >= 4) {
    uint64_t mul = k2 + len * 2;
    uint64_t a = Load32(s);
    // Lengths 4..7 fit in the three bits freed by the shift, so the length and the first word do
    // not disturb each other.
    return HashLen16(len + (a << 3), Load32(s + len - 4), mul);
  }
  if (len > 0) {
    // The three picks cover every byte: indices 0, 0, 0 for length 1, then 0, 1, 1 for length 2
    // and 0, 1, 2 for length 3.
    uint8_t a = s[0];
    uint8_t b = s[len >> 1];
    uint8_t c = s[len - 1];
    uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  // Empty input gives this constant without touching the pointer.
  return k2;
}

// Reads the first 16 and the last 16 bytes, which together cover any length up to 32.
uint64_t NaHashLen17to32(Bytes s, size_t len) {
  uint64_t mul = k2 + len * 2;
  uint64_t a = Load64(s) * k1;
  uint64_t b = Load64(s + 8);
  uint64_t c = Load64(s + len - 8) * mul;
  uint64_t d = Load64(s + len - 16) * k2;
  return HashLen16(Rotr64(a + b, 43) + Rotr64(c, 30) + d, a + Rotr64(b + k2, 18) + c, mul);
}

// Reads the first 32 and the last 32 bytes. The first half of the work resembles NaHashLen17to32,
// and its results y and z then feed a second round over the inner words.
uint64_t NaHashLen33to64(Bytes s, size_t len) {
  uint64_t mul = k2 + len * 2;
  uint64_t a = Load64(s) * k2;
  uint64_t b = Load64(s + 8);
  uint64_t c = Load64(s + len - 8) * mul;
  uint64_t d = Load64(s + len - 16) * k2;
  uint64_t y = Rotr64(a + b, 43) + Rotr64(c, 30) + d;
  uint64_t z = HashLen16(y, a + Rotr64(b + k2, 18) + c, mul);
  uint64_t e = Load64(s + 16) * mul;
  uint64_t f = Load64(s + 24);
  uint64_t g = (y + Load64(s + len - 32)) * mul;
  uint64_t h = (z + Load64(s + len - 24)) * mul;
  return HashLen16(Rotr64(e + f, 43) + Rotr64(g, 30) + h, e + Rotr64(f + a, 18) + g, mul);
}

uint64_t NaHash64(Bytes s, size_t len) {
  if (len <= 16) return NaHashLen0to16(s, len);
  if (len <= 32) return NaHashLen17to32(s, len);
  if (len <= 64) return NaHashLen33to64(s, len);

  // 64-byte blocks; the last block is the input's last 64 bytes, which may overlap the
  // block before it.
  constexpr uint64_t seed = 81;
  uint64_t x = seed;
  uint64_t y = seed * k1 + 113;
  uint64_t z = ShiftMix(y * k2 + 113) * k2;
  Pair v{0, 0};
  Pair w{0, 0};
  x = x * k2 + Load64(s);

  // Subtracting 1 keeps a whole final block out of the loop: length 128 loops once and leaves
  // bytes 64..127 to the tail, while length 130 loops twice and the tail starts at byte 66.
  // Lengths above 64 give at least one round, as the do loop requires.
  Bytes end = s + ((len - 1) / 64) * 64;
  Bytes last64 = s + len - 64;
  do {
    x = Rotr64(x + y + v.first + Load64(s + 8), 37) * k1;
    y = Rotr64(y + v.second + Load64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Load64(s + 40);
    z = Rotr64(z + w.first, 33) * k1;
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Load64(s + 16));
    std::swap(z, x);
    s += 64;
  } while (s != end);
  // The tail's multiplier depends on the state; the shift makes the addend even, so the multiplier
  // stays odd.
  uint64_t mul = k1 + ((z & 0xff) << 1);
  s = last64;
  // Mixes in how many bytes past the first lie in the final block: 0 for length 65, 1 for 130, 63
  // for 128. The tail's bytes alone do not tell how far it overlaps the loop's last block.
  w.first += ((len - 1) & 63);
  v.first += w.first;
  w.first += v.first;
  x = Rotr64(x + y + v.first + Load64(s + 8), 37) * mul;
  y = Rotr64(y + v.second + Load64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first * 9 + Load64(s + 40);
  z = Rotr64(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Load64(s + 16));
  std::swap(z, x);
  return HashLen16(HashLen16(v.first, w.first, mul) + ShiftMix(y) * k0 + z, HashLen16(v.second, w.second, mul) + x,
                   mul);
}

// The seeds enter only in this last fold, after the whole input has been hashed without them.
uint64_t NaHash64WithSeeds(Bytes s, size_t len, uint64_t seed0, uint64_t seed1) {
  return HashLen16(NaHash64(s, len) - seed0, seed1);
}

// ---- The "uo" variant ----

uint64_t UoH(uint64_t x, uint64_t y, uint64_t mul, int r) {
  // Follows HashLen16 up to the second multiplication, then rotates by r where HashLen16 shifts
  // and xors.
  uint64_t a = (x ^ y) * mul;
  a ^= a >> 47;
  uint64_t b = (y ^ a) * mul;
  return Rotr64(b, r) * mul;
}

// Unlike the na variant, inputs above 64 bytes start from the seeds, so these influence every
// block. Shorter inputs get the na hash with the seeds folded in afterwards.
uint64_t UoHash64WithSeeds(Bytes s, size_t len, uint64_t seed0, uint64_t seed1) {
  if (len <= 64) return NaHash64WithSeeds(s, len, seed0, seed1);

  uint64_t x = seed0;
  uint64_t y = seed1 * k2 + 113;
  uint64_t z = ShiftMix(y * k2) * k2;
  Pair v{seed0, seed1};
  Pair w{0, 0};
  uint64_t u = x - z;
  x *= k2;
  // The mask keeps bits 1 and 7 of u, so the multiplier is k2 plus 0, 2, 128 or 130, odd in each
  // case.
  uint64_t mul = k2 + (u & 0x82);

  Bytes end = s + ((len - 1) / 64) * 64;
  Bytes last64 = s + len - 64;
  do {
    // The words are loaded once up front because each is added to the state at least twice, in the
    // two groups of additions below.
    uint64_t a0 = Load64(s);
    uint64_t a1 = Load64(s + 8);
    uint64_t a2 = Load64(s + 16);
    uint64_t a3 = Load64(s + 24);
    uint64_t a4 = Load64(s + 32);
    uint64_t a5 = Load64(s + 40);
    uint64_t a6 = Load64(s + 48);
    uint64_t a7 = Load64(s + 56);
    x += a0 + a1;
    y += a2;
    z += a3;
    v.first += a4;
    v.second += a5 + a1;
    w.first += a6;
    w.second += a7;

    x = Rotr64(x, 26);
    x *= 9;
    y = Rotr64(y, 29);
    z *= mul;
    v.first = Rotr64(v.first, 33);
    v.second = Rotr64(v.second, 30);
    w.first ^= x;
    w.first *= 9;
    z = Rotr64(z, 32);
    z += w.second;
    w.second += z;
    z *= 9;
    // This swap and the one with z at the end of the round move u through the state, so a value
    // parked in one round is mixed again later. Moving either swap changes which values the next
    // additions reach.
    std::swap(u, y);

    z += a0 + a6;
    v.first += a2;
    v.second += a3;
    w.first += a4;
    w.second += a5 + a6;
    x += a1;
    y += a7;

    y += v.first;
    v.first += x - y;
    v.second += w.first;
    w.first += v.second;
    w.second += x - y;
    x += w.second;
    w.second = Rotr64(w.second, 34);
    std::swap(u, z);
    s += 64;
  } while (s != end);
  // As in NaHash64, the tail is the last 64 bytes of the input, whether or not the loop has
  // already read some of them.
  s = last64;
  u *= 9;
  v.second = Rotr64(v.second, 28);
  v.first = Rotr64(v.first, 20);
  w.first += ((len - 1) & 63);
  u += y;
  y += u;
  x = Rotr64(y - x + v.first + Load64(s + 8), 37) * mul;
  y = Rotr64(y ^ v.second ^ Load64(s + 48), 42) * mul;
  x ^= w.second * 9;
  y += v.first + Load64(s + 40);
  z = Rotr64(z + w.first, 33) * mul;
  v = WeakHashLen32WithSeeds(s, v.second * mul, x + w.first);
  w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Load64(s + 16));
  return UoH(HashLen16(v.first + x, w.first ^ y, mul) + z - u, UoH(v.second + y, w.second + z, k2, 30) ^ x, k2, 31);
}

// Up to 64 bytes this is the plain na hash, with no seed folded in; the seeds 81 and 0 apply only
// to longer input.
uint64_t UoHash64(Bytes s, size_t len) { return len <= 64 ? NaHash64(s, len) : UoHash64WithSeeds(s, len, 81, 0); }

// ---- The "xo" variant ----

uint64_t XoH32(Bytes s, size_t len, uint64_t mul, uint64_t seed0 = 0, uint64_t seed1 = 0) {
  // Does the work of NaHashLen17to32 with optional seeds, but leaves out the closing
  // multiplication by mul, since the callers multiply after combining several results.
  uint64_t a = Load64(s) * k1;
  uint64_t b = Load64(s + 8);
  uint64_t c = Load64(s + len - 8) * mul;
  uint64_t d = Load64(s + len - 16) * k2;
  uint64_t u = Rotr64(a + b, 43) + Rotr64(c, 30) + d + seed0;
  uint64_t v = a + Rotr64(b + k2, 18) + c + seed1;
  a = ShiftMix((u ^ v) * mul);
  b = ShiftMix((v ^ a) * mul);
  return b;
}

// Hashes the first and the last 32 bytes, which overlap by 31 bytes at length 33. Only the second
// multiplier contains the length.
uint64_t XoHashLen33to64(Bytes s, size_t len) {
  uint64_t mul0 = k2 - 30;
  uint64_t mul1 = k2 - 30 + 2 * len;
  uint64_t h0 = XoH32(s, 32, mul0);
  uint64_t h1 = XoH32(s + len - 32, 32, mul1);
  return ((h1 * mul1) + h0) * mul1;
}

// Hashes bytes 0..31, bytes 32..63 and the last 32, which may overlap the second part. The first
// two results seed the third, so it depends on the whole input.
uint64_t XoHashLen65to96(Bytes s, size_t len) {
  uint64_t mul0 = k2 - 114;
  uint64_t mul1 = k2 - 114 + 2 * len;
  uint64_t h0 = XoH32(s, 32, mul0);
  uint64_t h1 = XoH32(s + 32, 32, mul1);
  uint64_t h2 = XoH32(s + len - 32, 32, mul1, h0, h1);
  return (h2 * 9 + (h0 >> 17) + (h1 >> 21)) * mul1;
}

// The boundaries are part of the result: lengths 97 to 256 go back to the na variant, and only
// longer input uses uo.
uint64_t XoHash64(Bytes s, size_t len) {
  if (len <= 16) return NaHashLen0to16(s, len);
  if (len <= 32) return NaHashLen17to32(s, len);
  if (len <= 64) return XoHashLen33to64(s, len);
  if (len <= 96) return XoHashLen65to96(s, len);
  if (len <= 256) return NaHash64(s, len);
  return UoHash64(s, len);
}

// ---- The "mk" variant ----

uint32_t MkHash32Len13to24(Bytes s, size_t len, uint32_t seed = 0) {
  // Six 4-byte reads, at the start, around the middle and at the end, cover the input: at length
  // 24 each byte is read once, at length 13 the reads overlap.
  uint32_t a = Load32(s - 4 + (len >> 1));
  uint32_t b = Load32(s + 4);
  uint32_t c = Load32(s + len - 8);
  uint32_t d = Load32(s + (len >> 1));
  uint32_t e = Load32(s);
  uint32_t f = Load32(s + len - 4);
  uint32_t h = d * c1 + static_cast<uint32_t>(len) + seed;
  a = Rotr32(a, 12) + f;
  h = Mur(c, h) + a;
  a = Rotr32(a, 3) + c;
  h = Mur(e, h) + a;
  a = Rotr32(a + f, 12) + d;
  h = Mur(b ^ seed, h) + a;
  return Fmix(h);
}

uint32_t MkHash32Len0to4(Bytes s, size_t len, uint32_t seed = 0) {
  uint32_t b = seed;
  uint32_t c = 9;
  for (size_t i = 0; i < len; i++) {
    // The reference reads the bytes as signed chars: bytes above 0x7F count as negative.
    int32_t v = static_cast<int8_t>(s[i]);
    // A byte 0xFF is -1 here and becomes 0xFFFFFFFF, so adding it lowers b by 1 modulo 2^32.
    b = b * c1 + static_cast<uint32_t>(v);
    c ^= b;
  }
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t MkHash32Len5to12(Bytes s, size_t len, uint32_t seed = 0) {
  uint32_t a = static_cast<uint32_t>(len), b = static_cast<uint32_t>(len) * 5, c = 9, d = b + seed;
  a += Load32(s);
  b += Load32(s + len - 4);
  // The middle read starts at 0 for lengths 5 to 7 and at 4 for 8 to 12, so the three reads leave
  // no gap; at length 12 they sit at 0, 4 and 8.
  c += Load32(s + ((len >> 1) & 4));
  return Fmix(seed ^ Mur(c, Mur(b, Mur(a, d))));
}

uint32_t MkHash32(Bytes s, size_t len) {
  if (len <= 4) return MkHash32Len0to4(s, len);
  if (len <= 12) return MkHash32Len5to12(s, len);
  if (len <= 24) return MkHash32Len13to24(s, len);

  // The last 20 bytes go into h, g and f before the loop, with Mur's steps written out. The loop
  // can then stop short of the end without a separate tail.
  uint32_t h = static_cast<uint32_t>(len), g = c1 * static_cast<uint32_t>(len), f = g;
  uint32_t a0 = Rotr32(Load32(s + len - 4) * c1, 17) * c2;
  uint32_t a1 = Rotr32(Load32(s + len - 8) * c1, 17) * c2;
  uint32_t a2 = Rotr32(Load32(s + len - 16) * c1, 17) * c2;
  uint32_t a3 = Rotr32(Load32(s + len - 12) * c1, 17) * c2;
  uint32_t a4 = Rotr32(Load32(s + len - 20) * c1, 17) * c2;
  h ^= a0;
  h = Rotr32(h, 19);
  h = h * 5 + 0xe6546b64;
  h ^= a2;
  h = Rotr32(h, 19);
  h = h * 5 + 0xe6546b64;
  g ^= a1;
  g = Rotr32(g, 19);
  g = g * 5 + 0xe6546b64;
  g ^= a3;
  g = Rotr32(g, 19);
  g = g * 5 + 0xe6546b64;
  f += a4;
  f = Rotr32(f, 19) + 113;
  // The loop leaves the final 1 to 20 bytes, which are already mixed in: length 40 runs one round
  // and length 41 runs two.
  for (size_t blocks = (len - 1) / 20; blocks != 0; --blocks) {
    uint32_t a = Load32(s);
    uint32_t b = Load32(s + 4);
    uint32_t c = Load32(s + 8);
    uint32_t d = Load32(s + 12);
    uint32_t e = Load32(s + 16);
    h += a;
    g += b;
    f += c;
    h = Mur(d, h) + e;
    g = Mur(c, g) + a;
    f = Mur(b + e * c1, f) + d;
    f += g;
    g += f;
    s += 20;
  }
  g = Rotr32(g, 11) * c1;
  g = Rotr32(g, 17) * c1;
  f = Rotr32(f, 11) * c1;
  f = Rotr32(f, 17) * c1;
  h = Rotr32(h + g, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotr32(h, 17) * c1;
  h = Rotr32(h + f, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotr32(h, 17) * c1;
  return h;
}

// Seed 0 equals the unseeded hash up to 24 bytes. Beyond that, the first 24 bytes are hashed with
// the seed and the length, and the rest is hashed on its own and folded in, so seed 0 takes a
// different path.
uint32_t MkHash32WithSeed(Bytes s, size_t len, uint32_t seed) {
  if (len <= 4) return MkHash32Len0to4(s, len, seed);
  if (len <= 12) return MkHash32Len5to12(s, len, seed);
  if (len <= 24) return MkHash32Len13to24(s, len, seed * c1);
  uint32_t h = MkHash32Len13to24(s, 24, seed ^ static_cast<uint32_t>(len));
  return Mur(MkHash32(s + 24, len - 24) + seed, h);
}

Bytes AsBytes(const void* p) { return static_cast<Bytes>(p); }

}  // namespace

// Gives the same values as FarmHashMkHash32. With length 0 no byte is read, so a null pointer is
// allowed.
uint32_t FarmHash32(const void* bytes, size_t length) { return MkHash32(AsBytes(bytes), length); }

uint32_t FarmHash32WithSeed(const void* bytes, size_t length, uint32_t seed) {
  return MkHash32WithSeed(AsBytes(bytes), length, seed);
}

uint64_t FarmHash64(const void* bytes, size_t length) { return XoHash64(AsBytes(bytes), length); }

// Builds on the na variant rather than the xo one behind FarmHash64, and even seed 0 passes
// through the extra fold, so seeded and unseeded values must not be mixed in one table.
uint64_t FarmHash64WithSeed(const void* bytes, size_t length, uint64_t seed) {
  return NaHash64WithSeeds(AsBytes(bytes), length, k2, seed);
}

uint64_t FarmHashNaHash64(const void* bytes, size_t length) { return NaHash64(AsBytes(bytes), length); }

uint64_t FarmHashUoHash64WithSeeds(const void* bytes, size_t length, uint64_t seed0, uint64_t seed1) {
  return UoHash64WithSeeds(AsBytes(bytes), length, seed0, seed1);
}

uint64_t FarmHashXoHash64(const void* bytes, size_t length) { return XoHash64(AsBytes(bytes), length); }

uint32_t FarmHashMkHash32(const void* bytes, size_t length) { return MkHash32(AsBytes(bytes), length); }

uint32_t FarmHashMkHash32WithSeed(const void* bytes, size_t length, uint32_t seed) {
  return MkHash32WithSeed(AsBytes(bytes), length, seed);
}

}  // namespace base
