#include "tools/archive_io/crc_fold.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#if defined(__clang__)
// The C library's header spells its results _Bool, which clang takes only
// in C.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define ARCHIVE_IO_FOLD 1
#endif

namespace archive_io {
namespace {

// x^n modulo the degree-32 polynomial `poly`, unreflected.
uint64_t x_power_mod(unsigned n, uint64_t poly) {
  uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= poly;
  }
  return r;
}

// The quotient of x^64 by `poly`, unreflected (33 bits).
uint64_t x64_divided(uint64_t poly) {
  // The remainder runs over 65 bits: x^64 itself does not fit 64, so its
  // top term is taken out at once.
  uint64_t quotient = uint64_t{1} << 32;
  uint64_t r = (poly & 0xFFFFFFFFu) << 32;  // x^64 - x^32 * poly, below x^64
  for (int i = 63; i >= 32; --i) {
    if (r & (uint64_t{1} << i)) {
      quotient |= uint64_t{1} << (i - 32);
      r ^= poly << (i - 32);
    }
  }
  return quotient;
}

uint64_t reflect(uint64_t v, int bits) {
  uint64_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

uint64_t folded(unsigned n, uint64_t poly) { return reflect(x_power_mod(n, poly), 32) << 1; }

}  // namespace

FoldConstants fold_constants(uint64_t poly) {
  FoldConstants k;
  k.by544 = folded(512 + 32, poly);
  k.by480 = folded(512 - 32, poly);
  k.by160 = folded(128 + 32, poly);
  k.by96 = folded(128 - 32, poly);
  k.by64 = folded(64, poly);
  k.poly = reflect(poly, 33);
  k.mu = reflect(x64_divided(poly), 33);
  return k;
}

#ifdef ARCHIVE_IO_FOLD
namespace {

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i value, __m128i constants,
                                                              __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i pair(uint64_t high, uint64_t low) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

}  // namespace

// Asked of the C library, which learned the processor's features once as
// the program started: __builtin_cpu_supports would link the compiler
// runtime's own probe, run at every start of every program (the interpreter
// included), where each CPUID it makes traps to the hypervisor.
bool can_fold() {
  static const bool can = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
  return can;
}

__attribute__((target("pclmul,sse4.1"))) uint32_t fold_crc(uint32_t reg, const uint8_t* p,
                                                            size_t n, const FoldConstants& k) {
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i by512 = pair(k.by480, k.by544);
  for (; n >= 64; n -= 64, p += 64) {
    x1 = fold(x1, by512, load(p));
    x2 = fold(x2, by512, load(p + 16));
    x3 = fold(x3, by512, load(p + 32));
    x4 = fold(x4, by512, load(p + 48));
  }
  const __m128i by128 = pair(k.by96, k.by160);
  x1 = fold(x1, by128, x2);
  x1 = fold(x1, by128, x3);
  x1 = fold(x1, by128, x4);
  for (; n >= 16; n -= 16, p += 16) x1 = fold(x1, by128, load(p));

  // 128 bits to 64, taking 32 zero bits in.
  __m128i t = _mm_clmulepi64_si128(x1, by128, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  // 64 bits to 32.
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), pair(0, k.by64), 0x00);
  x1 = _mm_xor_si128(x1, t);
  // Barrett reduction to the 32-bit register.
  const __m128i barrett = pair(k.mu, k.poly);
  t = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#else

bool can_fold() { return false; }

uint32_t fold_crc(uint32_t reg, const uint8_t*, size_t, const FoldConstants&) { return reg; }

#endif

}  // namespace archive_io
