#include "schemes/partition/Voicemate2Scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "schemes/partition/Voicemate2Layout.h"

Voicemate2Scheme::Voicemate2Scheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset, const char* file)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_mgmt_page{nullptr, nullptr, nullptr, nullptr},
      m_workspace_p(nullptr),
      m_main_bytes(mainarea_sz * (data_width / 8u)),
      m_spare_bytes(spare_sz * (data_width / 8u)),
      m_page_bytes(m_main_bytes + m_spare_bytes),
      m_file(file) {}

Voicemate2Scheme::~Voicemate2Scheme() {
  for (unsigned char*& p : m_mgmt_page) {
    if (p != nullptr) m_api_p->MemFree(p);
    p = nullptr;
  }
}

bool Voicemate2Scheme::BuffersGet(uint32_t slots) {
  if (m_page_bytes < vm2::kPageBytesMin) {
    Raise(ALG_ERR_INTERNAL, __LINE__, m_file, "Page size not supported by the management page.");
    return false;
  }
  for (unsigned char*& p : m_mgmt_page) {
    if (p == nullptr) p = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_bytes));
    if (p == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, m_file, "Allocation of management page failed.");
      return false;
    }
  }
  void* ws = nullptr;
  const uint32_t size = m_api_p->WorkSpaceGet(&ws);
  if (ws == nullptr || uint64_t{size} < uint64_t{slots} * BlockBytes()) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, m_file, "Work Space not large enough, check Database !!!");
    return false;
  }
  m_workspace_p = static_cast<unsigned char*>(ws);
  return true;
}

void Voicemate2Scheme::ProgramSelect(uint32_t gapFirst, uint32_t gapBlock) {
  m_api_p->SectorEnableSet(1, kMgmtBlock, 1);
  for (uint32_t b = gapFirst; b < gapBlock; ++b) m_api_p->SectorEnableSet(1, b, 0);
  m_api_p->SectorEnableCommit();
}

void Voicemate2Scheme::Store_Address_Into_Managment_Block(int dut, uint32_t index, uint32_t block) {
  plat::PutBE32(m_mgmt_page[dut] + vm2::EntryOffset(index), block * AddressBlockSize());
}

void Voicemate2Scheme::Store_ECC_Into_Managment_Block(int dut, int half, uint32_t code) {
  plat::PutBE32(m_mgmt_page[dut] + (half == 0 ? vm2::kFirstCodeAt : vm2::kSecondCodeAt), code);
}

uint32_t Voicemate2Scheme::tools_calculate_ecc(const unsigned char* data, uint32_t n) {
  return vm2::CheckCode(data, n);
}

uint32_t Voicemate2Scheme::Search_Valid_Block(int dut, uint32_t start) {
  return vm2::FirstGood(*this, dut, start);
}

uint32_t Voicemate2Scheme::Assign_Dynamic_Region(int dut, uint32_t start, uint32_t n) {
  return vm2::GoodRun(*this, dut, start, n);
}

uint8_t Voicemate2Scheme::SwapByte(uint8_t v) {
  return vm2::SwapByte(v);
}

void Voicemate2Scheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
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

void Voicemate2Scheme::ImageRead(uint32_t block, uint32_t slot) {
  const uint32_t blockBytes = BlockBytes();
  void* dst = Slot(slot);
  m_api_p->ImageBufGet(uint64_t{block} * blockBytes, &dst, blockBytes);
}

// A region's bad blocks push its last image blocks past the region's end,
// and such a block is left out on that DUT. An erased block there loses
// nothing; one that holds data cannot be placed: the DUT is reported with
// the block, as the partition schemes report a partition without room.
bool Voicemate2Scheme::DroppedBlocksReport() {
  const uint32_t blockBytes = BlockBytes();
  std::vector<unsigned char> buf(blockBytes);
  bool reported[MAX_SOCKET_NUM] = {false, false, false, false};
  bool stop = false;
  for (uint32_t l = 1; l < m_dev_blocks; ++l) {
    if (m_api_p->SectorEnableGet(1, l) == 0) continue;
    uint32_t phys[MAX_SOCKET_NUM];
    BlockNumTranslate(l, phys);
    bool dropped = false;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) dropped = dropped || (!reported[d] && phys[d] == vm2::kUnmapped);
    if (!dropped) continue;
    std::fill(buf.begin(), buf.end(), 0xFF);
    void* dst = buf.data();
    m_api_p->ImageBufGet(uint64_t{l} * blockBytes, &dst, blockBytes);
    const unsigned char* data = static_cast<const unsigned char*>(dst);
    if (std::all_of(data, data + blockBytes, [](unsigned char b) { return b == 0xFF; })) continue;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (reported[d] || phys[d] != vm2::kUnmapped) continue;
      reported[d] = true;
      char line[96];
      snprintf(line, sizeof line, "Image block %u has no block in its region on DUT%d \n",
               static_cast<unsigned>(l), SocketNumChange(d + 1));
      if (DutUnusable(d, line)) stop = true;
    }
  }
  return stop;
}

