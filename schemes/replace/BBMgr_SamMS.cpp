// Scheme 16 "Samsung Windows CE style": bad blocks replaced top down from
// just below the socket's table block, the highest good block of the
// device. The table block's pages 1 onward hold the BFFI table, one 16-bit
// slot per device block (its replacement, or 0xFFFF) after a bad count,
// whose full pages carry image page 0's spare area with a 3-byte code; the
// image is programmed shifted by one page, its page 0 going to page 0 of the
// table block. The bad-block mark is at spare offset 2.
#include "schemes/replace/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "ecc/Hamming512.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_SamMS";

constexpr uint32_t kMarkOffset = 2;
constexpr uint32_t kEccSpareOffset = 8;
constexpr uint32_t kMaxBlocks = 0xFFFF;  // block numbers are 16-bit in the table

}  // namespace

// Placed like every scheme, but with the bad-block mark at spare offset 2.
BB_REGISTER_SCHEME_CTOR(16, "Samsung Windows CE style", "BBMgr_SamMS",
                        (&BadBlockMgr::ConstructScheme<BBMgr_SamMS, kMarkOffset>));

BBMgr_SamMS::BBMgr_SamMS(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_spareBytes(m_spare_sz_bytes) {}

void BBMgr_SamMS::Initialize() {
  const uint32_t page = m_page_sz_bytes;
  auto take = [this](unsigned char*& buf, uint32_t bytes) {
    if (buf == nullptr) buf = static_cast<unsigned char*>(m_api_p->MemAlloc(bytes));
    if (buf == nullptr) Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of BFFI buffers Failed.");
  };
  take(m_imgPage0_p, page);
  take(m_nextPage_p, page);
  take(m_spare0_p, m_spareBytes);
  // A short image leaves the rest of page 0 erased rather than undefined.
  memset(m_imgPage0_p, 0xFF, page);
  void* dst = m_imgPage0_p;
  m_api_p->ImageBufGet(0, &dst, page);
  memcpy(m_spare0_p, m_imgPage0_p + m_mainarea_sz_bytes, m_spareBytes);

  // The table needs one slot per device block and the count within N - 1
  // pages, and 16-bit block numbers.
  const uint64_t slots = 1 + uint64_t{m_dev_blocks} +
                         (MainSlots() == 0 ? 0 : uint64_t{SpareSlots()} * (m_dev_blocks / MainSlots()));
  const uint64_t room =
      m_pages_per_blk == 0 ? 0 : uint64_t{m_pages_per_blk - 1} * (MainSlots() + SpareSlots());
  if (MainSlots() == 0 || m_mainarea_sz_bytes % 2 != 0 || m_spare_sz_bytes % 2 != 0 || slots > room ||
      m_dev_blocks > kMaxBlocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "BFFI table does not fit the table block");
    return;
  }
  if (m_blk_bad_max >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad block limit exceeds the device");
    return;
  }

  m_bffiBytes = (m_pages_per_blk - 1) * page;
  for (DutTable& t : m_dut) take(t.m_bffi_p, m_bffiBytes);
  BadBlockMgr::Initialize();
}

bool BBMgr_SamMS::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

unsigned char* BBMgr_SamMS::GetPointerToBlockInBBFI(unsigned char* table, uint32_t block) const {
  // Slots are counted over main and spare: each page's spare slots are
  // passed over. On an 8-bit bus the page holds half as many slots as bytes.
  const uint32_t slot = 1 + block + SpareSlots() * ((block + 1) / MainSlots());
  return table + 2 * size_t{slot};
}

