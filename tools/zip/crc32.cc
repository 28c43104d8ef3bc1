#include "tools/zip/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#include <sys/platform/x86.h>
#define ZIPCORE_FOLDED_CRC 1
#endif

namespace zipcore {

uint32_t crc32_by_zlib(uint32_t crc, const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32_z(crc, data, n));
}

#ifdef ZIPCORE_FOLDED_CRC
namespace {

// Folding the message 128 bits at a time with carry-less products keeps
// its CRC register in a 128-bit value: each step multiplies the value by
// x^(128+64) and x^128 modulo the polynomial (two 32-bit constants per
// distance, bit-reflected as the CRC is) and adds the next 16 bytes. Four
// values run side by side over 64 bytes at a time, then are folded into
// one; the last 128 bits are reduced to 64, then 32, and to the CRC by
// Barrett reduction.
constexpr uint64_t kFold512Low = 0x154442bd4;   // x^(512+32) mod P, reflected
constexpr uint64_t kFold512High = 0x1c6e41596;  // x^(512-32) mod P, reflected
constexpr uint64_t kFold128Low = 0x1751997d0;   // x^(128+32) mod P, reflected
constexpr uint64_t kFold128High = 0x0ccaa009e;  // x^(128-32) mod P, reflected
constexpr uint64_t kFold64 = 0x163cd6124;       // x^64 mod P, reflected
constexpr uint64_t kPoly = 0x1db710641;         // P, reflected
constexpr uint64_t kBarrett = 0x1f7011641;      // x^64 / P, reflected

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i value, __m128i constants,
                                                              __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The CRC register (not inverted) after `n` bytes, n a multiple of 16 and
// at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t fold_register(uint32_t reg, const uint8_t* p,
                                                                 size_t n) {
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High),
                                       static_cast<long long>(kFold512Low));
  for (; n >= 64; n -= 64, p += 64) {
    x1 = fold(x1, by512, load(p));
    x2 = fold(x2, by512, load(p + 16));
    x3 = fold(x3, by512, load(p + 32));
    x4 = fold(x4, by512, load(p + 48));
  }
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High),
                                       static_cast<long long>(kFold128Low));
  x1 = fold(x1, by128, x2);
  x1 = fold(x1, by128, x3);
  x1 = fold(x1, by128, x4);
  for (; n >= 16; n -= 16, p += 16) x1 = fold(x1, by128, load(p));

  // 128 bits to 64, taking 32 zero bits in.
  __m128i t = _mm_clmulepi64_si128(x1, by128, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 bits to 32.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), by64, 0x00);
  x1 = _mm_xor_si128(x1, t);
  // Barrett reduction to the 32-bit register.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPoly));
  t = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Asked of the C library, which learned the processor's features once as
// the program started: __builtin_cpu_supports would link the compiler
// runtime's own probe, run at every start of every program (the interpreter
// included), where each CPUID it makes traps to the hypervisor.
bool has_clmul() {
  static const bool has = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
  return has;
}

}  // namespace

bool crc32_is_folded() { return has_clmul(); }

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t n) {
  if (n < 64 || !has_clmul()) return crc32_by_zlib(crc, data, n);
  const size_t body = n & ~size_t{15};
  const uint32_t reg = fold_register(~crc, data, body);
  return crc32_by_zlib(~reg, data + body, n - body);
}

#else

bool crc32_is_folded() { return false; }

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t n) { return crc32_by_zlib(crc, data, n); }

#endif

}  // namespace zipcore
