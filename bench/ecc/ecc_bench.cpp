// Throughput of every codec and, where a library implements the same code,
// of that library on the same data: zlib and ISA-L for the CRC-32 forms,
// libfec for the Reed-Solomon encoders (same symbol size, field polynomial
// and generator roots). Before timing, the program checks that each pair
// agrees; at the end it prints the throughput ratio ours / reference for
// every codec that has one: the CRC-16s and the other CRC-32 against ISA-L's
// CRC of the same width and direction, each CRC's carry-less path against
// its own tables, and the BCH encoders against the 1.5 GB/s they aim at.
#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <zlib.h>

extern "C" {
#include <fec.h>
}

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ecc/BchM13.h"
#include "ecc/BchM13Alt.h"
#include "ecc/BchM14.h"
#include "ecc/BchM15.h"
#include "ecc/ChecksumI4.h"
#include "ecc/Crc16Btss.h"
#include "ecc/Crc16Ccitt.h"
#include "ecc/Crc32Effs.h"
#include "ecc/Crc32Msb.h"
#include "ecc/Crc32Table.h"
#include "ecc/CrcFold.h"
#include "ecc/CrcSlicing.h"
#include "ecc/Hamming256.h"
#include "ecc/Hamming512.h"
#include "ecc/HammingOddHalf.h"
#include "ecc/PxaParity6.h"
#include "ecc/RsM10Bbt.h"
#include "ecc/RsM10SysBlock.h"
#include "ecc/RsM9.h"
#include "ecc/WordSum.h"

