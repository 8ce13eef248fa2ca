// Scheme 72 "Techsonic Mode5 style". List page: the 13 characters
// "NAND002GMODE5", 0x00, 0xFF 0xFF, the entry count plus 1 as 16 bits, low
// byte first, 0x00 0x00, then each listed bad block as 16 bits, low byte
// first; the rest of the page is 0xFF.
#include "badblock/BBMgr_MODE5.h"

#include <cstring>

#include "badblock/TechsonicListPage.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BBMgr_MODE5";
const char kSignature[] = "NAND002GMODE5";

}  // namespace

const char* const BBMgr_MODE5::m_spec_func_offset = "device blocks offset";

BBMgr_MODE5::BBMgr_MODE5(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_list_page{nullptr, nullptr, nullptr, nullptr},
      m_dev_blk_offset(0) {}

void BBMgr_MODE5::Initialize() {
  BadBlockMgr::Initialize();
  for (auto& page : m_list_page) {
    if (page == nullptr) {
      page = new unsigned char[m_pagebuf_sz_bytes];
      memset(page, 0xFF, m_pagebuf_sz_bytes);
    }
  }
  m_api_p->SFValueGet(m_spec_func_offset, &m_dev_blk_offset);
  const uint32_t n = NumBlocksProgGet();
  m_api_p->SectorEnableSet(1, n - 1, 1);
  m_api_p->SectorEnableSet(0, n - 1, 1);
  m_api_p->SectorEnableCommit();
}

uint32_t BBMgr_MODE5::NumBlocksProgGet() {
  const uint32_t a = AvailableBlocks();
  if (m_img_blocks < a) return m_img_blocks;
  return m_dev_blk_offset == 0 ? a + 1 : a;
}

uint32_t BBMgr_MODE5::NumBlocksReadGet() {
  const uint32_t a = AvailableBlocks();
  return m_img_blocks < a ? m_img_blocks : a;
}

void BBMgr_MODE5::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (m_dev_blk_offset == 0 && logical == NumBlocksProgGet() - 1) {
    BlockNumTranslate(0, physical, 0);
    return;
  }
  // The offset is summed in 64 bits: a sum that wraps in 32 bits would land
  // on a low block and overwrite the device's first blocks.
  const uint64_t shifted = uint64_t{logical} + m_dev_blk_offset + 1;
  if (shifted >= m_dev_blocks) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = 0xFFFFFFFFu;
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  BlockNumTranslate(static_cast<uint32_t>(shifted), physical, 0);
}

void BBMgr_MODE5::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  const uint32_t n = NumBlocksProgGet();
  if (n < block || m_pages_per_blk < page) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  if (m_dev_blk_offset == 0 && block == n - 1) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = m_list_page[d];
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
}

void BBMgr_MODE5::BuildListPage(int dut) {
  unsigned char* page = m_list_page[dut];
  if (page == nullptr) return;
  techsonic::ListPageFill(page, m_pagebuf_sz_bytes, kSignature, 2, m_bad_blk_list[dut], m_bad_blk_cnt[dut]);
}

bool BBMgr_MODE5::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) BuildListPage(d);
  return false;
}

BBMgr_MODE5::~BBMgr_MODE5() {
  plat::DebugPrintf("BBMgr_MODE5: dtor\n");
  for (auto& page : m_list_page) {
    delete[] page;
    page = nullptr;
  }
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Techsonic Mode5 style";
static const char* _BBFileName = "BBMgr_MODE5";
static uint32_t _BBUniqueID = 72;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_MODE5::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_MODE5::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_MODE5>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
