// BCH: the engine of the boot-ROM BCH code (family BchM15): GF(2^15) with
// x^15 + x + 1, t = 16, a generator of degree 240 whose roots are the
// cyclotomic cosets of alpha^1, alpha^3, .., alpha^31.
//
// Field elements are handled in exponent form: exponent i stands for
// alpha^i, and kZero (32767) for the zero element. The product of two
// exponents is their sum modulo 32767 (kZero when either is kZero); the sum
// of two elements is the exponent of the XOR of their values.
#pragma once

#include <array>
#include <cstdint>

class BCH {
 public:
  static constexpr int kFieldBits = 15;
  static constexpr int kElements = 1 << kFieldBits;  // 32768
  static constexpr int kZero = kElements - 1;        // exponent of the zero element
  static constexpr int kParityBits = 240;
  static constexpr int kCodeDegree = 16879;  // highest power of a 2080-byte codeword

  // Entry i: alpha^i as a 15-bit number for i = 0 .. 32766; 0 at 32767.
  static const std::array<int, kElements> exp2IntConversionTable;
  // The exponents of the 240 roots of g(x), ascending.
  static const std::array<int, kParityBits> root;

  // Builds the exponent table and the generator; prints "BCH constructor
  // error!\n" on the debug port for each coefficient of g that is not
  // binary (and leaves it as it is).
  BCH();

  // codeword: coefficients x^0 first, degree kCodeDegree. Clears the 240
  // parity places (x^0 .. x^239), then writes the remainder of the codeword
  // by g into remainder (240 ints, x^0 first).
  void encode(int* codeword, int* remainder) const;

  // Remainder of message (degree messageDegree) by divisor (degree
  // divisorDegree, leading coefficient 1) over GF(2); coefficients as 0/1
  // ints, x^0 first; divisorDegree ints into remainder.
  static void findRemainderGF2(const int* message, int messageDegree, const int* divisor, int divisorDegree,
                               int* remainder);

  // Product of two polynomials in exponent form, x^0 first; out receives
  // degA + degB + 1 coefficients.
  void polyMult(const int* a, int degA, const int* b, int degB, int* out) const;

  static int multiply(int a, int b) { return (a == kZero || b == kZero) ? kZero : (a + b) % kZero; }
  int add(int a, int b) const {
    const int va = a == kZero ? 0 : exp2IntConversionTable[a];
    const int vb = b == kZero ? 0 : exp2IntConversionTable[b];
    return m_int2exp[va ^ vb];
  }

  // The generator's coefficients, x^0 first, each 0 or 1.
  const int* generator() const { return m_generator; }

 private:
  int m_int2exp[kElements];          // element value -> exponent (0 -> kZero)
  int m_generator[kParityBits + 1];  // x^0 first
};
