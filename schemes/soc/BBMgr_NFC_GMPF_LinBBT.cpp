// Scheme 160 "Multi-Partition w NFC an BBT".
//
// The table blocks start at the last used partition's Start; when that is
// partition 1's Start there are none. An image block that finds no good
// block inside its own partition on a DUT stays unmapped there (the DUT is
// reported short of blocks), so it never lands on a block of the next
// partition or past the device.
#include "schemes/soc/BBMgr_NFC_GMPF_LinBBT.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/soc/LinuxBbtPage.h"

// Maps the image blocks of up to 16 partitions onto good blocks separately for each DUT and swaps
// in a per-DUT bad-block table page on page 0 of the table blocks. Initialize checks the settings,
// selects the blocks to program and allocates the maps and page buffers. BadBlocksReadNotify fills
// those buffers from the bad-block lists and has MapBlocks rebuild the maps. BlockNumTranslate and
// the page calls work from these results, so they depend on both steps having run in that order.
BB_REGISTER_SCHEME(BBMgr_NFC_GMPF_LinBBT, 160, "Multi-Partition w NFC an BBT", "BBMgr_NFC_GMPF_LinBBT");

namespace {

const char kFile[] = "BBMgr_NFC_GMPF_LinBBT";
const char kEndFault[] = "Partition End Address exceeds device size.";

constexpr uint32_t kMarkEntries = 64;
constexpr unsigned short kGoodIfWordFF = 1;
constexpr unsigned short kGoodIfLowByteFF = 3;
constexpr unsigned short kMarkEnd = 15;

}  // namespace

// The map and page pointers start null so that Initialize can tell what is still to be allocated
// and the destructor what is to be freed. The first table block starts at the device size, which
// stands for no table blocks.
BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                             FlashProgAPI* flashapi_p, unsigned char data_width,
                                             uint32_t value1, uint32_t value2, uint32_t value3,
                                             uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_start{},
      m_part_end{},
      m_part_len{},
      m_part_span{},
      m_part_bad_cnt{},
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_bb_mark_tbl(nullptr),
      m_bbt_first_blk(dev_blocks),
      m_bbt_page{nullptr, nullptr, nullptr, nullptr} {
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    return;
  }
  // The empty parentheses zero all 64 entries, so every index not set below reads 0. The end code
  // directly follows the last index in use: 54 after 53 on a byte-wide device, 6 after 5 on a
  // word-wide one.
  m_bb_mark_tbl = new unsigned short[kMarkEntries]();
  if (m_dev_word_size == 1) {
    m_bb_mark_tbl[0] = kGoodIfLowByteFF;
    m_bb_mark_tbl[53] = kGoodIfLowByteFF;
    m_bb_mark_tbl[54] = kMarkEnd;
  } else {
    m_bb_mark_tbl[0] = kGoodIfWordFF;
    m_bb_mark_tbl[5] = kGoodIfWordFF;
    m_bb_mark_tbl[6] = kMarkEnd;
  }
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
  plat::DebugPrintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
  partmap::FreeMaps(*this, m_blk_map);
  for (auto& page : m_bbt_page) {
    // The pages came from the host's MemAlloc and go back through the same interface, whereas the
    // mark table came from new[] and needs delete[].
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  delete[] m_bb_mark_tbl;
  m_bb_mark_tbl = nullptr;
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
  BadBlockMgr::Initialize();
  for (uint32_t i = 0; i < kParts; ++i) {
    // Setting names count partitions from 1 and the arrays from 0, so index 0 holds partition 1.
    SFValueGetPrivate(partmap::QmpSettingName("Start", i + 1), &m_part_start[i], __LINE__, kFile);
    SFValueGetPrivate(partmap::QmpSettingName("End", i + 1), &m_part_end[i], __LINE__, kFile);
    SFValueGetPrivate(partmap::QmpSettingName("Length", i + 1), &m_part_len[i], __LINE__, kFile);
    // End is inclusive: Start 10 and End 19 give a span of 10.
    m_part_span[i] = m_part_end[i] - m_part_start[i] + 1;
    // The unused value is larger than any block number and has to be let through here. The second
    // loop rejects it if the partition has a Start.
    if (m_part_end[i] != partmap::kUnusedPartition && m_part_end[i] >= m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, kEndFault, i + 1, m_part_start[i], m_part_end[i],
                              m_part_len[i]);
      return;
    }
  }

  // Everything is switched off first, so gaps between partitions and the blocks of a partition
  // beyond its Length stay off.
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  const int64_t dev = m_dev_blocks;
  m_bbt_first_blk = m_dev_blocks;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (m_part_start[i] == partmap::kUnusedPartition) continue;
    // Signed as the settings mean them, in 64 bits so that no sum wraps
    // back into the device.
    const int64_t start = static_cast<int32_t>(m_part_start[i]);
    // This end is exclusive and comes from Length, not from the End setting. Start 1000 with
    // Length 24 gives 1024, which still fits a device of 1024 blocks and switches on 1000 to 1023.
    const int64_t end = start + static_cast<int32_t>(m_part_len[i]);
    const char* fault = nullptr;
    if (start < 0 || start > dev) {
      fault = "Partition Start Address is invalid value.";
    } else if (end < 0 || end > dev) {
      fault = "Partition Length is invalid value.";
    } else if (m_part_end[i] == partmap::kUnusedPartition) {
      // A partition in use without an End would stop the map on its assert.
      fault = kEndFault;
    }
    if (fault != nullptr) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, fault, i + 1, m_part_start[i], m_part_end[i],
                              m_part_len[i]);
      return;
    }
    for (int64_t b = start; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
    // Each partition in use overwrites this, so the highest-numbered one decides.
    m_bbt_first_blk = m_part_start[i];
  }
  // The device size makes the block test in PageDataGet hold back every block, so no table page is
  // handed out.
  if (m_bbt_first_blk == m_part_start[0]) m_bbt_first_blk = m_dev_blocks;

  for (auto& map : m_blk_map) {
    if (map == nullptr) {
      map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
      if (map != nullptr) {
        // Only a fresh map is filled; a repeated Initialize keeps the entries of an existing one.
        for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = partmap::kUnmapped;
      }
    }
    if (map == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
  }
  for (auto& page : m_bbt_page) {
    if (page == nullptr) page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    if (page == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
  }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t /*start*/) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = partmap::MapEntry(*this, m_blk_map, d, logical);
    // The unmapped value is itself above the device size, so it must be excluded before the range
    // test.
    if (physical[d] != partmap::kUnmapped && physical[d] >= m_dev_blocks) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
  }
}

