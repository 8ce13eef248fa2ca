// Scheme 51 "Voicemate2": fixed regions, floating pairs and a triple, three
// areas and a tail, with a per-DUT management page and rewritten address
// tables.
#include "schemes/partition/BBMgr_Voicemate2.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/Voicemate2Layout.h"

BB_REGISTER_SCHEME(BBMgr_Voicemate2, 51, "Voicemate2", "BBMgr_Voicemate2");

namespace {

const char kFile[] = "BBMgr_Voicemate2";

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
  for (uint32_t m = 0; m < kAreas; ++m) AreaImagesRead(AreaStart(m), 30 * m);
  for (uint32_t k = 0; k < 2; ++k) ImageRead(kTableBlock + k, kTableSlot + k);
  ProgramSelect(kGapFirst, kGapBlock);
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
  const uint32_t* pairs[4];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) pairs[d] = m_area_pair[d][m];
  AreaTranslate(c, AreaStart(m), pairs, physical);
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
  for (uint32_t m = 0; m < kAreas; ++m) {
    for (uint32_t k = 0; k < 6; ++k) CopiesReset(30 * m + k);
  }
  for (uint32_t k = 0; k < 2; ++k) CopiesReset(kTableSlot + k);
}

bool BBMgr_Voicemate2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* r = m_region[d];
    r[0] = Assign_Dynamic_Region(d, kMgmtBlock, 2);
    for (uint32_t i = 1; i < kPairs; ++i) r[i] = Assign_Dynamic_Region(d, r[i - 1] + 2, 2);
    r[kTriple] = Assign_Dynamic_Region(d, r[kPairs - 1] + 2, 3);
    for (uint32_t m = 0; m < kAreas; ++m) {
      AreaPairsAssign(d, AreaStart(m), m_area_pair[d][m]);
    }
    if (m_mgmt_page[d] != nullptr) BuildPage(d);
  }
  PatchTables();
  return DroppedBlocksReport();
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
  for (uint32_t m = 0; m < kAreas; ++m) AreaEntriesStore(dut, m, AreaStart(m), m_area_pair[dut][m]);
  Store_ECC_Into_Managment_Block(dut, 1, tools_calculate_ecc(page + 128, 128));
  BadEntriesStore(dut);
}

void BBMgr_Voicemate2::PatchTables() {
  if (m_workspace_p == nullptr) return;
  for (uint32_t m = 0; m < kAreas; ++m) AreaTablesPatch(30 * m);
  // Block 79: every entry moves into the triple's last block.
  uint32_t target[4];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) target[d] = m_region[d][kTriple] + 2;
  TableMove(kTableSlot, target);
}
