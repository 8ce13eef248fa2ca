// Scheme 111: PocketMory banks, partitions, VFL contexts and their pages.
#include "schemes/ftl/BBMgr_SAM_PocketMory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ecc/BchGenerator.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_SAMSUNG_Pocketmory, 111, "Samsung PocketMory Filesystem", "BBMgr_SAM_PocketMory");

namespace {

const char kFile[] = "BBMgr_SAM_PocketMory";
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
// Partition indices (partition n is index n - 1).
constexpr uint32_t kToc = 1, kPairs = 2, kP4 = 3, kCxt = 4, kReserve = 5, kP7 = 6;

// (x + 1) times the t = 4 BCH generator over GF(2^13), x^13 + x^4 + x^3 + x + 1:
// degree 53, bit k = coefficient of x^k.
uint64_t CodePolynomial() {
  static const uint64_t poly = [] {
    constexpr BchGenerator::Poly g = BchGenerator::Generator(13, 0x201B, 4);
    uint64_t v = 0;
    for (int k = 0; k <= g.degree; ++k) v |= uint64_t{g.c[k]} << k;
    return v ^ (v << 1);
  }();
  return poly;
}

}  // namespace

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(uint32_t dev_blocks, uint32_t img_blocks,
                                                   uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                   uint32_t mainarea_sz, uint32_t spare_sz,
                                                   FlashProgAPI* flashapi_p, unsigned char data_width,
                                                   uint32_t value1, uint32_t value2, uint32_t value3,
                                                   uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_dwPad{},
      m_blockMap{},
      m_dutPageBuf{},
      m_blankPageBuf(nullptr),
      m_dwStart{},
      m_dwEnd{},
      m_dwLength{},
      m_dwOption{},
      m_vflCxt{},
      m_bankStart{},
      m_bankOffset{},
      m_dwTotBankNum(1),
      m_names{},
      m_listCount{} {
  plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
  plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blockMap[d] != nullptr) m_api_p->MemFree(m_blockMap[d]);
    m_blockMap[d] = nullptr;
    for (unsigned char*& c : m_vflCxt[d]) {
      if (c != nullptr) m_api_p->MemFree(c);
      c = nullptr;
    }
    delete[] m_dutPageBuf[d];
    m_dutPageBuf[d] = nullptr;
  }
  delete[] m_blankPageBuf;
  m_blankPageBuf = nullptr;
}

uint32_t BBMgr_SAMSUNG_Pocketmory::EndOf(uint32_t p) const {
  return m_dwEnd[p] == kNoLimit || m_dwEnd[p] >= BankBlocks() ? BankBlocks() - 1 : m_dwEnd[p];
}

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
  plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
  BadBlockMgr::Initialize();
  static const char* const kFields[4] = {"Start", "End", "Length", "Option"};
  static char names[4][kParts][32];
  uint32_t* const values[4] = {m_dwStart, m_dwEnd, m_dwLength, m_dwOption};
  for (uint32_t f = 0; f < 4; ++f) {
    for (uint32_t n = 0; n < kParts; ++n) {
      snprintf(names[f][n], sizeof names[f][n], "PocketMory %u %s", n + 1, kFields[f]);
      m_names[f * kParts + n] = names[f][n];
      SFValueGetPrivate(names[f][n], &values[f][n], __LINE__, kFile);
      if (f == 1 && values[f][n] != kNoLimit && values[f][n] > m_dev_blocks) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Partition End Address exceeds device size.");
        return;
      }
    }
  }
  m_dwTotBankNum =
      ((m_dwOption[0] & 0x0F000000u) != 0 ? 2 : 1) * ((m_dwOption[0] & 0xF0000000u) != 0 ? 2 : 1);
  plat::DebugPrintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
  for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
    m_bankStart[i] = i * BankBlocks();
    m_bankOffset[i] = i * (m_dwEnd[kP7] + 1);
  }

  for (int p = static_cast<int>(kParts) - 1; p >= 0; --p) {
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      const int64_t s = m_bankOffset[i];
      int64_t lo, hi;
      if (p == static_cast<int>(kP7)) {
        lo = s + int64_t{m_dwStart[p]} + m_dwLength[p];
        hi = s + int64_t{m_dwEnd[p]};
      } else if (p > 0) {
        lo = s + int64_t{m_dwStart[p - 1]} + m_dwLength[p - 1];
        hi = s + int64_t{m_dwStart[p]} - 1;
      } else {
        lo = s;
        hi = s + int64_t{m_dwStart[0]} - 1;
      }
      if (m_dwEnd[kP7] == kNoLimit && p == static_cast<int>(kP7)) hi = lo - 1;
      m_dwPad[p] = hi >= lo ? static_cast<uint32_t>(hi - lo + 1) : 0;
      plat::DebugPrintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", static_cast<int>(i),
                        static_cast<int>(s), p, static_cast<int>(m_dwPad[p]));
      for (int64_t b = lo; b <= hi && b < int64_t{m_dev_blocks}; ++b)
        m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
      m_api_p->SectorEnableSet(1, static_cast<uint32_t>(s + m_dwStart[kCxt]), 1);
    }
    m_api_p->SectorEnableSet(1, 0, 1);
  }
  m_api_p->SectorEnableCommit();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blockMap[d] == nullptr) {
      m_blockMap[d] = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
      if (m_blockMap[d] != nullptr) memset(m_blockMap[d], 0xFF, size_t{m_dev_blocks} * 4u);
    }
    if (m_dutPageBuf[d] == nullptr) {
      m_dutPageBuf[d] = new unsigned char[m_pagebuf_sz_bytes];
      memset(m_dutPageBuf[d], 0xFF, m_pagebuf_sz_bytes);
    }
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      if (m_vflCxt[d][i] != nullptr) continue;
      m_vflCxt[d][i] = static_cast<unsigned char*>(m_api_p->MemAlloc(kCxtBytes));
      if (m_vflCxt[d][i] != nullptr) memset(m_vflCxt[d][i], 0xFF, kCxtBytes);
    }
    bool missing = m_blockMap[d] == nullptr;
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) missing = missing || m_vflCxt[d][i] == nullptr;
    if (missing) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of block map or VFL context failed.");
      return;
    }
  }
  if (m_blankPageBuf == nullptr) {
    m_blankPageBuf = new unsigned char[m_pagebuf_sz_bytes];
    memset(m_blankPageBuf, 0xFF, m_pagebuf_sz_bytes);
  }
}

uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() {
  return m_img_blocks;
}

uint32_t BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() {
  return m_img_blocks;
}

int BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(uint32_t block, int dut) const {
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    if (m_bad_blk_list[dut][i].dwBadBlk == block) return 0;
  }
  return 1;
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    physical[d] = m_blockMap[d] != nullptr && logical < m_dev_blocks ? m_blockMap[d][logical] : kUnmapped;
}

bool BBMgr_SAMSUNG_Pocketmory::Report(int dut) {
  return m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0;
}

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      if (CheckInitialBad(m_bankStart[i], d) != 0) continue;
      char line[96];
      snprintf(line, sizeof line, "System block is bad, %d bad block in socket %d \n",
               static_cast<int>(m_bankStart[i]), SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(line);
      stop = Report(d) || stop;
    }
  }
  if (stop) return true;
  // The sockets still in the job are mapped whether or not another failed.
  MapBlocks();
  return false;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(int dut, uint32_t bank) {
  unsigned char* c = m_vflCxt[dut][bank];
  const uint32_t a = Divisor();
  const uint32_t base = m_bankStart[bank];
  memset(c, 0xFF, kCxtBytes);
  plat::PutLE32(c, bank);
  for (uint32_t k = 0; k < 10; ++k)
    plat::PutLE16(c + 4 + 2 * k, static_cast<uint16_t>(m_dwStart[kP7] / a + k));
  plat::PutLE16(c + 134, 0);
  plat::PutLE32(c + 136, 0xFFFFFFFFu);
  plat::PutLE32(c + 140, 3);
  memset(c + 146, 0, 4);
  memset(c + 152, 0, 2 * kListEntries);
  uint32_t count = 0, list = 0;
  auto bad = [&](uint32_t l) { return CheckInitialBad(base + l, dut) == 0; };
  auto listBad = [&](uint32_t l) {
    ++count;
    if (list < kListEntries) plat::PutLE16(c + 152 + 2 * list, static_cast<uint16_t>(l));
    ++list;
    if (l / 64 < 256)
      c[1752 + l / 64] = static_cast<unsigned char>(c[1752 + l / 64] & ~(1u << (7 - (l / 8) % 8)));
  };
  // The walks stop where the bank's blocks leave the device: no block there
  // is bad, so the rest of a range (which settings can make reach 2^32)
  // changes nothing but the first entries of the context's own fields.
  const uint64_t onDevice = uint64_t{m_dev_blocks} - base;
  const uint64_t reserveEnd = std::min<uint64_t>(m_dwStart[kP7], onDevice);
  for (uint64_t l = m_dwStart[kReserve]; l < reserveEnd; ++l) {
    const bool b = bad(static_cast<uint32_t>(l));
    count += b ? 1 : 0;
    if (l - m_dwStart[kReserve] < kListEntries)
      plat::PutLE16(c + 152 + 2 * (l - m_dwStart[kReserve]), b ? 0xFFFF : 0);
  }
  const uint64_t p4End = std::min<uint64_t>(m_dwStart[kCxt], onDevice);
  for (uint64_t l = m_dwStart[kP4]; l < p4End; ++l) {
    if (bad(static_cast<uint32_t>(l))) listBad(static_cast<uint32_t>(l));
  }
  // The first four candidates' flags are written even past the device.
  const uint64_t cxtEnd =
      std::min<uint64_t>(m_dwStart[kReserve], std::max<uint64_t>(onDevice, uint64_t{m_dwStart[kCxt]} + 8));
  for (uint64_t l = m_dwStart[kCxt]; l < cxtEnd; l += a) {
    const bool b = bad(static_cast<uint32_t>(l));
    count += b ? 1 : 0;
    const uint64_t at = (l - m_dwStart[kCxt]) / 2;
    if (at < 4) c[2008 + at] = b ? 1 : 0;
  }
  for (uint32_t l = m_dwStart[kP7]; l < BankBlocks(); ++l) {
    if (bad(l)) listBad(l);
  }
  m_listCount[dut][bank] = list < kListEntries ? list : kListEntries;
  plat::PutLE16(c + 144, static_cast<uint16_t>(count));
  plat::PutLE16(c + 150, static_cast<uint16_t>(a == 2 ? (count + 1) / 2 : count));
}

