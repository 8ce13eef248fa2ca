#include "schemes/partition/Voicemate2Layout.h"

#include <cstring>

#include "ecc/LineColumnParity.h"
#include "platform/ByteOrder.h"

namespace vm2 {

bool Listed(const BadBlockMgr& s, int dut, uint64_t block) {
  const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[dut];
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < s.m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

uint32_t FirstGood(const BadBlockMgr& s, int dut, uint32_t start) {
  uint32_t b = start;
  while (Listed(s, dut, b)) ++b;
  return b;
}

uint32_t GoodRun(const BadBlockMgr& s, int dut, uint32_t start, uint32_t n) {
  uint32_t b = start;
  for (;;) {
    uint32_t k = n;
    while (k > 0 && !Listed(s, dut, uint64_t{b} + k - 1)) --k;
    if (k == 0) return b;
    b += k;  // past the highest bad block of the run
  }
}

void RegionSkip(const BadBlockMgr& s, uint32_t index, uint32_t start, uint32_t end, uint32_t physical[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? s.m_bad_blk_cnt[d] : 0;
    uint64_t p = uint64_t{start} + index;
    uint64_t lo = start;
    for (;;) {
      uint32_t count = 0;
      for (uint32_t i = 0; i < cnt; ++i) {
        if (list[i].dwBadBlk >= lo && list[i].dwBadBlk <= p) ++count;
      }
      if (count == 0) break;
      lo = p + 1;
      p += count;
    }
    physical[d] = p < end ? static_cast<uint32_t>(p) : kUnmapped;
  }
}

uint32_t CheckCode(const unsigned char* data, uint32_t n) {
  const int indexBits = n > 4 ? 7 : 2;
  const LineColumnParity p = LineColumnParity::Of(data, n, indexBits);
  uint32_t code = 0;
  for (int k = 0; k < 6; ++k) code |= p.CP(k) << (16 + k);
  for (int l = 0; l < 2 * indexBits; ++l) code |= p.LP(l) << l;
  return code;
}

uint8_t SwapByte(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((v >> i) & 1u) << (7 - i));
  return r;
}

uint32_t EntryOffset(uint32_t index) {
  if (index < kAreaEntry) return 10 + 4 * index;
  if (index < kBadEntry) return 128 + 4 * (index - kAreaEntry);
  return 256 + 4 * (index % kBadEntry);
}

void PageReset(unsigned char* page, uint32_t pageBytes) {
  memset(page, 0xFF, pageBytes);
  memcpy(page, kName, kNameBytes);
}

void StoreCode(unsigned char* page, int half) {
  unsigned char* part = page + 128 * half;
  plat::PutBE32(part + 124, CheckCode(part, 128));
}

void PatchTable(const unsigned char* image, unsigned char* const copies[4], unsigned char* const codes[4],
                uint32_t blockBytes, const Retarget& retarget) {
  for (uint32_t o = 0; o + 4 <= blockBytes; o += 4) {
    const uint32_t v = plat::GetBE32(image + o);
    if (v == kEmptyEntry) continue;
    uint32_t out[4] = {v, v, v, v};
    retarget(v, out);
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
      if (out[d] == v) continue;
      plat::PutBE32(copies[d] + o, out[d]);
      plat::PutBE32(codes[d] + o, CheckCode(copies[d] + o, 4));
    }
  }
}

}  // namespace vm2