namespace {

// Buf multiplies this by the buffer index as its largest stride, and Data allocates kPool times
// this. A benchmark with a longer stride or input would read past the end of the pool for the last
// buffers.
constexpr size_t kCrcBytes = 4096;  // CRCs run over a 4 KB page
constexpr size_t kPool = 64;        // distinct buffers cycled through, so no result is constant

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  // Each draw gives 32 bits and only the low 8 are kept. The fixed seed makes every run of the
  // program measure the same bytes.
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

const std::vector<uint8_t>& Data() {
  // Built once, on the first call, which comes from CheckAgreement, so filling the 64 * 4096 =
  // 262,144 bytes is never part of a timed loop.
  static const std::vector<uint8_t> d = RandomBytes(kPool * kCrcBytes, 12345);
  return d;
}
const uint8_t* Buf(size_t i, size_t stride) {
  // The index wraps at kPool, so a loop counter can be passed as it is. The stride also sets the
  // memory touched: 4096 sweeps 256 KB, 512 only the first 32 KB.
  return Data().data() + (i % kPool) * stride;
}

// --- Reed-Solomon codes and their libfec twins ------------------------------

struct RsCode {
  // Serves as the mismatch label and as the prefix of the two _divide_ benchmark names, which
  // kPairs spells out again; renaming one means renaming both.
  const char* name;
  // Symbol width in bits, field polynomial with its top term (0x211 is x^9 + x^4 + 1), exponent of
  // the first generator root, number of roots and so of parity symbols, and message length in
  // symbols.
  int m, prim, fcr, roots, symbols;
  // Arguments are the message symbols, their count, and the output, which receives one parity
  // symbol per root.
  void (*divide)(const uint16_t*, int, uint16_t*);
};
const RsCode kRs[] = {
    {"RsM9", 9, 0x211, 1, 8, RsM9::kSymbols, RsM9::Divide},
    {"RsM10Bbt", 10, 0x409, 1, 8, 512, RsM10Bbt::Divide},
    {"RsM10SysBlock", 10, 0x409, 0, 6, 520, RsM10SysBlock::Divide},
};

void* FecCodec(const RsCode& c) {
  const int n = (1 << c.m) - 1;
  // libfec's codes are 2^m - 1 symbols long, so the shorter ones here are padded: RsM10Bbt gives
  // 1023 - 8 - 512 = 503. Our prim goes in as libfec's field polynomial; libfec's own argument of
  // that name is the constant 1. The caller releases the codec with free_rs_int.
  return init_rs_int(c.m, c.prim, c.fcr, 1, c.roots, n - c.roots - c.symbols);
}

struct RsData {
  // The same symbols in two widths, since libfec's int codec reads unsigned int. Both are prepared
  // up front so that no conversion is timed.
  std::vector<std::vector<uint16_t>> ours;
  std::vector<std::vector<unsigned int>> fec;
};
RsData MakeRsData(const RsCode& c) {
  RsData d;
  // Seeded anew on each call, so the ours and libfec benchmarks, which each build their own data,
  // still encode identical messages.
  std::mt19937 rng(777);
  for (size_t i = 0; i < kPool; ++i) {
    std::vector<uint16_t> s(static_cast<size_t>(c.symbols));
    // The mask keeps symbols inside the field, 0x1FF for m = 9 and 0x3FF for m = 10; libfec uses
    // symbol values as table indexes, so a larger one would index outside them.
    for (auto& v : s) v = static_cast<uint16_t>(rng() & ((1u << c.m) - 1u));
    // This copy has to come before the move below, which empties s.
    d.fec.emplace_back(s.begin(), s.end());
    d.ours.push_back(std::move(s));
  }
  return d;
}

// --- agreement checks ---------------------------------------------------------

bool Check(bool ok, const char* what) {
  // Reports and carries on. Callers combine results with &=, which does not short-circuit, so a
  // single run lists every mismatch.
  if (!ok) std::fprintf(stderr, "MISMATCH: %s\n", what);
  return ok;
}

bool CheckAgreement() {
  bool ok = true;
  for (size_t i = 0; i < kPool; ++i) {
    // Buffer 0 gives 4096, buffer 1 gives 4035, buffer 4 gives 4096 - 244 % 200 = 4052. The length
    // never drops below 3897, so the len - 4 further down cannot wrap.
    const size_t len = kCrcBytes - (i * 61) % 200;  // unaligned lengths too
    const uint8_t* p = Buf(i, kCrcBytes);
    const uint32_t ours = Crc32Table::crc32(0xFFFFFFFFu, p, static_cast<uint32_t>(len));
    // zlib inverts the register at the end and our function does not, hence the complement. The
    // cast must come first: where uLong has 64 bits, complementing it directly would set the upper
    // half and the comparison would always fail.
    ok &= Check(ours == ~static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(len))),
                "Crc32Table vs zlib crc32");
    ok &= Check(ours == ~crc32_gzip_refl(0, p, len), "Crc32Table vs ISA-L crc32_gzip_refl");
    // The _base functions are ISA-L's portable C versions, while the plain names choose an
    // implementation for the CPU. The base prototype takes a non-const pointer, hence the cast.
    ok &= Check(ours == ~crc32_gzip_refl_base(0, const_cast<uint8_t*>(p), len),
                "Crc32Table vs ISA-L crc32_gzip_refl_base");
    // The augmented CRC of a buffer whose last four bytes are zero is the
    // plain CRC-32/BZIP2 of the rest.
    std::vector<uint8_t> z(p, p + len);
    for (size_t k = len - 4; k < len; ++k) z[k] = 0;
    // Our side gets the whole length, zero tail included, and the reference stops four bytes
    // earlier. For len = 4096 that is 4096 against 4092 bytes.
    const uint32_t msb = Crc32Msb::calc_crc(z.data(), static_cast<uint32_t>(len));
    ok &= Check(msb == crc32_ieee(0, z.data(), len - 4), "Crc32Msb vs ISA-L crc32_ieee");
    ok &= Check(msb == crc32_ieee_base(0, z.data(), len - 4), "Crc32Msb vs ISA-L crc32_ieee_base");
  }
  for (const RsCode& c : kRs) {
    void* rs = FecCodec(c);
    // A codec that libfec refuses to create counts as a failure, so main stops before any timing
    // and RsDivide can use its codec without testing for null.
    ok &= Check(rs != nullptr, c.name);
    if (!rs) continue;
    RsData d = MakeRsData(c);
    for (size_t i = 0; i < kPool; ++i) {
      // Eight is the largest root count in kRs; a code with more roots needs larger arrays here
      // and in RsDivide.
      uint16_t reg[8];
      unsigned int par[8];
      c.divide(d.ours[i].data(), c.symbols, reg);
      encode_rs_int(rs, d.fec[i].data(), par);
      // Both sides deliver parity in the same order, so index k is compared with index k. Only the
      // first c.roots entries are filled, 6 of 8 for RsM10SysBlock.
      for (int k = 0; k < c.roots; ++k) ok &= Check(reg[k] == par[k], c.name);
    }
    free_rs_int(rs);
  }
  return ok;
}