void BBMgr_SAMSUNG_Pocketmory::SetMap(int dut, uint64_t logical, uint64_t physical) {
  if (logical < m_dev_blocks)
    m_blockMap[dut][logical] = physical < m_dev_blocks ? static_cast<uint32_t>(physical) : kUnmapped;
}

void BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) MakeVFLCxtLs(d, i);
  }
  const uint32_t bankBlocks = BankBlocks();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t l = 0; l < m_dev_blocks; ++l) m_blockMap[d][l] = kUnmapped;
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      for (uint32_t k = 0; k < bankBlocks; ++k)
        SetMap(d, uint64_t{m_bankOffset[i]} + k, uint64_t{m_bankStart[i]} + k);
    }
    const BadBlkTable* list = m_bad_blk_list[d];
    char line[96];
    // TOC check.
    uint32_t toc = 0;
    for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j)
      toc += list[j].dwBadBlk >= m_dwStart[kToc] && list[j].dwBadBlk <= m_dwEnd[kToc] ? 1 : 0;
    if (int64_t{toc} > int64_t{m_dwEnd[kToc]} - m_dwStart[kToc] - m_dwLength[kToc] + 1) {
      snprintf(line, sizeof line, "Not enough blocks in TOC on DUT%d \n", SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(line);
      Report(d);
    }
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      const uint64_t base = m_bankStart[i];
      // VFS check.
      uint32_t vfs = 0;
      for (uint32_t j = 0; j < m_bad_blk_cnt[d]; ++j) {
        const uint64_t b = list[j].dwBadBlk;
        const bool in4 = b >= base + m_dwStart[kP4] && b <= base + EndOf(kP4);
        const bool in7 = b >= base + m_dwStart[kP7] && b <= base + EndOf(kP7);
        vfs += in4 || in7 ? 1 : 0;
      }
      if (int64_t{vfs} > int64_t{EndOf(kReserve)} - m_dwStart[kReserve]) {
        snprintf(line, sizeof line, "Not enough blocks in VFS reserved area on DUT%d \n",
                 SocketNumChange(d + 1));
        m_api_p->EvtLogWrite(line);
        Report(d);
      }
      // TOC placement: the first good block of partition 2.
      uint32_t m = m_dwStart[kToc];
      if (m_dwEnd[kToc] > m_dwStart[kToc]) {
        while (m < m_dwEnd[kToc] && CheckInitialBad(static_cast<uint32_t>(base + m), d) == 0) ++m;
      }
      SetMap(d, uint64_t{m_bankOffset[i]} + m_dwStart[kToc], base + m);
    }
    // Partition 3 (bank 0): pairs of good blocks.
    uint64_t next = m_dwStart[kPairs];
    for (uint64_t m = m_dwStart[kPairs]; m <= uint64_t{m_dwStart[kPairs]} + m_dwLength[kPairs]; m += 2) {
      if (m + 1 >= m_dev_blocks) break;
      if (CheckInitialBad(static_cast<uint32_t>(m), d) == 0 ||
          CheckInitialBad(static_cast<uint32_t>(m + 1), d) == 0)
        continue;
      SetMap(d, next, m);
      SetMap(d, next + 1, m + 1);
      next += 2;
    }
    // Partitions 4 and 7: a bad block on the reserve block of its list entry.
    for (uint32_t p : {kP4, kP7}) {
      for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
        const unsigned char* c = m_vflCxt[d][i];
        const uint64_t last = uint64_t{m_dwStart[p]} + m_dwLength[p];
        for (uint64_t pair = m_dwStart[p]; pair <= last && m_bankStart[i] + pair < m_dev_blocks; pair += 2) {
          for (uint64_t m = pair; m < pair + 2; ++m) {
            const uint64_t phys = m_bankStart[i] + m;
            if (phys >= m_dev_blocks || CheckInitialBad(static_cast<uint32_t>(phys), d) != 0) continue;
            // The entries hold block numbers within the bank.
            for (uint32_t t = 0; t < m_listCount[d][i]; ++t) {
              if (plat::GetLE16(c + 152 + 2 * t) != m) continue;
              SetMap(d, uint64_t{m_bankOffset[i]} + m, uint64_t{m_bankStart[i]} + m_dwStart[kReserve] + t);
              // The reserve block now holds the bad block's data: its own
              // logical block is left out on this DUT.
              SetMap(d, uint64_t{m_bankOffset[i]} + m_dwStart[kReserve] + t, uint64_t{kUnmapped});
              break;
            }
          }
        }
      }
    }
    // Partition 5: the first good candidate block of each bank takes its
    // context page.
    for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
      for (uint32_t t = 0; t < 4; ++t) {
        const uint64_t phys = uint64_t{m_bankStart[i]} + m_dwStart[kCxt] + t;
        if (phys >= m_dev_blocks || CheckInitialBad(static_cast<uint32_t>(phys), d) == 0) continue;
        plat::PutLE32(m_vflCxt[d][i] + 140, (t + 3) % 4);
        SetMap(d, uint64_t{m_bankOffset[i]} + m_dwStart[kCxt], phys);
        break;
      }
    }
  }
}

