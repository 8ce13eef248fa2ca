// BinaryGaloisField: arithmetic in GF(2^m) for the bad-block table's
// Reed-Solomon code (family RsM10Bbt), with tables of powers and exponents
// of the primitive element. Its tables hold up to 1024 elements (m <= 10).
#pragma once

#include <cstdint>

class BinaryGaloisField {
 public:
  static constexpr int kTableSize = 1024;
  static constexpr int kMaxDegree = 16;
  // Primitive polynomial by degree m (degrees 0 and 1 hold 0).
  static constexpr int32_t kPrimitivePolynomials[kMaxDegree + 1] = {
      0, 0, 7, 11, 19, 37, 67, 137, 285, 529, 1033, 2053, 4179, 8219, 17475, 32771, 69643};

  // GF(2^degree) with the primitive polynomial of that degree and primitive
  // element 2. Degrees above 10 do not fit the tables: the tables are
  // filled as far as they reach.
  explicit BinaryGaloisField(int degree = 10);
  BinaryGaloisField(const BinaryGaloisField& other);
  BinaryGaloisField& operator=(const BinaryGaloisField& other);

  // Index of the highest set bit of v; 0 for 0 and 1.
  static uint32_t Order(uint32_t v);
  // Carry-less product of the low 16 bits of a with b, reduced modulo the
  // field polynomial from the product's highest bit down to the
  // polynomial's degree.
  uint32_t Multiply(uint32_t a, uint32_t b) const;
  // alpha^i: power table entry i modulo (elements - 1); negative i counts
  // back from alpha^0.
  uint32_t AlphaFromIndex(int i) const;

  int32_t FieldPolynomial() const { return m_poly; }
  int32_t PrimitiveElement() const { return m_primitive; }
  int32_t Elements() const { return m_elements; }
  uint16_t Element(int i) const { return m_element[i]; }
  uint16_t Power(int i) const { return m_power[i]; }
  uint16_t Exponent(int v) const { return m_exponent[v]; }

 private:
  void Copy(const BinaryGaloisField& other);

  int32_t m_poly;
  int32_t m_primitive;
  int32_t m_elements;
  uint16_t m_element[kTableSize];   // entry i = i
  uint16_t m_power[kTableSize];     // entry i = alpha^i
  uint16_t m_exponent[kTableSize];  // entry v = i with alpha^i = v
};
