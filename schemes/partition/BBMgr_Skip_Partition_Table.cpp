#include "schemes/partition/BBMgr_Skip_Partition_Table.h"

#include <cstdio>
#include <cstring>

#include "ecc/Codecs.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_Skip_Partition_Table, 183, "Skip in Partitions with Table",
                   "BBMgr_Skip_Partition_Table");

namespace {

const char kFile[] = "BBMgr_Skip_Partition_Table";

constexpr uint32_t kDefTableStart = 64;
constexpr uint32_t kDefTableLen = 3776;
constexpr uint32_t kDefDataStart = 112;
constexpr uint32_t kDefFree = 208;

// Even table page.
constexpr uint32_t kFixedPairsAt = 12;  // pairs of logical blocks 64, 66, .. 110
constexpr uint32_t kFixedPairsFirst = 64;
constexpr uint32_t kFixedPairs = 24;
constexpr uint32_t kGroupAtEven = 1208;  // the page pair's group of eight pairs
constexpr uint32_t kGroupPairs = 8;
constexpr uint32_t kOwnPairAt = 1804;
constexpr uint32_t kFreeCountAt = 2256;
constexpr uint32_t kFreePairsAt = 2260;
constexpr uint32_t kGoodCountAt = 3284;
constexpr uint32_t kBadCountAt = 3288;
// Odd table page.
constexpr uint32_t kGroupAtOdd = 16;

constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk = 16;       // spare bytes per sector
constexpr uint32_t kChunkParity = 3;  // parity at chunk bytes 3-15
constexpr uint32_t kEccMessage = kSector + kChunkParity;

uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(uint32_t dev_blocks, uint32_t img_blocks,
                                                       uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                       uint32_t mainarea_sz, uint32_t spare_sz,
                                                       FlashProgAPI* flashapi_p, unsigned char data_width,
                                                       uint32_t value1, uint32_t value2, uint32_t value3,
                                                       uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_page_buf{nullptr, nullptr, nullptr, nullptr},
      m_dwDevPartitionSt{},
      m_dwDevPartitionLen{},
      m_data_start(kDefDataStart),
      m_free_blocks(kDefFree),
      m_good_cnt{},
      m_bad_pair_cnt{},
      m_free_pairs{} {}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
  plat::DebugPrintf("BBMgr_Skip_Partition_Table: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
  for (unsigned char*& b : m_page_buf) {
    if (b != nullptr) m_api_p->MemFree(b);
    b = nullptr;
  }
}

void BBMgr_Skip_Partition_Table::Initialize() {
  // The table entries lie up to byte 3291 and the parity in eight 16-byte
  // spare chunks: smaller pages would be written past their end.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareMin) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Page size not supported by the table page format.");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_page_buf[d] == nullptr)
      m_page_buf[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
  }
  partmap::AllocMaps(*this, m_blk_map);

  uint32_t t = kDefTableStart, l = kDefTableLen;
  m_data_start = kDefDataStart;
  m_free_blocks = kDefFree;
  m_api_p->SFValueGet("SPWT:Table Partition Start Block", &t);
  m_api_p->SFValueGet("SPWT:Table Partition Block Number", &l);
  m_api_p->SFValueGet("SPWT:Data Partition Start Block", &m_data_start);
  m_api_p->SFValueGet("SPWT:Free Block Numer", &m_free_blocks);
  // The layout must fit the device: the table partition and the free area
  // inside it, the data partition inside the table partition's range.
  if (uint64_t{t} + l > m_dev_blocks || uint64_t{t} + m_free_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Table partition exceeds device size.");
    return;
  }
  m_dwDevPartitionSt[0] = 0;
  m_dwDevPartitionLen[0] = 0;
  m_dwDevPartitionSt[1] = t;
  m_dwDevPartitionLen[1] = l;
  for (int i = 0; i < 2; ++i) {
    char msg[160];
    snprintf(
        msg, sizeof msg,
        "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n",
        i, m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_free_blocks, m_data_start);
    m_api_p->EvtLogWrite(msg);
  }
  for (uint32_t b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < t; ++b)
    m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
  BadBlockMgr::Initialize();
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_free_blocks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_Skip_Partition_Table::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_Partition_Table::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                                 ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

bool BBMgr_Skip_Partition_Table::IsTablePage(uint32_t block, uint32_t page) const {
  const uint32_t t = m_dwDevPartitionSt[1];
  if (block < t || block - t >= kTableBlocks) return false;
  if (block - t < kTableBlocks - 2) return true;
  return int64_t{page / 2} < int64_t{kGroups} - 3 * int64_t{m_pages_per_blk / 2};
}

bool BBMgr_Skip_Partition_Table::IsLastGroupPage(uint32_t block, uint32_t page) const {
  const uint32_t t = m_dwDevPartitionSt[1];
  if (block < t || block - t < kTableBlocks - 2 || block - t >= kTableBlocks || page % 2 != 0) return false;
  return int64_t{page / 2} == int64_t{kGroups} - 1 - 3 * int64_t{m_pages_per_blk / 2};
}

void BBMgr_Skip_Partition_Table::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                             unsigned char* data[4], ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
  if (!IsTablePage(block, page) || partmap::UnmappedEverywhere(*this, m_blk_map, block)) return;
  const bool common = mode == DATA_MODE_COMMON;
  unsigned char* image = data[0];
  for (int d = 1; d < MAX_SOCKET_NUM && image == nullptr; ++d) image = data[d];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* src = common ? image : data[d];
    if (src == nullptr || m_page_buf[d] == nullptr) {
      data[d] = nullptr;
      continue;
    }
    memcpy(m_page_buf[d], src, m_page_sz_bytes);
    BuildTablePage(d, block, page, m_page_buf[d]);
    data[d] = m_page_buf[d];
  }
  mode = DATA_MODE_PER_DUT;
}

uint32_t BBMgr_Skip_Partition_Table::Pair(int dut, uint64_t logical) const {
  if (logical >= m_dev_blocks) return partmap::kUnmapped;
  return partmap::MapEntry(*this, m_blk_map, dut, static_cast<uint32_t>(logical));
}

void BBMgr_Skip_Partition_Table::BuildTablePage(int dut, uint32_t block, uint32_t page, unsigned char* buf) {
  const uint32_t t = m_dwDevPartitionSt[1];
  const uint64_t group = uint64_t{(block - t) / 2} * (m_pages_per_blk / 2) + page / 2;
  const uint64_t groupFirst = uint64_t{m_data_start} + 16 * group;
  if (page % 2 != 0) {
    for (uint32_t j = 0; j < kGroupPairs; ++j)
      UpdateInfo(buf + kGroupAtOdd + 4 * j, Pair(dut, groupFirst + 2 * j));
    SectorParity(buf, 0);
    return;
  }
  for (uint32_t j = 0; j < kFixedPairs; ++j)
    UpdateInfo(buf + kFixedPairsAt + 4 * j, Pair(dut, kFixedPairsFirst + 2 * j));
  for (uint32_t j = 0; j < kGroupPairs; ++j)
    UpdateInfo(buf + kGroupAtEven + 4 * j, Pair(dut, groupFirst + 2 * j));
  UpdateInfo(buf + kOwnPairAt, Pair(dut, block & ~1u));
  const bool last = IsLastGroupPage(block, page);
  if (last) {
    UpdateInfo(buf + kFreeCountAt, m_free_pairs[dut]);
    // The list ends before the good-block count, whatever the pair count.
    const uint32_t room = (kGoodCountAt - kFreePairsAt) / 4;
    const uint32_t n = m_free_pairs[dut] < room ? m_free_pairs[dut] : room;
    const uint64_t freeFirst = uint64_t{m_dev_blocks} - m_free_blocks;
    for (uint32_t j = 0; j < n; ++j) UpdateInfo(buf + kFreePairsAt + 4 * j, Pair(dut, freeFirst + 2 * j));
  }
  UpdateInfo(buf + kGoodCountAt, m_good_cnt[dut]);
  UpdateInfo(buf + kBadCountAt, m_bad_pair_cnt[dut]);
  if (last) {
    for (uint32_t s = 0; s < kMainBytes / kSector; ++s) SectorParity(buf, s);
  } else {
    for (uint32_t s : {0u, 2u, 3u, 6u}) SectorParity(buf, s);
  }
}

void BBMgr_Skip_Partition_Table::SectorParity(unsigned char* page, uint32_t sector) {
  unsigned char msg[kEccMessage];
  unsigned char* chunk = page + m_mainarea_sz_bytes + kChunk * sector;
  memcpy(msg, page + kSector * sector, kSector);
  memcpy(msg + kSector, chunk, kChunkParity);
  Ecc_13B_BCH(msg, chunk + kChunkParity, kEccMessage);
}

void BBMgr_Skip_Partition_Table::UpdateInfo(unsigned char* place, uint32_t value) {
  plat::PutLE16(place, static_cast<uint16_t>(value & 0xFFFF));
  place[2] = 0;
  place[3] = 0;
}

void BBMgr_Skip_Partition_Table::Swap2BEdian(unsigned char* buffer, uint32_t count) {
  plat::SwapBytePairs(buffer, count);
}

void BBMgr_Skip_Partition_Table::Swap3BEdian(unsigned char* buffer, uint32_t count) {
  for (uint32_t i = 0; i + 2 < count; i += 3) {
    const unsigned char b = buffer[i];
    buffer[i] = buffer[i + 2];
    buffer[i + 2] = b;
  }
}

void BBMgr_Skip_Partition_Table::Ecc_13B_BCH(const unsigned char* data, unsigned char* parity,
                                             uint32_t length) {
  // The codec reads bytes most significant bit first and gives x^103 first;
  // this code's stream takes the bytes pairwise exchanged (the last three
  // reversed), least significant bit first, and stores x^0 first.
  if (length != kEccMessage) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "wrong ECC message length");
    return;
  }
  unsigned char msg[kEccMessage];
  memcpy(msg, data, kEccMessage);
  Swap2BEdian(msg, kSector);
  Swap3BEdian(msg + kSector, kChunkParity);
  for (unsigned char& b : msg) b = ReverseBits(b);
  codeparams cp{};
  decparams dp{};
  initialize_BCH(&cp, &dp);
  cp.data_bits = static_cast<int32_t>(kEccMessage * 8);
  unsigned char out[BchM13::kParityBytes];
  bch_compute_checks(&cp, msg, out);
  for (int b = 0; b < BchM13::kParityBytes; ++b) parity[b] = out[BchM13::kParityBytes - 1 - b];
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  const uint32_t t = m_dwDevPartitionSt[1];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    uint32_t badPair = 0;
    for (uint32_t i = 0; i < cnt; ++i) {
      const uint32_t b = list[i].dwBadBlk;
      if (b < t) continue;
      // An odd block right after its even partner is the same pair.
      if (b % 2 == 1 && i > 0 && list[i - 1].dwBadBlk == b - 1) continue;
      badPair += 2;
    }
    m_bad_pair_cnt[d] = badPair;
    m_good_cnt[d] = m_dev_blocks - t - badPair;
  }
  return false;
}

