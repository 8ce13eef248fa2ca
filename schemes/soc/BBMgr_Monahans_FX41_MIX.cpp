// Scheme 236 "Monahans_FX41_MIX": a boot area of M blocks under the NR
// relocation table (scheme 108 over the whole device, its reserve the top R
// blocks) followed by a FlashFX 4.1 area (scheme 210 on the window of
// blocks M to B - R - 1, its own block k at block M + k). The composite lays
// out nothing itself: it builds both schemes through the registry and
// routes every operation to one or both of them.
#include "schemes/soc/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Monahans_FX41_MIX, 236, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX");

namespace {

const char kFile[] = "BBMgr_Monahans_FX41_MIX";

constexpr uint16_t kLineUnsupported = 148;
constexpr uint16_t kLineNoName = 153;
constexpr uint16_t kLineNotBuilt = 161;
constexpr uint16_t kLinePageSize = 185;
constexpr uint16_t kLineNoMonahans = 246;
constexpr uint16_t kLineNoFx41 = 256;
constexpr uint16_t kLinePageRange = 398;
constexpr uint16_t kLineMapPageRange = 423;
constexpr uint16_t kLineTranslateRange = 486;

constexpr int kMonahansScheme = 108;
constexpr int kFx41Scheme = 210;

// Spare bytes 0-7 of page 0 of both map blocks.
const unsigned char kMapSpare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

}  // namespace

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* p, int id) {
  FlashProgAPI* api = p->flashapi_p;
  BBSchemeQuery query = nullptr;
  if (!GetBBSchemeCallBack(id, &query)) {
    char text[64];
    snprintf(text, sizeof text, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
    api->ExceptionThrow(ALG_ERR_PARAMETER, kLineUnsupported, kFile, text);
  }
  const char* name = nullptr;
  if (!BBSchemeGetName(query, &name)) {
    api->ExceptionThrow(ALG_ERR_PARAMETER, kLineNoName, kFile, "Error, BBM not contructed");
  }
  const std::string line = std::string("Bad blocking scheme = ") + name;
  api->EvtLogWrite(line.c_str());
  BadBlockMgr* scheme = nullptr;
  if (!BBSchemeContruct(query, p, &scheme) || scheme == nullptr) {
    api->ExceptionThrow(ALG_ERR_PARAMETER, kLineNotBuilt, kFile, "Error, BBM not contructed");
  }
  return scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS BBMgr_Monahans_FX41_MIX::Record(uint32_t lessBlocks) const {
  BB_SCHEME_PARAMS p{};
  // An image that ends inside the boot area leaves the FlashFX area none.
  p.dev_blocks = m_dev_blocks - lessBlocks;
  p.img_blocks = m_img_blocks > lessBlocks ? m_img_blocks - lessBlocks : 0;
  p.pages_per_blk = m_pages_per_blk;
  p.blk_bad_max = m_blk_bad_max;
  p.mainarea_sz = m_mainarea_sz;
  p.spare_sz = m_spare_sz;
  p.flashapi_p = m_api_p;
  p.data_width = static_cast<unsigned char>(m_data_width);
  p.die_area_beg = m_die_area_beg;
  p.die_img_beg = m_die_img_beg;
  p.die_area_end = m_die_area_end;
  p.die_img_end = m_die_img_end;
  p.total_area_sz = m_total_area_sz;
  return p;
}

uint32_t BBMgr_Monahans_FX41_MIX::MapBlock() {
  return m_fx41_bbm->NumBlocksProgGet() + m_monahans_blks - 2;
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
  plat::DebugPrintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
                    static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != 2048) {
    Raise(ALG_ERR_PARAMETER, kLinePageSize, kFile, "Only 2048 page devices supportted by this BBM now");
  }
  m_monahans_blks = 6;
  m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_monahans_blks);
  m_reserved_blks = m_monahans_blks - 1;
  m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_reserved_blks);
  char line[200];
  snprintf(
      line, sizeof line,
      "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at "
      "the end of the chip)\n",
      static_cast<int>(m_monahans_blks), static_cast<int>(m_reserved_blks));
  m_api_p->EvtLogWrite(line);
  // The FlashFX area lies between the boot area and the reserve; without
  // it its device size would wrap.
  if (uint64_t{m_monahans_blks} + m_reserved_blks >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Monahans blocks and reserved blocks leave no FlashFX area");
  }

  if (m_monahans_bbm == nullptr) {
    BB_SCHEME_PARAMS p = Record(0);
    m_monahans_bbm = Construct(&p, kMonahansScheme);
  }
  if (m_fx41_bbm == nullptr) {
    BB_SCHEME_PARAMS p = Record(m_reserved_blks + m_monahans_blks);
    m_fx41_bbm = Construct(&p, kFx41Scheme);
  }
  if (m_monahans_bbm == nullptr) Raise(ALG_ERR_PARAMETER, kLineNoMonahans, kFile, "Monahans not contructed");
  m_monahans_bbm->Initialize();
  m_monahans_bbm->NewImageDataNotify();
  if (m_fx41_bbm == nullptr) Raise(ALG_ERR_PARAMETER, kLineNoFx41, kFile, "FX41 not contructed");
  m_fx41_bbm->Initialize();
  m_fx41_bbm->NewImageDataNotify();

  const uint32_t x = MapBlock();
  m_api_p->SectorEnableSet(1, x, 1);
  m_api_p->SectorEnableSet(1, x + 1, 1);
  m_api_p->SectorEnableCommit();
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  if (logical < m_monahans_blks) {
    m_monahans_bbm->BlockNumTranslate(logical, physical);
    return;
  }
  if (logical >= m_dev_blocks - m_reserved_blks) {
    Raise(ALG_ERR_PARAMETER, kLineTranslateRange, kFile, "BlockNumTranslate() blk over range!");
    return;
  }
  m_fx41_bbm->BlockNumTranslate(logical - m_monahans_blks, physical);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    // A block the FlashFX area has no place for stays without one; shifted,
    // it would land on a block of the boot area or the reserve.
    physical[d] = physical[d] < m_fx41_bbm->m_dev_blocks ? physical[d] + m_monahans_blks : 0xFFFFFFFFu;
  }
  if (logical >= MapBlock()) {
    plat::DebugPrintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(logical),
                      static_cast<int>(physical[0]));
  }
}

uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
  if (m_fx41_bbm == nullptr) return 0;
  uint32_t n = m_fx41_bbm->NumBlocksProgGet() + m_monahans_blks;
  if (m_dev_blocks < n) n = m_dev_blocks;
  if (m_img_blocks < n) n = m_img_blocks;
  return n;
}

uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk) {
    Raise(ALG_ERR_ADDRESS_RANGE, kLinePageRange, kFile, nullptr);
    return;
  }
  mode = DATA_MODE_COMMON;
  BasePageDataGet(block, page, mode, data, info);
  const uint32_t x = MapBlock();
  if (block < x || page != 0) {
    m_monahans_bbm->PageDataGet(block, page, mode, data, info);
    return;
  }
  if (block >= m_dev_blocks - m_reserved_blks) {
    Raise(ALG_ERR_PARAMETER, kLineMapPageRange, kFile, "PageDataGet() block_num over range!");
    return;
  }
  m_fx41_bbm->PageDataGet(block - m_monahans_blks, 0, mode, data, info);
  // The map pages are per DUT; the host's image is never written.
  if (mode != DATA_MODE_PER_DUT) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (data[d] != nullptr) memcpy(data[d] + m_mainarea_sz_bytes, kMapSpare, sizeof kMapSpare);
  }
}

void BBMgr_Monahans_FX41_MIX::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                              ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(unsigned short dutMask, uint32_t block) {
  int result = BadBlockMgr::ReportBadBlock(dutMask, block);
  if (result != 0) return result;
  result = m_monahans_bbm->ReportBadBlock(dutMask, block);
  if (block >= m_monahans_blks && block < m_dev_blocks - m_reserved_blks) {
    result = m_fx41_bbm->ReportBadBlock(dutMask, block - m_monahans_blks);
  }
  return result;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_monahans_bbm->NewDevicesNotify();
  m_fx41_bbm->NewDevicesNotify();
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_monahans_bbm->BadBlocksReadNotify()) return true;
  return m_fx41_bbm->BadBlocksReadNotify();
}

int BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block) {
  return static_cast<uint32_t>(block) < m_monahans_blks ? 0 : 15;
}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
  plat::DebugPrintf("BBMgr_Monahans_FX41_MIX: dtor\n");
  if (m_monahans_bbm != nullptr) m_monahans_bbm->DeleteObj();
  m_monahans_bbm = nullptr;
  if (m_fx41_bbm != nullptr) m_fx41_bbm->DeleteObj();
  m_fx41_bbm = nullptr;
}