// --- benchmarks ----------------------------------------------------------------

template <typename F>
void Run(benchmark::State& st, size_t bytes, size_t stride, F f) {
  // Restarts at buffer 0 each time the library calls the benchmark, which it may do several times
  // while it settles on an iteration count.
  size_t i = 0;
  for (auto _ : st) {
    f(Buf(i, stride));
    ++i;
  }
  // This is what produces the bytes_per_second counter that RatioReporter collects; a benchmark
  // without it would get no row in the ratio table.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
}

// CRCs and checksums over a 4 KB page.
void Crc32Table_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(Crc32Table::crc32(0xFFFFFFFFu, p, kCrcBytes)); });
}
void Crc32Table_zlib(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) { benchmark::DoNotOptimize(crc32(0, p, kCrcBytes)); });
}
void Crc32Table_isal(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(crc32_gzip_refl(0, p, kCrcBytes)); });
}
void Crc32Table_isal_base(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) {
    benchmark::DoNotOptimize(crc32_gzip_refl_base(0, const_cast<uint8_t*>(p), kCrcBytes));
  });
}
void Crc32Msb_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(Crc32Msb::calc_crc(p, kCrcBytes)); });
}
void Crc32Msb_isal(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(crc32_ieee(0, p, kCrcBytes)); });
}
void Crc32Msb_isal_base(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) {
    benchmark::DoNotOptimize(crc32_ieee_base(0, const_cast<uint8_t*>(p), kCrcBytes));
  });
}
void Crc32Effs_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) {
    uint8_t out[4];
    benchmark::DoNotOptimize(Crc32Effs::CalculateECC_Page63_CRC32(out, p, kCrcBytes));
  });
}
void Crc16Ccitt_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(Crc16Ccitt::Compute(0xFFFF, p, kCrcBytes)); });
}
void Crc16Btss_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(Crc16Btss::CalcCRC(p, kCrcBytes)); });
}
void Crc16_isal_t10dif(benchmark::State& st) {
  // Used as a speed reference for both CRC-16s. T10-DIF has a polynomial of its own, so its values
  // differ from ours and CheckAgreement does not compare them.
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(crc16_t10dif(0, p, kCrcBytes)); });
}
void Crc16_isal_t10dif_base(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) {
    benchmark::DoNotOptimize(crc16_t10dif_base(0, const_cast<uint8_t*>(p), kCrcBytes));
  });
}

// Each CRC engine on its tables alone (the path of a CPU without carry-less
// multiply).
template <class Engine>
void TablePath(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes, [](const uint8_t* p) {
    // The path is forced, not chosen by CPU. All engines start from the same seed and the result
    // is only kept alive, not compared with anything.
    benchmark::DoNotOptimize(Engine::UpdateBy(CrcFold::Path::kTable, 0xFFFFFFFFu, p, kCrcBytes));
  });
}
void ChecksumI4_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(ChecksumI4::CalculateChecksumI4(p, kCrcBytes)); });
}
void WordSum_ours(benchmark::State& st) {
  Run(st, kCrcBytes, kCrcBytes,
      [](const uint8_t* p) { benchmark::DoNotOptimize(WordSum::calc_checksum(p, kCrcBytes)); });
}

