// Scheme 51 "Voicemate2": fixed regions, floating pairs and a triple, three
// areas and a tail, with a per-DUT management page and rewritten address
// tables.
#include "schemes/partition/BBMgr_Voicemate2.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/Voicemate2Layout.h"

namespace {

const char kFile[] = "BBMgr_Voicemate2";

constexpr uint32_t kMgmtBlock = 65;
constexpr uint32_t kPairs = 7;
constexpr uint32_t kTriple = 7;  // index of T among the region starts
constexpr uint32_t kGapFirst = 82;
constexpr uint32_t kGapBlock = 192;
constexpr uint32_t kTail = 330;
constexpr uint32_t kTableBlock = 79;  // with its check-code block 80
constexpr uint32_t kTableSlot = 90;

}  // namespace

BBMgr_Voicemate2::BBMgr_Voicemate2(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : Voicemate2Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset, kFile),
      m_region{},
      m_area_pair{} {}

BBMgr_Voicemate2::~BBMgr_Voicemate2() {
  plat::DebugPrintf("BBMgr_Voicemate2: dtor\n");
}

void BBMgr_Voicemate2::Initialize() {
  // The fixed regions end at block 513 below the first area, and the page
  // must hold 200 bad-block entries from byte 256.
  if (m_dev_blocks < 1524 + 513) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Device too small for the Voicemate2 layout.");
    return;
  }
  if (!BuffersGet(kSlots)) return;
  const uint32_t blockBytes = BlockBytes();
  for (uint32_t m = 0; m < kAreas; ++m) {
    for (uint32_t k = 0; k < 6; ++k) {
      void* dst = Slot(30 * m + k);
      m_api_p->ImageBufGet(uint64_t{AreaStart(m) + kAreaSlotBlocks[k]} * blockBytes, &dst, blockBytes);
    }
  }
  for (uint32_t k = 0; k < 2; ++k) {
    void* dst = Slot(kTableSlot + k);
    m_api_p->ImageBufGet(uint64_t{kTableBlock + k} * blockBytes, &dst, blockBytes);
  }
  ProgramSelect(kMgmtBlock, kGapFirst, kGapBlock);
  BadBlockMgr::Initialize();
}

void BBMgr_Voicemate2::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t dev = m_dev_blocks;
  if (logical >= dev) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  if (logical == 0) {
    BBMgr_Skip::BlockNumTranslate(logical, physical);
    return;
  }
  if (logical < kMgmtBlock) {
    vm2::RegionSkip(*this, logical - 1, 1, kMgmtBlock, physical);
    return;
  }
  if (logical < kTableBlock) {
    const uint32_t i = (logical - kMgmtBlock) / 2;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_region[d][i] + (logical - kMgmtBlock) % 2;
    return;
  }
  if (logical < kGapFirst) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_region[d][kTriple] + (logical - kTableBlock);
    return;
  }
  if (logical <= kGapBlock) {
    // Block 192 takes every logical block of the gap; a DUT where it is bad
    // has no place for them.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      physical[d] = vm2::Listed(*this, d, kGapBlock) ? vm2::kUnmapped : kGapBlock;
    return;
  }
  if (logical < 449) {
    vm2::RegionSkip(*this, logical - 193, 193, 449, physical);
    return;
  }
  if (logical < 513) {
    vm2::RegionSkip(*this, logical - 449, 449, 513, physical);
    return;
  }
  const uint32_t a0 = AreaStart(0);
  if (logical < a0) {
    vm2::RegionSkip(*this, logical - 513, 513, a0, physical);
    return;
  }
  if (logical >= dev - kTail) {
    vm2::RegionSkip(*this, logical - (dev - kTail), dev - kTail, dev, physical);
    return;
  }
  const uint32_t m = (logical - a0) / vm2::kAreaBlocks;
  const uint32_t c = (logical - a0) % vm2::kAreaBlocks;
  const uint32_t a = AreaStart(m);
  if (c < 4) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_area_pair[d][m][c / 2] + c % 2;
    return;
  }
  if (c < vm2::kAreaUpper) {
    // Each DUT skips from behind its second pair up to the area's upper region.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      uint32_t p[4];
      const uint32_t s = m_area_pair[d][m][1] + 2;
      if (s >= a + vm2::kAreaUpper) {
        physical[d] = vm2::kUnmapped;
        continue;
      }
      vm2::RegionSkip(*this, c - 4, s, a + vm2::kAreaUpper, p);
      physical[d] = p[d];
    }
    return;
  }
  vm2::RegionSkip(*this, c - vm2::kAreaUpper, a + vm2::kAreaUpper, a + vm2::kAreaBlocks, physical);
}

