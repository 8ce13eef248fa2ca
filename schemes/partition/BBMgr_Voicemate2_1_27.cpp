// Scheme 65 "Voicemate2": fixed regions, a floating block, pairs and two
// quadruples, 4 or 5 language areas up to the device's end, with a per-DUT
// management page and rewritten address tables.
#include "schemes/partition/BBMgr_Voicemate2_1_27.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/Voicemate2Layout.h"

BB_REGISTER_SCHEME(BBMgr_Voicemate2_1, 65, "Voicemate2", "BBMgr_Voicemate2_1_27");

namespace {

const char kFile[] = "BBMgr_Voicemate2_1_27";
const char kLanguageCnt[] = "Voicemate2 - language cnt";

constexpr uint32_t kPairs = 7;
constexpr uint32_t kGapFirst = 88;
constexpr uint32_t kGapBlock = 128;
// The two tables with their check-code blocks: 80 / 81 in slots 0 / 1 and
// 84 / 85 in slots 10 / 11; the areas from slot 20.
constexpr uint32_t kQTable = 80;
constexpr uint32_t kRTable = 84;
constexpr uint32_t kAreaSlot0 = 20;

}  // namespace

BBMgr_Voicemate2_1::BBMgr_Voicemate2_1(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : Voicemate2Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset, kFile),
      m_region{},
      m_area_pair{},
      m_language_cnt(0) {}

BBMgr_Voicemate2_1::~BBMgr_Voicemate2_1() {
  plat::DebugPrintf("BBMgr_Voicemate2_1: dtor\n");
}

void BBMgr_Voicemate2_1::Initialize() {
  uint32_t cnt = 0;
  SFValueGetPrivate(kLanguageCnt, &cnt, __LINE__, kFile);
  if (cnt != 4 && cnt != 5) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Parameter out of range: Voicemate2 - language cnt ");
    return;
  }
  m_language_cnt = cnt;
  // The fixed regions end at block 449 below the first area, and the page
  // must hold 200 bad-block entries from byte 256.
  if (m_dev_blocks < 398 * cnt + 449) {
    Raise(ALG_ERR_INTERNAL, __LINE__, kFile, "Device too small for the Voicemate2 layout.");
    return;
  }
  if (!BuffersGet(kAreaSlot0 + 30 * cnt)) return;
  ImageRead(kQTable, 0);
  ImageRead(kQTable + 1, 1);
  ImageRead(kRTable, 10);
  ImageRead(kRTable + 1, 11);
  for (uint32_t m = 0; m < cnt; ++m) AreaImagesRead(AreaStart(m), kAreaSlot0 + 30 * m);
  ProgramSelect(kGapFirst, kGapBlock);
  BadBlockMgr::Initialize();
}

void BBMgr_Voicemate2_1::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical >= m_dev_blocks) {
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
  if (logical == kMgmtBlock) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_region[d][kX0];
    return;
  }
  if (logical < kQTable) {
    const uint32_t i = (logical - kMgmtBlock - 1) / 2;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      physical[d] = m_region[d][kP1 + i] + (logical - kMgmtBlock - 1) % 2;
    return;
  }
  if (logical < kRTable) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_region[d][kQ] + (logical - kQTable);
    return;
  }
  if (logical < kGapFirst) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = m_region[d][kR] + (logical - kRTable);
    return;
  }
  if (logical <= kGapBlock) {
    // Block 128 takes every logical block of the gap; a DUT where it is bad
    // has no place for them.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      physical[d] = vm2::Listed(*this, d, kGapBlock) ? vm2::kUnmapped : kGapBlock;
    return;
  }
  if (logical < 385) {
    vm2::RegionSkip(*this, logical - 129, 129, 385, physical);
    return;
  }
  if (logical < 449) {
    vm2::RegionSkip(*this, logical - 385, 385, 449, physical);
    return;
  }
  const uint32_t a0 = AreaStart(0);
  if (logical < a0) {
    vm2::RegionSkip(*this, logical - 449, 449, a0, physical);
    return;
  }
  const uint32_t m = (logical - a0) / vm2::kAreaBlocks;
  const uint32_t c = (logical - a0) % vm2::kAreaBlocks;
  const uint32_t* pairs[4];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) pairs[d] = m_area_pair[d][m];
  AreaTranslate(c, AreaStart(m), pairs, physical);
}

int BBMgr_Voicemate2_1::ImageSlot(uint32_t block) const {
  if (block == kQTable || block == kQTable + 1) return static_cast<int>(block - kQTable);
  if (block == kRTable || block == kRTable + 1) return static_cast<int>(10 + block - kRTable);
  for (uint32_t m = 0; m < m_language_cnt; ++m) {
    for (uint32_t k = 0; k < 6; ++k) {
      if (block == AreaStart(m) + kAreaSlotBlocks[k]) return static_cast<int>(kAreaSlot0 + 30 * m + k);
    }
  }
  return -1;
}