// Sector codes, one sector per call.
void EccGen3_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    EccGen3(p, true);
    // EccGen3 has no output argument, so the value to keep alive is read from ecc_gen.
    benchmark::DoNotOptimize(ecc_gen[0]);
  });
}
void ECC_GenM_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t e[3];
    // The output comes first here but last in calls such as Compute256; both are byte pointers, so
    // only const-ness tells a swapped pair apart.
    ECC_GenM(e, p, 0);
    benchmark::DoNotOptimize(e);
  });
}
void NANDCalcSwEcc_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) { benchmark::DoNotOptimize(NANDCalcSwEcc(p, 512)); });
}
void GenerateECCandCRC_512_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    uint32_t w;
    uint8_t c;
    GenerateECCandCRC_512(p, &w, &c);
    benchmark::DoNotOptimize(w);
    benchmark::DoNotOptimize(c);
  });
}
void Compute256_ours(benchmark::State& st) {
  Run(st, 256, 256, [](const uint8_t* p) {
    uint8_t e[3];
    Compute256(p, e);
    benchmark::DoNotOptimize(e);
  });
}
void ECC_Monahans_2_3BByte_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t e[6];
    ECC_Monahans_2_3BByte(p, e);
    benchmark::DoNotOptimize(e);
  });
}
void ECC_Monahans_6BYTE_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t e[6];
    ECC_Monahans_6BYTE(p, e, 2);
    benchmark::DoNotOptimize(e);
  });
}
void mphalnand_ECCCalculate_ours(benchmark::State& st) {
  Run(st, 528, 528,
      [](const uint8_t* p) { benchmark::DoNotOptimize(HammingOddHalf::mphalnand_ECCCalculate(p, 528)); });
}
void bch_compute_checks_ours(benchmark::State& st) {
  // Static storage lets the lambda use cp without a capture, and keeps the tables off the stack.
  static codeparams cp;
  static decparams dp;
  // Must run before the encoder reads cp. It is repeated on every call of the benchmark function,
  // but outside the timed loop.
  initialize_BCH(&cp, &dp);
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t par[13];
    bch_compute_checks(&cp, p, par);
    benchmark::DoNotOptimize(par);
  });
}
void bch_compute_checks_tables(benchmark::State& st) {
  static codeparams cp;
  static decparams dp;
  initialize_BCH(&cp, &dp);
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t par[13];
    // The encoder has the same name as this benchmark; the argument types select it, since the
    // benchmark takes only a State.
    bch_compute_checks_tables(&cp, p, par);
    benchmark::DoNotOptimize(par);
  });
}
void BCH_4bits_m13_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    uint8_t par[8];
    BCH_4bits_m13(p, par, 512, 8);
    benchmark::DoNotOptimize(par);
  });
}
void CalculateParity_ours(benchmark::State& st) {
  Run(st, 528, 528, [](const uint8_t* p) {
    uint32_t out[2];
    // The stride of 528 is a multiple of 4, so every buffer stays aligned for the 32-bit reads; an
    // odd stride would break that.
    BchM13Alt::CalculateParity(reinterpret_cast<const uint32_t*>(p), 528, out);
    benchmark::DoNotOptimize(out);
  });
}
void nand_calculate_ecc_BRCM_bch_ours(benchmark::State& st) {
  Run(st, 521, 521, [](const uint8_t* p) {
    uint8_t par[7];
    // The sizes are tied together: 521 data bytes are 4168 bits, 14 * 4 = 56 parity bits fill the
    // 7 bytes, and 4168 + 56 = 4224. The odd stride also puts every second buffer at an odd
    // address.
    nand_calculate_ecc_BRCM_bch(p, par, 14, 4224, 4168, 4, 521, 7);
    benchmark::DoNotOptimize(par);
  });
}
void CalBootRomEcc_ours(benchmark::State& st) {
  Run(st, 2080, 2080, [](const uint8_t* p) {
    uint8_t par[30];
    CalBootRomEcc(p, par);
    benchmark::DoNotOptimize(par);
  });
}
void CalBootRomEcc_tables(benchmark::State& st) {
  Run(st, 2080, 2080, [](const uint8_t* p) {
    uint8_t par[30];
    CalBootRomEccTables(p, par);
    benchmark::DoNotOptimize(par);
  });
}
void calc_ecc_ours(benchmark::State& st) {
  // Counts 519 bytes per call while the buffers lie 528 apart, which is why Run takes the two
  // numbers separately.
  Run(st, 519, 528, [](const uint8_t* p) {
    uint8_t out[16];
    calc_ecc(p, out);
    benchmark::DoNotOptimize(out);
  });
}
void shm_gen_ecc520_ours(benchmark::State& st) {
  Run(st, 520, 520, [](const uint8_t* p) {
    uint8_t out[528];
    RsM10SysBlock::shm_gen_ecc520(p, out);
    benchmark::DoNotOptimize(out);
  });
}
void RsM10Bbt_Encode_ours(benchmark::State& st) {
  Run(st, 512, 512, [](const uint8_t* p) {
    // Eight parity symbols of 10 bits are 80 bits, exactly these 10 bytes.
    uint8_t out[10];
    RsM10Bbt::Encode(p, out);
    benchmark::DoNotOptimize(out);
  });
}

