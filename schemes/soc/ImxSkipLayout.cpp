// Shared ground of the i.MX skip schemes: maps, top blocks, the shared-block
// check, the DPS copies and the i.MX51 BCH code.
#include "schemes/soc/ImxSkipLayout.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"

namespace imxskip {

bool AllocMaps(BadBlockMgr& s, uint32_t* maps[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (maps[d] != nullptr) continue;
    maps[d] = static_cast<uint32_t*>(s.m_api_p->MemAlloc(s.m_dev_blocks * 4));
    if (maps[d] == nullptr) return false;
    for (uint32_t b = 0; b < s.m_dev_blocks; ++b) maps[d][b] = kNoBlock;
  }
  return true;
}

void FreeMaps(BadBlockMgr& s, uint32_t* maps[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (maps[d] != nullptr) s.m_api_p->MemFree(maps[d]);
    maps[d] = nullptr;
  }
}

uint32_t TopBlock(const BadBlockMgr& s, int dut, uint32_t m) {
  const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[dut];
  const uint32_t n = list != nullptr ? s.m_bad_blk_cnt[dut] : 0;
  // Signed 64 bits: a device with too few unlisted blocks runs below 0.
  int64_t c = int64_t{s.m_dev_blocks} - 1 - m;
  int64_t bound = int64_t{s.m_dev_blocks} - 1;
  for (;;) {
    if (c < 0) return kNoBlock;
    int64_t listed = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t b = list[i].dwBadBlk;
      if (b >= c && b <= bound) ++listed;
    }
    if (listed == 0) return static_cast<uint32_t>(c);
    bound = c - 1;
    c -= listed;
  }
}

void BuildMaps(BBMgr_Skip& s, uint32_t* const maps[4], uint32_t top) {
  const uint32_t dev = s.m_dev_blocks;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    for (uint32_t b = 0; b < dev; ++b) maps[d][b] = kNoBlock;
  }
  const uint32_t skipped = dev > s.m_blk_bad_max ? dev - s.m_blk_bad_max : 0;
  for (uint32_t l = 0; l < skipped; ++l) {
    uint32_t phys[4] = {kNoBlock, kNoBlock, kNoBlock, kNoBlock};
    s.BBMgr_Skip::BlockNumTranslate(l, phys, 0);
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) maps[d][l] = phys[d];
  }
  for (uint32_t m = 0; m < top && m < dev; ++m) {
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) maps[d][dev - 1 - m] = TopBlock(s, d, m);
  }
}

bool FailSharedBlocks(BadBlockMgr& s, uint32_t* const maps[4], uint32_t limit,
                      const std::function<bool(int dut, uint32_t physical)>& reserved) {
  const uint16_t active = ActiveDUTMaskGet();
  bool stop = false;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0) continue;
    bool shared = false;
    for (uint32_t l = 0; l < limit && l < s.m_dev_blocks && !shared; ++l) {
      if (maps[d][l] == kNoBlock || !reserved(d, maps[d][l])) continue;
      shared = s.m_api_p->SectorEnableGet(1, l) != 0;
    }
    if (!shared) continue;
    char msg[64];
    snprintf(msg, sizeof msg, "Not enough good blocks on Skt%d", BadBlockMgr::SocketNumChange(d + 1));
    s.m_api_p->EvtLogWrite(msg);
    if (s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0) {
      stop = true;
    }
  }
  return stop;
}

unsigned char* LoadDps(BadBlockMgr& s, uint64_t offset, uint32_t copyBytes) {
  void* space = nullptr;
  const uint32_t size = s.m_api_p->WorkSpaceGet(&space);
  if (space == nullptr || uint64_t{size} < uint64_t{copyBytes} * 5) return nullptr;
  unsigned char* work = static_cast<unsigned char*>(space);
  memset(work, 0xFF, copyBytes);
  void* dst = work;
  s.m_api_p->ImageBufGet(offset, &dst, copyBytes);
  return work;
}

DpsFault ReadDpsRecords(const unsigned char* work, uint32_t gap, uint32_t dpsBlock, uint32_t devBlocks,
                        uint32_t records[kDpsRecords][2], char* msg, size_t len) {
  if (plat::GetLE32(work) != kDpsSignature) {
    snprintf(msg, len, "Wrong DPS signature in the data file at block %u: 0x%08X, expected 0x%08X",
             static_cast<unsigned>(dpsBlock), static_cast<unsigned>(plat::GetLE32(work)),
             static_cast<unsigned>(kDpsSignature));
    return DpsFault::kSignature;
  }
  for (uint32_t j = 0; j < kDpsRecords; ++j) {
    const uint32_t r = DpsRecordOffset(j, gap);
    records[j][0] = plat::GetLE32(work + r + 4);
    records[j][1] = plat::GetLE32(work + r + 8);
    if (records[j][0] != kDpsEmptyRecord && records[j][1] >= devBlocks) {
      snprintf(msg, len, "DPS record %u in the data file names block %u, beyond the device's %u blocks",
               static_cast<unsigned>(j), static_cast<unsigned>(records[j][1]),
               static_cast<unsigned>(devBlocks));
      return DpsFault::kRecordPastDevice;
    }
  }
  return DpsFault::kNone;
}

uint32_t Imx51Bch(const unsigned char* data, uint32_t words, const char* gen, unsigned char* out) {
  const uint32_t r = static_cast<uint32_t>(strlen(gen)) - 1;
  bool g[256] = {};
  bool reg[256] = {};  // reg[k]: coefficient of x^k of the remainder
  for (uint32_t k = 0; k < r; ++k) g[k] = gen[k] == '1';
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t w = data[2 * i] | (uint32_t{data[2 * i + 1]} << 8);
    for (int bit = 15; bit >= 0; --bit) {
      const bool in = ((w >> bit) & 1u) == 0;
      const bool fb = in != reg[r - 1];
      for (uint32_t k = r - 1; k > 0; --k) reg[k] = reg[k - 1] != (fb && g[k]);
      reg[0] = fb && g[0];
    }
  }
  const uint32_t outWords = (r + 15) / 16;
  for (uint32_t w = 0; w < outWords; ++w) {
    uint32_t v = 0;
    for (uint32_t j = 0; j < 16; ++j) {
      const uint32_t pos = 16 * w + j;  // pos-th bit of the stream, x^(r - 1 - pos)
      const bool bit = pos < r ? !reg[r - 1 - pos] : true;
      v = (v << 1) | (bit ? 1u : 0u);
    }
    out[2 * w] = static_cast<unsigned char>(v);
    out[2 * w + 1] = static_cast<unsigned char>(v >> 8);
  }
  return 2 * outWords;
}

}  // namespace imxskip