uint32_t BBMgr_Voicemate2_1::CopySlot(uint32_t imageSlot, int dut) const {
  if (imageSlot < kAreaSlot0) return 10 * (imageSlot / 10) + 2 + 2 * dut + imageSlot % 10;
  const uint32_t s = imageSlot - kAreaSlot0;
  return kAreaSlot0 + 30 * (s / 30) + 6 * (dut + 1) + s % 30;
}

void BBMgr_Voicemate2_1::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_mgmt_page[d] == nullptr) continue;
    vm2::PageReset(m_mgmt_page[d], m_page_bytes);
    Store_Address_Into_Managment_Block(d, 1, kMgmtBlock);
    Store_Address_Into_Managment_Block(d, 22, 129);
    Store_Address_Into_Managment_Block(d, 24, 385);
    Store_Address_Into_Managment_Block(d, 26, 449);
  }
  if (m_workspace_p == nullptr) return;
  const uint32_t images[] = {0, 1, 10, 11};
  for (uint32_t s : images) CopiesReset(s);
  for (uint32_t m = 0; m < m_language_cnt; ++m) {
    for (uint32_t k = 0; k < 6; ++k) CopiesReset(kAreaSlot0 + 30 * m + k);
  }
}

bool BBMgr_Voicemate2_1::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* r = m_region[d];
    r[kX0] = Search_Valid_Block(d, kMgmtBlock);
    r[kP1] = Assign_Dynamic_Region(d, r[kX0] + 1, 2);
    for (uint32_t i = 1; i < kPairs; ++i) r[kP1 + i] = Assign_Dynamic_Region(d, r[kP1 + i - 1] + 2, 2);
    r[kQ] = Assign_Dynamic_Region(d, r[kP1 + kPairs - 1] + 2, 4);
    r[kR] = Assign_Dynamic_Region(d, r[kQ] + 4, 4);
    for (uint32_t m = 0; m < m_language_cnt; ++m) {
      AreaPairsAssign(d, AreaStart(m), m_area_pair[d][m]);
    }
    if (m_mgmt_page[d] != nullptr) BuildPage(d);
  }
  PatchTables();
  return DroppedBlocksReport();
}

void BBMgr_Voicemate2_1::BuildPage(int dut) {
  const uint32_t* r = m_region[dut];
  Store_Address_Into_Managment_Block(dut, 0, Search_Valid_Block(dut, 1));
  Store_Address_Into_Managment_Block(dut, 23, Search_Valid_Block(dut, 129));
  Store_Address_Into_Managment_Block(dut, 25, Search_Valid_Block(dut, 385));
  Store_Address_Into_Managment_Block(dut, 2, r[kX0]);
  for (uint32_t i = 0; i < kPairs; ++i) {
    Store_Address_Into_Managment_Block(dut, 3 + 2 * i, r[kP1 + i]);
    Store_Address_Into_Managment_Block(dut, 4 + 2 * i, r[kP1 + i] + 2);
  }
  Store_Address_Into_Managment_Block(dut, 17, r[kQ]);
  Store_Address_Into_Managment_Block(dut, 18, r[kQ] + 4);
  Store_Address_Into_Managment_Block(dut, 19, r[kR]);
  Store_Address_Into_Managment_Block(dut, 20, r[kR] + 4);
  Store_Address_Into_Managment_Block(dut, 21, r[kR] + 4);
  unsigned char* page = m_mgmt_page[dut];
  Store_ECC_Into_Managment_Block(dut, 0, tools_calculate_ecc(page, 128));
  for (uint32_t m = 0; m < m_language_cnt; ++m) AreaEntriesStore(dut, m, AreaStart(m), m_area_pair[dut][m]);
  Store_ECC_Into_Managment_Block(dut, 1, tools_calculate_ecc(page + 128, 128));
  BadEntriesStore(dut);
}

void BBMgr_Voicemate2_1::PatchTables() {
  if (m_workspace_p == nullptr) return;
  for (uint32_t m = 0; m < m_language_cnt; ++m) AreaTablesPatch(kAreaSlot0 + 30 * m);
  // Blocks 80 and 84: every entry moves into the third block of Q or R.
  uint32_t target[4];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) target[d] = m_region[d][kQ] + 2;
  TableMove(0, target);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) target[d] = m_region[d][kR] + 2;
  TableMove(10, target);
}