// The Reed-Solomon division alone, ours and libfec's, over the same symbols;
// throughput counted in message symbols (as bytes).
void RsDivide(benchmark::State& st, const RsCode& c, bool ours) {
  RsData d = MakeRsData(c);
  // Stays null for our side, which is also what the release at the end tests.
  void* rs = ours ? nullptr : FecCodec(c);
  size_t i = 0;
  for (auto _ : st) {
    if (ours) {
      uint16_t reg[8];
      c.divide(d.ours[i % kPool].data(), c.symbols, reg);
      benchmark::DoNotOptimize(reg);
    } else {
      unsigned int par[8];
      encode_rs_int(rs, d.fec[i % kPool].data(), par);
      benchmark::DoNotOptimize(par);
    }
    ++i;
  }
  // A 9 or 10-bit symbol counts as one byte on both sides, so the ratio holds, but the absolute
  // figure is not comparable with the byte-based benchmarks.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * c.symbols);
  if (rs) free_rs_int(rs);
}

// Captures each run's throughput for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Run is here the library's result type, inherited from the reporter base, not the template
  // above. The base call at the end keeps the usual console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      // Keyed by the full benchmark name, the string kPairs looks up. If a name is reported again,
      // the later rate replaces the earlier one.
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rate;
};

}  // namespace