uint64_t BBMgr_SAMSUNG_Pocketmory::enc_mult(uint64_t reg, uint32_t bit) {
  constexpr uint64_t kMask = (uint64_t{1} << 53) - 1;
  const uint64_t fb = ((reg >> 52) ^ bit) & 1u;
  reg = (reg << 1) & kMask;
  return fb != 0 ? reg ^ (CodePolynomial() & kMask) : reg;
}

void BBMgr_SAMSUNG_Pocketmory::enc_reg(const unsigned char* data, unsigned char* ecc) {
  uint64_t r = 0;
  for (uint32_t i = 0; i < 512; ++i) {
    for (int b = 7; b >= 0; --b) r = enc_mult(r, (data[i] >> b) & 1u);
  }
  const uint64_t v = r << 3;  // x^52 at bit 55: byte 0 bit 7
  for (int k = 0; k < 7; ++k) ecc[k] = static_cast<unsigned char>(v >> (8 * (6 - k)));
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const unsigned char* page, unsigned char* spare, int kind) {
  const uint32_t main = m_mainarea_sz_bytes, room = m_spare_sz_bytes;
  static const uint8_t kHead[4] = {0xFF, 0x00, 0xFF, 0xFF};
  memcpy(spare, kHead, room < 4 ? room : 4);
  uint32_t groupsAt, sectors, codeAt;
  if (main == 2048 && room >= 64) {
    groupsAt = 16, sectors = 4, codeAt = 48;
  } else if (main == 4096 && room >= 104) {
    groupsAt = 24, sectors = 8, codeAt = 88;
  } else {
    return;
  }
  memset(spare + 4, 0xFF, groupsAt - 4);
  spare[8] = kind == 0 ? 0xFF : 0x00;
  for (uint32_t s = 0; s < sectors; ++s) {
    enc_reg(page + 512 * s, spare + groupsAt + 8 * s);
    spare[groupsAt + 8 * s + 7] = 0;
  }
  unsigned char block[512];
  memset(block, 0xFF, sizeof block);
  memcpy(block, spare + 4, codeAt - 4);
  enc_reg(block, spare + codeAt);
  spare[codeAt + 7] = 0;
  memcpy(spare + codeAt + 8, spare + codeAt, 8);
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                           unsigned char* data[4], ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  const uint32_t main = m_mainarea_sz_bytes;
  for (uint32_t i = 0; i < m_dwTotBankNum; ++i) {
    const bool status = block == m_bankOffset[i] && page == kStatusPage;
    const bool cxt = block == m_bankOffset[i] + m_dwStart[kCxt] && page == 0;
    if (!status && !cxt) continue;
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* p = m_dutPageBuf[d];
      memset(p, 0xFF, m_pagebuf_sz_bytes);
      if (status) {
        memcpy(p, m_vflCxt[d][i] + 2008, 4);
      } else {
        memset(p, 0x00, main);
        memcpy(p, m_vflCxt[d][i], kCxtBytes < main ? kCxtBytes : main);
      }
      MakeSpareData(p, p + main, status ? 0 : 1);
      data[d] = p;
    }
    return;
  }
  if (data[0] != nullptr && memcmp(data[0], m_blankPageBuf, m_pagebuf_sz_bytes) == 0) data[0] = nullptr;
}
