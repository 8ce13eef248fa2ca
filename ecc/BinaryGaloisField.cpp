#include "ecc/BinaryGaloisField.h"

#include <cstring>

BinaryGaloisField::BinaryGaloisField(int degree) {
  if (degree < 0 || degree > kMaxDegree) degree = 0;
  m_poly = kPrimitivePolynomials[degree];
  m_primitive = 2;
  m_elements = int32_t{1} << degree;
  const int n = m_elements < kTableSize ? m_elements : kTableSize;
  for (int i = 0; i < kTableSize; ++i) {
    m_element[i] = static_cast<uint16_t>(i);
    m_power[i] = 0;
    m_exponent[i] = 0;
  }
  m_exponent[0] = 1;
  uint32_t v = 1;
  for (int i = 0; i < n; ++i) {
    m_power[i] = static_cast<uint16_t>(v);
    // alpha^(elements-1) = alpha^0, so entry 1 ends as elements - 1.
    if (v < static_cast<uint32_t>(kTableSize) && v != 0) m_exponent[v] = static_cast<uint16_t>(i);
    v = Multiply(v, static_cast<uint32_t>(m_primitive));
  }
}

BinaryGaloisField::BinaryGaloisField(const BinaryGaloisField& other) {
  Copy(other);
}

BinaryGaloisField& BinaryGaloisField::operator=(const BinaryGaloisField& other) {
  if (this != &other) Copy(other);
  return *this;
}

void BinaryGaloisField::Copy(const BinaryGaloisField& other) {
  m_poly = other.m_poly;
  m_primitive = other.m_primitive;
  m_elements = other.m_elements;
  std::memcpy(m_element, other.m_element, sizeof(m_element));
  std::memcpy(m_power, other.m_power, sizeof(m_power));
  std::memcpy(m_exponent, other.m_exponent, sizeof(m_exponent));
}

uint32_t BinaryGaloisField::Order(uint32_t v) {
  return v > 1 ? 31u - static_cast<uint32_t>(__builtin_clz(v)) : 0u;
}

uint32_t BinaryGaloisField::Multiply(uint32_t a, uint32_t b) const {
  // 16 x 32 bits: the product is formed in 64 bits so that nothing is lost
  // before the reduction.
  uint64_t p = 0;
  for (uint32_t i = 0, x = a & 0xFFFFu; x; ++i, x >>= 1)
    if (x & 1u) p ^= uint64_t{b} << i;
  const uint32_t deg = Order(static_cast<uint32_t>(m_poly));
  if (m_poly <= 1) return static_cast<uint32_t>(p);
  for (int bit = 63; bit >= static_cast<int>(deg); --bit)
    if ((p >> bit) & 1u) p ^= uint64_t(static_cast<uint32_t>(m_poly)) << (bit - static_cast<int>(deg));
  return static_cast<uint32_t>(p);
}

uint32_t BinaryGaloisField::AlphaFromIndex(int i) const {
  const int q = m_elements - 1;
  if (q <= 0) return m_power[0];
  int k = i % q;
  if (k < 0) k += q;
  if (k >= kTableSize) k %= kTableSize;  // degrees beyond the tables
  return m_power[k];
}