void BBMgr_SamMS::FailSocket(int dut, bool& stop) {
  char msg[96];
  snprintf(msg, sizeof msg, "Number of bad blocks exceeds maximum on dut%d", SocketNumChange(dut + 1));
  m_api_p->EvtLogWrite(msg);
  if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0)
    stop = true;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const uint32_t x = m_blk_bad_max;
  const uint32_t mainSlots = MainSlots();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    DutTable& t = m_dut[d];
    t.m_tableBlk = 0;
    t.m_badCount = 0;
    memset(t.m_bffi_p, 0xFF, m_bffiBytes);

    uint32_t top = m_dev_blocks - 1;
    for (uint32_t walked = 0; walked <= x && Listed(d, top) && top > 0; ++walked) {
      ++t.m_badCount;
      --top;
    }
    t.m_tableBlk = top;
    if (t.m_badCount >= x) {
      FailSocket(d, stop);
      continue;
    }

    uint16_t c = static_cast<uint16_t>(top - 1);
    for (uint32_t j = 0; j < m_dev_blocks; ++j) {
      unsigned char* slot = GetPointerToBlockInBBFI(t.m_bffi_p, j);
      if (!Listed(d, j)) {
        plat::PutLE16(slot, 0xFFFF);
      } else {
        ++t.m_badCount;
        while (Listed(d, c) && t.m_badCount <= x) {
          --c;
          ++t.m_badCount;
        }
        plat::PutLE16(slot, c);
        --c;
      }
    }
    if (t.m_badCount >= x) FailSocket(d, stop);
    plat::PutLE16(t.m_bffi_p, static_cast<uint16_t>(t.m_badCount));

    // Full table pages, the one that ends with the slot of a block j with
    // (j + 2) mod M = 0, get image page 0's spare and the code of their
    // first 512 bytes. Done once the count is in slot 0, which the first
    // page's code covers.
    for (uint32_t j = mainSlots - 2; j < m_dev_blocks; j += mainSlots) {
      unsigned char* spare = GetPointerToBlockInBBFI(t.m_bffi_p, j) + 2;
      memcpy(spare, m_spare0_p, m_spareBytes);
      // The code needs a 512-byte main area and room in the spare.
      if (m_mainarea_sz_bytes >= 512 && m_spareBytes >= kEccSpareOffset + 3) {
        make_ecc_512(spare - m_mainarea_sz_bytes);
        memcpy(spare + kEccSpareOffset, ecc_gen, 3);
      }
    }
  }
  return stop;
}

void BBMgr_SamMS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  const uint32_t table = TableLogical();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (logical == table) {
      physical[d] = m_dut[d].m_tableBlk;
      continue;
    }
    physical[d] = logical;
    if (logical >= m_dev_blocks || m_dut[d].m_bffi_p == nullptr) continue;
    const uint16_t v = plat::GetLE16(GetPointerToBlockInBBFI(m_dut[d].m_bffi_p, logical));
    if (v != 0xFFFF) physical[d] = v;
  }
}

uint32_t BBMgr_SamMS::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_SamMS::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_SamMS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  const uint32_t n = m_pages_per_blk;
  if (block == TableLogical()) {
    if (page == 0) {
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_imgPage0_p;
    } else {
      if (uint64_t{page} * m_page_sz_bytes > m_bffiBytes) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Bad pBFFI");
        return;
      }
      for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        data[d] = m_dut[d].m_bffi_p + size_t{page - 1} * m_page_sz_bytes;
      }
    }
    mode = DATA_MODE_PER_DUT;
    return;
  }
  if (page + 1 < n) {
    BasePageDataGet(block, page + 1, mode, data, info);
    return;
  }
  if (page + 1 == n && block == info.first_sect + info.num_sects - 1) {
    // The slice ends here: the next block's page 0 comes from the image.
    // An image that ends first leaves the page erased.
    memset(m_nextPage_p, 0xFF, m_page_sz_bytes);
    void* dst = m_nextPage_p;
    m_api_p->ImageBufGet((uint64_t{block} + 1) * n * m_page_sz_bytes, &dst, m_page_sz_bytes);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_nextPage_p;
    return;
  }
  if (page + 1 == n) {
    BasePageDataGet(block + 1, 0, mode, data, info);
    return;
  }
  Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
}

BBMgr_SamMS::~BBMgr_SamMS() {
  plat::DebugPrintf("BBMgr_SamMS: dtor\n");
  for (DutTable& t : m_dut) {
    if (t.m_bffi_p != nullptr) m_api_p->MemFree(t.m_bffi_p);
    t.m_bffi_p = nullptr;
  }
  for (unsigned char** p : {&m_imgPage0_p, &m_nextPage_p, &m_spare0_p}) {
    if (*p != nullptr) m_api_p->MemFree(*p);
    *p = nullptr;
  }
}
