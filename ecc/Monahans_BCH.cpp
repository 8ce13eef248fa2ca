#include "ecc/Monahans_BCH.h"

#include <cstring>

#include "platform/DebugPort.h"

namespace {

constexpr uint32_t kPrim = 0x8003;  // x^15 + x + 1

constexpr std::array<int, BCH::kElements> MakeExpTable() {
  std::array<int, BCH::kElements> t{};
  uint32_t v = 1;
  for (int i = 0; i < BCH::kZero; ++i) {
    t[i] = static_cast<int>(v);
    v <<= 1;
    if (v >> BCH::kFieldBits) v ^= kPrim;
  }
  t[BCH::kZero] = 0;
  return t;
}

constexpr std::array<int, BCH::kParityBits> MakeRoots() {
  std::array<bool, BCH::kZero> inSet{};
  for (int c = 1; c < 32; c += 2) {
    int e = c;
    do {
      inSet[e] = true;
      e = (e * 2) % BCH::kZero;
    } while (e != c);
  }
  std::array<int, BCH::kParityBits> r{};
  int n = 0;
  for (int e = 0; e < BCH::kZero && n < BCH::kParityBits; ++e)
    if (inSet[e]) r[n++] = e;
  return r;
}

}  // namespace

const std::array<int, BCH::kElements> BCH::exp2IntConversionTable = MakeExpTable();
const std::array<int, BCH::kParityBits> BCH::root = MakeRoots();

BCH::BCH() {
  for (int i = 0; i < kZero; ++i) m_int2exp[exp2IntConversionTable[i]] = i;
  m_int2exp[0] = kZero;

  // g(x) = product of (x - alpha^e) over the roots, in exponent form.
  int poly[kParityBits + 1];
  int next[kParityBits + 1];
  poly[0] = 0;  // the polynomial 1
  int degree = 0;
  for (int e : root) {
    const int factor[2] = {e, 0};  // alpha^e + x
    polyMult(poly, degree, factor, 1, next);
    ++degree;
    std::memcpy(poly, next, sizeof(int) * static_cast<size_t>(degree + 1));
  }
  // A product of minimal polynomials has binary coefficients; anything else
  // means the tables are wrong, and each such coefficient is reported.
  for (int k = 0; k <= kParityBits; ++k) {
    if (poly[k] == 0) {
      m_generator[k] = 1;
    } else if (poly[k] == kZero) {
      m_generator[k] = 0;
    } else {
      m_generator[k] = poly[k];
      plat::DebugPrintf("BCH constructor error!\n");
    }
  }
}

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const {
  for (int k = 0; k <= degA + degB; ++k) out[k] = kZero;
  for (int i = 0; i <= degA; ++i) {
    if (a[i] == kZero) continue;
    for (int j = 0; j <= degB; ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
  }
}

void BCH::findRemainderGF2(const int* message, int messageDegree, const int* divisor, int divisorDegree,
                           int* remainder) {
  // Long division from the highest coefficient down, the running remainder
  // kept as a shift register.
  for (int k = 0; k < divisorDegree; ++k) remainder[k] = 0;
  for (int i = messageDegree; i >= 0; --i) {
    const int feedback = divisorDegree > 0 ? remainder[divisorDegree - 1] : 0;
    for (int k = divisorDegree - 1; k > 0; --k) remainder[k] = remainder[k - 1];
    if (divisorDegree > 0) remainder[0] = message[i] & 1;
    if (feedback)
      for (int k = 0; k < divisorDegree; ++k) remainder[k] ^= divisor[k];
  }
}

void BCH::encode(int* codeword, int* remainder) const {
  for (int k = 0; k < kParityBits; ++k) codeword[k] = 0;
  findRemainderGF2(codeword, kCodeDegree, m_generator, kParityBits, remainder);
}