int main(int argc, char** argv) {
  // Runs before the flags are parsed, so even a filtered run checks every pair first.
  if (!CheckAgreement()) return 1;
  std::printf("ours and the references agree on %zu buffers per code\n\n", kPool);

  benchmark::Initialize(&argc, argv);
// Turning the function name into the string keeps the registered name equal to the identifier, on
// which the lookups in kPairs and kBch depend.
#define ECC_BENCH(fn) benchmark::RegisterBenchmark(#fn, fn)
  ECC_BENCH(Crc32Table_ours);
  ECC_BENCH(Crc32Table_zlib);
  ECC_BENCH(Crc32Table_isal);
  ECC_BENCH(Crc32Table_isal_base);
  ECC_BENCH(Crc32Msb_ours);
  ECC_BENCH(Crc32Msb_isal);
  ECC_BENCH(Crc32Msb_isal_base);
  ECC_BENCH(Crc32Effs_ours);
  ECC_BENCH(Crc16Ccitt_ours);
  ECC_BENCH(Crc16Btss_ours);
  ECC_BENCH(Crc16_isal_t10dif);
  ECC_BENCH(Crc16_isal_t10dif_base);
  // Registered by hand: the comma in the template arguments would split the macro's argument, and
  // the name would not be the short one kPairs expects.
  benchmark::RegisterBenchmark("Crc32Table_tables", TablePath<ReflectedCrc<0xEDB88320u, 16>>);
  benchmark::RegisterBenchmark("Crc32Msb_tables", TablePath<MsbFirstCrc<0x04C11DB7u, 16>>);
  benchmark::RegisterBenchmark("Crc32Effs_tables", TablePath<ReflectedCrc<0x84088000u>>);
  // 0x8408 is 0x1021 with its 16 bits reversed, as a reflected CRC needs. The MSB-first engine
  // below instead takes 0x8005 shifted to the top of a 32-bit word.
  benchmark::RegisterBenchmark("Crc16Ccitt_tables", TablePath<ReflectedCrc<0x8408u>>);
  benchmark::RegisterBenchmark("Crc16Btss_tables", TablePath<MsbFirstCrc<0x80050000u>>);
  ECC_BENCH(ChecksumI4_ours);
  ECC_BENCH(WordSum_ours);
  ECC_BENCH(EccGen3_ours);
  ECC_BENCH(ECC_GenM_ours);
  ECC_BENCH(NANDCalcSwEcc_ours);
  ECC_BENCH(GenerateECCandCRC_512_ours);
  ECC_BENCH(Compute256_ours);
  ECC_BENCH(ECC_Monahans_2_3BByte_ours);
  ECC_BENCH(ECC_Monahans_6BYTE_ours);
  ECC_BENCH(mphalnand_ECCCalculate_ours);
  ECC_BENCH(bch_compute_checks_ours);
  ECC_BENCH(bch_compute_checks_tables);
  ECC_BENCH(BCH_4bits_m13_ours);
  ECC_BENCH(CalculateParity_ours);
  ECC_BENCH(nand_calculate_ecc_BRCM_bch_ours);
  ECC_BENCH(CalBootRomEcc_ours);
  ECC_BENCH(CalBootRomEcc_tables);
  ECC_BENCH(calc_ecc_ours);
  ECC_BENCH(shm_gen_ecc520_ours);
  ECC_BENCH(RsM10Bbt_Encode_ours);
#undef ECC_BENCH
  for (const RsCode& c : kRs) {
    // The lambda runs only after this loop has ended. Capturing c by reference still works because
    // it refers to an element of kRs, which lives as long as the program.
    benchmark::RegisterBenchmark((std::string(c.name) + "_divide_ours").c_str(),
                                 [&c](benchmark::State& st) { RsDivide(st, c, true); });
    benchmark::RegisterBenchmark((std::string(c.name) + "_divide_libfec").c_str(),
                                 [&c](benchmark::State& st) { RsDivide(st, c, false); });
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Each string must match a registered name exactly; one that does not simply yields no row,
  // without an error.
  const std::pair<const char*, const char*> kPairs[] = {
      {"Crc32Table_ours", "Crc32Table_zlib"},
      {"Crc32Table_ours", "Crc32Table_isal"},
      {"Crc32Table_ours", "Crc32Table_isal_base"},
      {"Crc32Msb_ours", "Crc32Msb_isal"},
      {"Crc32Msb_ours", "Crc32Msb_isal_base"},
      {"Crc32Effs_ours", "Crc32Table_isal"},
      {"Crc16Ccitt_ours", "Crc16_isal_t10dif"},
      {"Crc16Btss_ours", "Crc16_isal_t10dif"},
      {"Crc16Ccitt_ours", "Crc16_isal_t10dif_base"},
      {"Crc16Btss_ours", "Crc16_isal_t10dif_base"},
      {"Crc32Table_ours", "Crc32Table_tables"},
      {"Crc32Msb_ours", "Crc32Msb_tables"},
      {"Crc32Effs_ours", "Crc32Effs_tables"},
      {"Crc16Ccitt_ours", "Crc16Ccitt_tables"},
      {"Crc16Btss_ours", "Crc16Btss_tables"},
      {"bch_compute_checks_ours", "bch_compute_checks_tables"},
      {"CalBootRomEcc_ours", "CalBootRomEcc_tables"},
      {"RsM9_divide_ours", "RsM9_divide_libfec"},
      {"RsM10Bbt_divide_ours", "RsM10Bbt_divide_libfec"},
      {"RsM10SysBlock_divide_ours", "RsM10SysBlock_divide_libfec"},
  };
  const char* kBch[] = {"bch_compute_checks_ours", "bch_compute_checks_tables",        "BCH_4bits_m13_ours",
                        "CalculateParity_ours",    "nand_calculate_ecc_BRCM_bch_ours", "CalBootRomEcc_ours",
                        "CalBootRomEcc_tables"};
  constexpr double kBchGoal = 1.5e9;  // bytes per second

  std::printf("\n%-34s %-30s %10s %10s %7s\n", "ours", "reference", "ours MB/s", "ref MB/s", "ratio");
  auto row = [&](const char* o, const char* r, double ref) {
    auto io = reporter.rate.find(o);
    // Also keeps a zero reference rate out of the division below.
    if (io == reporter.rate.end() || ref <= 0) return;  // filtered out
    // Rates of 3.0e9 and 1.5e9 print as 3000, 1500 and 2.00; above 1 means ours is faster.
    std::printf("%-34s %-30s %10.0f %10.0f %7.2f\n", o, r, io->second / 1e6, ref / 1e6, io->second / ref);
  };
  for (const auto& [o, r] : kPairs) {
    auto ir = reporter.rate.find(r);
    if (ir != reporter.rate.end()) row(o, r, ir->second);
  }
  // The goal takes the place of a measured reference, so these rows depend only on our own
  // benchmark having run.
  for (const char* o : kBch) row(o, "goal 1.5 GB/s", kBchGoal);
  // Needed to read the rows against the tables: they say little about the fast paths on a machine
  // where this line reports no.
  std::printf("carry-less multiply: %s; BchM13 vectors: %s; BchM15 vectors: %s\n",
              CrcFold::Best() == CrcFold::Path::kClmul ? "yes" : "no",
              bch_compute_checks_vector() ? "yes" : "no", CalBootRomEccVector() ? "yes" : "no");
  return 0;
}