void Voicemate2Scheme::AreaImagesRead(uint32_t areaStart, uint32_t slot) {
  for (uint32_t k = 0; k < 6; ++k) ImageRead(areaStart + kAreaSlotBlocks[k], slot + k);
}

void Voicemate2Scheme::CopiesReset(uint32_t imageSlot) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    memcpy(Slot(CopySlot(imageSlot, d)), Slot(imageSlot), BlockBytes());
}

void Voicemate2Scheme::AreaEntriesStore(int dut, uint32_t m, uint32_t a, const uint32_t pair[2]) {
  const uint32_t e = vm2::kAreaEntry + 6 * m;
  const uint32_t upper = Search_Valid_Block(dut, a + vm2::kAreaUpper);
  Store_Address_Into_Managment_Block(dut, e, pair[0]);
  Store_Address_Into_Managment_Block(dut, e + 1, pair[1]);
  Store_Address_Into_Managment_Block(dut, e + 2, a + vm2::kAreaUpper);
  Store_Address_Into_Managment_Block(dut, e + 3, upper);
  Store_Address_Into_Managment_Block(dut, e + 4, Search_Valid_Block(dut, upper + 1));
  Store_Address_Into_Managment_Block(dut, e + 5, a + vm2::kAreaBlocks);
}

void Voicemate2Scheme::BadEntriesStore(int dut) {
  for (uint32_t k = 0; k < m_bad_blk_cnt[dut]; ++k)
    Store_Address_Into_Managment_Block(dut, vm2::kBadEntry + k, m_bad_blk_list[dut][k].dwBadBlk);
}

void Voicemate2Scheme::AreaTablesPatch(uint32_t slot) {
  const uint32_t abs = AddressBlockSize();
  const vm2::Retarget follow = [this, abs](uint32_t v, uint32_t out[4]) {
    const uint32_t b = v / abs;
    uint32_t p[4];
    BlockNumTranslate(b, p);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (p[d] != b && p[d] != vm2::kUnmapped) out[d] = v + (p[d] - b) * abs;
    }
  };
  static const uint32_t kTables[3][2] = {{0, 2}, {1, 3}, {4, 5}};
  unsigned char* copies[4];
  unsigned char* codes[4];
  for (const auto& t : kTables) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      copies[d] = Slot(CopySlot(slot + t[0], d));
      codes[d] = Slot(CopySlot(slot + t[1], d));
    }
    vm2::PatchTable(Slot(slot + t[0]), copies, codes, BlockBytes(), follow);
  }
}

void Voicemate2Scheme::TableMove(uint32_t slot, const uint32_t target[4]) {
  const uint32_t abs = AddressBlockSize();
  unsigned char* copies[4];
  unsigned char* codes[4];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    copies[d] = Slot(CopySlot(slot, d));
    codes[d] = Slot(CopySlot(slot + 1, d));
  }
  vm2::PatchTable(Slot(slot), copies, codes, BlockBytes(), [abs, target](uint32_t v, uint32_t out[4]) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (v / abs != target[d]) out[d] = target[d] * abs + v % abs;
    }
  });
}

uint32_t Voicemate2Scheme::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t Voicemate2Scheme::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void Voicemate2Scheme::AreaPairsAssign(int dut, uint32_t a, uint32_t pair[2]) {
  pair[0] = Assign_Dynamic_Region(dut, a, 2);
  pair[1] = Assign_Dynamic_Region(dut, pair[0] + 2, 2);
}

void Voicemate2Scheme::AreaTranslate(uint32_t c, uint32_t a, const uint32_t* const pairs[4],
                                     uint32_t physical[4]) {
  if (c < 4) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = pairs[d][c / 2] + c % 2;
    return;
  }
  if (c < vm2::kAreaUpper) {
    // Each DUT skips from behind its second pair up to the area's upper region.
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      uint32_t p[4];
      const uint32_t s = pairs[d][1] + 2;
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