uint32_t BBMgr_Voicemate2::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_Voicemate2::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

int BBMgr_Voicemate2::ImageSlot(uint32_t block) const {
  if (block == kTableBlock || block == kTableBlock + 1)
    return static_cast<int>(kTableSlot + block - kTableBlock);
  for (uint32_t m = 0; m < kAreas; ++m) {
    for (uint32_t k = 0; k < 6; ++k) {
      if (block == AreaStart(m) + kAreaSlotBlocks[k]) return static_cast<int>(30 * m + k);
    }
  }
  return -1;
}

uint32_t BBMgr_Voicemate2::CopySlot(uint32_t imageSlot, int dut) const {
  if (imageSlot >= kTableSlot) return kTableSlot + 2 + 2 * dut + (imageSlot - kTableSlot);
  return 30 * (imageSlot / 30) + 6 * (dut + 1) + imageSlot % 30;
}

void BBMgr_Voicemate2::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  if (page == 0 && (block == 0 || block == kMgmtBlock)) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_mgmt_page[d];
    return;
  }
  const int slot = ImageSlot(block);
  if (slot >= 0 && page < m_pages_per_blk && m_workspace_p != nullptr) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      data[d] = Slot(CopySlot(static_cast<uint32_t>(slot), d)) + size_t{page} * m_page_bytes;
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

void BBMgr_Voicemate2::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  const uint32_t dev = m_dev_blocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_mgmt_page[d] == nullptr) continue;
    vm2::PageReset(m_mgmt_page[d], m_page_bytes);
    Store_Address_Into_Managment_Block(d, 1, kMgmtBlock);
    Store_Address_Into_Managment_Block(d, 19, 193);
    Store_Address_Into_Managment_Block(d, 21, 449);
    Store_Address_Into_Managment_Block(d, 23, 513);
    Store_Address_Into_Managment_Block(d, 24, dev - kTail);
    Store_Address_Into_Managment_Block(d, 25, dev);
  }
  if (m_workspace_p == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (uint32_t s = 0; s < kTableSlot + 2; ++s) {
      if (s < kTableSlot && s % 30 >= 6) continue;
      memcpy(Slot(CopySlot(s, d)), Slot(s), BlockBytes());
    }
  }
}

bool BBMgr_Voicemate2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* r = m_region[d];
    r[0] = Assign_Dynamic_Region(d, kMgmtBlock, 2);
    for (uint32_t i = 1; i < kPairs; ++i) r[i] = Assign_Dynamic_Region(d, r[i - 1] + 2, 2);
    r[kTriple] = Assign_Dynamic_Region(d, r[kPairs - 1] + 2, 3);
    for (uint32_t m = 0; m < kAreas; ++m) {
      m_area_pair[d][m][0] = Assign_Dynamic_Region(d, AreaStart(m), 2);
      m_area_pair[d][m][1] = Assign_Dynamic_Region(d, m_area_pair[d][m][0] + 2, 2);
    }
    if (m_mgmt_page[d] != nullptr) BuildPage(d);
  }
  PatchTables();
  return false;
}