uint32_t BBMgr_NFC_GMPF_LinBBT::NumBlocksProgGet() {
  // Partitions may lie anywhere, so the whole device is covered and the switches set in Initialize
  // pick out the blocks.
  return m_dev_blocks;
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                        unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  // This call comes first because it fills info for table pages too; below, only mode and data are
  // replaced.
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
  if (block < m_bbt_first_blk || page != 0) return;
  plat::DebugPrintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block),
                    static_cast<int>(page));
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const bool placed = !partmap::Unmapped(*this, partmap::MapEntry(*this, m_blk_map, d, block));
    // A DUT without a block for this logical block gets null instead of its table page.
    data[d] = placed ? m_bbt_page[d] : nullptr;
  }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                            ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
  plat::DebugPrintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
  // A true result returns before any page or map is rebuilt, so both keep their earlier contents.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  plat::DebugPrintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    // A count equal to the maximum is still accepted.
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      char msg[96];
      snprintf(msg, sizeof msg, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(m_bad_blk_cnt[d]), skt, static_cast<int>(m_blk_bad_max));
      m_api_p->EvtLogWrite(msg);
      // The DUT is passed as a bit mask, so index 2 becomes 4. An answer of 0 requests a stop, but
      // the loop goes on so that the remaining DUTs still get their pages.
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
        stop = true;
      continue;
    }
    unsigned char* page = m_bbt_page[d];
    if (page == nullptr) continue;
    linbbt::BuildPage(page, m_page_sz_bytes, linbbt::kPrimarySignature, m_dev_word_size == 2,
                      m_bad_blk_list[d], m_bad_blk_cnt[d]);
    // The log reads up to the end of the first sector, which a shorter page buffer would not hold.
    if (m_page_sz_bytes >= linbbt::kSectorBytes) {
      plat::DebugPrintf("\n ECC for Socket# %d: ", skt);
      for (uint32_t i = 519; i < linbbt::kSectorBytes; ++i) plat::DebugPrintf("%02X ", page[i]);
      plat::DebugPrintf("\n");
    }
  }

  plat::DebugPrintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  // The maps are rebuilt even when a stop was requested.
  MapBlocks();
  return stop;
}

void BBMgr_NFC_GMPF_LinBBT::MapBlocks() {
  plat::DebugPrintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  partmap::Layout l{};
  l.count = kParts;
  l.stride = kParts;
  l.start = m_part_start;
  l.end = m_part_end;
  l.len = m_part_len;
  // The 4 by 16 array is handed over flat, so the stride must equal its row length: DUT index 2,
  // partition index 3 is element 35.
  l.badCnt = &m_part_bad_cnt[0][0];
  l.startMarksUnused = true;
  l.shortMsg = "Not enough blocks in partition %d on DUT%d \n";
  l.file = kFile;
  partmap::MapBlocks(*this, m_blk_map, l);
}

int BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() {
  return 1;
}

int BBMgr_NFC_GMPF_LinBBT::HasSpecialBBmark() {
  return 1;
}

unsigned short* BBMgr_NFC_GMPF_LinBBT::GetSpecialBBmark() {
  // The table still belongs to this object and is freed by its destructor, so a caller must
  // neither free it nor use it afterwards.
  return m_bb_mark_tbl;
}