void BBMgr_Skip_Partition_Table::MapBlocks() {
  const uint32_t dev = m_dev_blocks;
  const uint32_t t = m_dwDevPartitionSt[1];
  const uint32_t len = m_dwDevPartitionLen[1];
  const uint32_t freeFirst = dev - m_free_blocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_free_pairs[d] = 0;
    uint32_t* map = m_blk_map[d];
    if (map == nullptr) continue;
    for (uint32_t b = 0; b < dev; ++b) map[b] = partmap::kUnmapped;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;

    uint32_t k = 0;
    uint64_t cursor = 0;
    // Places the pair of logical block lb; entries past the device stay
    // unmapped, so no block beyond it is ever named.
    auto place = [&](uint32_t lb) {
      while (k < cnt && list[k].dwBadBlk <= cursor + 1) {
        if (list[k].dwBadBlk >= cursor)
          cursor += 2;
        else
          ++k;
      }
      if (cursor < dev) map[lb] = static_cast<uint32_t>(cursor);
      if (lb + 1 < dev && cursor + 1 < dev) map[lb + 1] = static_cast<uint32_t>(cursor + 1);
      cursor += 2;
    };
    const uint32_t parts[2][3] = {{0, 0, t}, {t, t, freeFirst}};  // first block, first logical, logical end
    for (const auto& p : parts) {
      k = 0;
      cursor = p[0];
      for (uint32_t lb = p[1]; lb < p[2]; lb += 2) place(lb);
    }

    if (len != 0) {
      const uint32_t last = t + len - 1;
      if (map[last] >= dev) {
        plat::DebugPrintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(dev),
                          static_cast<int>(dev), static_cast<int>(map[last]));
        plat::DebugPrintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(t + len));
        char msg[96];
        snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", 1, SocketNumChange(d + 1));
        DutUnusable(d, msg);  // goes on whatever the host answers
        continue;
      }
    }
    for (uint32_t lb = freeFirst; lb < dev; lb += 2) {
      // The cursor goes on from where partition 1 ended.
      while (k < cnt && list[k].dwBadBlk <= cursor + 1) {
        if (list[k].dwBadBlk >= cursor)
          cursor += 2;
        else
          ++k;
      }
      if (cursor >= dev) break;
      ++m_free_pairs[d];
      place(lb);
    }
  }
}