void BBMgr_Voicemate2::BuildPage(int dut) {
  const uint32_t* r = m_region[dut];
  Store_Address_Into_Managment_Block(dut, 0, Search_Valid_Block(dut, 1));
  Store_Address_Into_Managment_Block(dut, 20, Search_Valid_Block(dut, 193));
  Store_Address_Into_Managment_Block(dut, 22, Search_Valid_Block(dut, 449));
  for (uint32_t i = 0; i < kPairs; ++i) {
    Store_Address_Into_Managment_Block(dut, 2 + 2 * i, r[i]);
    Store_Address_Into_Managment_Block(dut, 3 + 2 * i, r[i] + 2);
  }
  Store_Address_Into_Managment_Block(dut, 16, r[kTriple]);
  Store_Address_Into_Managment_Block(dut, 17, r[kTriple] + 3);
  Store_Address_Into_Managment_Block(dut, 18, r[kTriple] + 3);
  unsigned char* page = m_mgmt_page[dut];
  Store_ECC_Into_Managment_Block(dut, 0, tools_calculate_ecc(page, 128));
  for (uint32_t m = 0; m < kAreas; ++m) {
    const uint32_t a = AreaStart(m), e = vm2::kAreaEntry + 6 * m;
    const uint32_t upper = Search_Valid_Block(dut, a + vm2::kAreaUpper);
    Store_Address_Into_Managment_Block(dut, e, m_area_pair[dut][m][0]);
    Store_Address_Into_Managment_Block(dut, e + 1, m_area_pair[dut][m][1]);
    Store_Address_Into_Managment_Block(dut, e + 2, a + vm2::kAreaUpper);
    Store_Address_Into_Managment_Block(dut, e + 3, upper);
    Store_Address_Into_Managment_Block(dut, e + 4, Search_Valid_Block(dut, upper + 1));
    Store_Address_Into_Managment_Block(dut, e + 5, a + vm2::kAreaBlocks);
  }
  Store_ECC_Into_Managment_Block(dut, 1, tools_calculate_ecc(page + 128, 128));
  for (uint32_t k = 0; k < m_bad_blk_cnt[dut]; ++k)
    Store_Address_Into_Managment_Block(dut, vm2::kBadEntry + k, m_bad_blk_list[dut][k].dwBadBlk);
}

void BBMgr_Voicemate2::PatchTables() {
  if (m_workspace_p == nullptr) return;
  const uint32_t abs = AddressBlockSize();
  unsigned char* copies[4];
  unsigned char* codes[4];
  // Area tables: every entry follows its block's translation on each DUT.
  const vm2::Retarget follow = [this, abs](uint32_t v, uint32_t out[4]) {
    const uint32_t b = v / abs;
    uint32_t p[4];
    BlockNumTranslate(b, p);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (p[d] != b && p[d] != vm2::kUnmapped) out[d] = v + (p[d] - b) * abs;
    }
  };
  // The pair table and its code block: A(m)+0 / +2, +1 / +3, +68 / +69.
  static const uint32_t kTables[3][2] = {{0, 2}, {1, 3}, {4, 5}};
  for (uint32_t m = 0; m < kAreas; ++m) {
    for (const auto& t : kTables) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        copies[d] = Slot(CopySlot(30 * m + t[0], d));
        codes[d] = Slot(CopySlot(30 * m + t[1], d));
      }
      vm2::PatchTable(Slot(30 * m + t[0]), copies, codes, BlockBytes(), follow);
    }
  }
  // Block 79: every entry moves into the triple's last block.
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    copies[d] = Slot(CopySlot(kTableSlot, d));
    codes[d] = Slot(CopySlot(kTableSlot + 1, d));
  }
  vm2::PatchTable(Slot(kTableSlot), copies, codes, BlockBytes(), [this, abs](uint32_t v, uint32_t out[4]) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const uint32_t t = m_region[d][kTriple] + 2;
      if (v / abs != t) out[d] = t * abs + v % abs;
    }
  });
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Voicemate2";
static const char* _BBFileName = "BBMgr_Voicemate2";
static uint32_t _BBUniqueID = 51;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Voicemate2::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Voicemate2::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Voicemate2>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
