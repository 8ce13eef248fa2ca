// Scheme 248 "Monahans with BCH ECC": the relocation layout of scheme 108
// with the boot ROM's BCH code (30 bytes over the first 2080 bytes of the
// page in device byte order) stored reversed in spare bytes 32-61 of the
// table page. It prints the texts of scheme 108.
#include "schemes/soc/BBMgr_Monahans_with_BCH_ECC.h"

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/soc/NrRelocTable.h"

namespace {

const char kFile[] = "BBMgr_Monahans_with_BCH_ECC";

constexpr uint16_t kLineSpare = 183;
constexpr uint16_t kLineMissingR = 186;
constexpr uint16_t kLineRRange = 188;
constexpr uint16_t kLineNoSpace = 190;
constexpr uint16_t kLineAllocReloc = 225;
constexpr uint16_t kLineAllocPage = 230;
constexpr uint16_t kLinePageRange = 436;
constexpr uint16_t kLineTranslate = 568;

constexpr uint32_t kCodedBytes = 2080;

}  // namespace

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_next_reserved_blk(dev_blocks) {}

void BBMgr_Monahans_with_BCH_ECC::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_spare_sz * m_dev_word_size != 64) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineSpare, kFile,
                   "Only Large page devices supportted by this BBM now");
  }
  m_reserved_blks = 16;
  if (m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blks) == 0) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineMissingR, kFile,
                   "Missed Special Feature 'MON: Number of Reserved blocks'");
  }
  if (m_reserved_blks > m_dev_blocks) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineRRange, kFile,
                   "the value of 'MON: Number of Reserved blocks' is over range!");
  }
  if (4 * uint64_t{m_reserved_blks} + 4 >= m_mainarea_sz_bytes) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineNoSpace, kFile, "No Enough space for the BB table\n");
  }
  plat::DebugPrintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved_blks));

  uint32_t value = 0;
  if (m_api_p->SFValueGet("Spare area", &value) != 0 && value != 0) {
    m_update_ecc = 1;
    plat::DebugPrintf("Need to Update ECC field\n");
  }
  value = 0;
  if (m_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &value) != 0 && value == 1) {
    m_force_ff_tables = 1;
  }
  m_api_p->SFValueGet("MON: Next Block of Reserved Area", &m_next_reserved_blk);
  // The code reads 2080 bytes of the page.
  if (m_update_ecc && m_pagebuf_sz_bytes < kCodedBytes) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineSpare, kFile,
                   "Only Large page devices supportted by this BBM now");
  }

  nrtable::DeselectReserve(*this, m_reserved_blks);
  nrtable::AllocBuffers(*this, m_reserved_blks, m_reloc_blks, m_table_page, kFile, kLineAllocReloc,
                        kLineAllocPage);
}

void BBMgr_Monahans_with_BCH_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  BlockNumTranslate(logical, physical, 0);
}

void BBMgr_Monahans_with_BCH_ECC::BlockNumTranslate(uint32_t logical, uint32_t physical[4], uint32_t) {
  nrtable::Translate(*this, m_reserved_blks, m_reloc_blks, logical, physical, kFile, kLineTranslate);
}

uint32_t BBMgr_Monahans_with_BCH_ECC::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_reserved_blks;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgr_Monahans_with_BCH_ECC::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Monahans_with_BCH_ECC::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                              unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    nrtable::Raise(*this, ALG_ERR_ADDRESS_RANGE, kLinePageRange, kFile, nullptr);
  }
  mode = DATA_MODE_COMMON;
  BasePageDataGet(block, page, mode, data, info);
  const int kind = nrtable::PageKind(*this, block, page);
  if (kind == 2 && m_force_ff_tables) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = nullptr;
    return;
  }
  if (kind != 1) return;

  mode = DATA_MODE_PER_DUT;
  const unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_table_page[d];
    nrtable::FillFromImage(*this, m_reserved_blks, image, p);
    if (m_update_ecc) PutCode(p);
    data[d] = p;
  }
}

void BBMgr_Monahans_with_BCH_ECC::PutCode(unsigned char* page) {
  if (m_dev_word_size != 2) {
    nrtable::PutBootRomCode(*this, page, page);
    return;
  }
  // The code is computed over the page in device byte order.
  auto* copy = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes));
  if (copy == nullptr) {
    nrtable::Raise(*this, ALG_ERR_PARAMETER, kLineAllocPage, kFile, "No Enough memory allocated\n");
  }
  for (uint32_t i = 0; i + 1 < m_pagebuf_sz_bytes; i += 2) {
    copy[i] = page[i + 1];
    copy[i + 1] = page[i];
  }
  nrtable::PutBootRomCode(*this, copy, page);
  m_api_p->MemFree(copy);
}

void BBMgr_Monahans_with_BCH_ECC::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                                  ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

bool BBMgr_Monahans_with_BCH_ECC::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return nrtable::Build(*this, m_reserved_blks, m_next_reserved_blk, true, 0, m_reloc_blks, m_table_page,
                        kFile, 0, false);
}

BBMgr_Monahans_with_BCH_ECC::~BBMgr_Monahans_with_BCH_ECC() {
  nrtable::FreeBuffers(*this, m_reloc_blks, m_table_page);
  plat::DebugPrintf("BBMgr_Monahans: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "Monahans with BCH ECC";
static const char* _BBFileName = "BBMgr_Monahans_with_BCH_ECC";
static uint32_t _BBUniqueID = 248;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_Monahans_with_BCH_ECC::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_Monahans_with_BCH_ECC::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_Monahans_with_BCH_ECC>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
