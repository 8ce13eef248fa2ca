// Scheme 99 "MTK File Trans format".
#include "schemes/ftl/BBMgr_MTK.h"

#include "platform/DebugPort.h"
#include "schemes/ftl/MtkFileTrans.h"

namespace {

const char kFile[] = "BBMgr_MTK";

}  // namespace

BBMgr_MTK::BBMgr_MTK(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
                     uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p,
                     unsigned char data_width, uint32_t value1, uint32_t value2, uint32_t value3,
                     uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset) {
  plat::DebugPrintf("BBMgr_MTK: ctor\n");
}

void BBMgr_MTK::Initialize() {
  mtk::SchemeInitialize(*this, kFile);
}

void BBMgr_MTK::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  mtk::SchemeTranslate(*this, logical, physical);
}

uint32_t BBMgr_MTK::NumBlocksProgGet() {
  return m_dev_blocks - m_blk_bad_max;
}

void BBMgr_MTK::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                            ImagePageInfo& info) {
  mtk::SchemePageDataGet(*this, block, page, mode, data, info);
}

bool BBMgr_MTK::BadBlocksReadNotify() {
  return mtk::SchemeNotify(*this);
}

void BBMgr_MTK::MapBlocks() {
  mtk::SchemeMapBlocks(*this);
}

void BBMgr_MTK::SetSpareAreaValues(unsigned char* main, unsigned char* spare, bool fsPage, uint32_t value) {
  mtk::SpareFill(*this, main, spare, fsPage, value, false);
}

void BBMgr_MTK::GetECCVal(const unsigned char* data, unsigned char* ecc) {
  mtk::GetECCVal(data, ecc);
}

void BBMgr_MTK::make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
  mtk::make_ecc_256_ECC2(ecc, data);
}

void BBMgr_MTK::make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
  mtk::make_ecc_8_ECC2(ecc, data);
}

uint16_t BBMgr_MTK::SwapEndian(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t BBMgr_MTK::SwapEndian(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

BBMgr_MTK::~BBMgr_MTK() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_BlkMap[d] != nullptr) m_api_p->MemFree(m_BlkMap[d]);
    delete[] m_PageBuf[d];
    delete[] m_BadBlksInRegion[d];
    m_BlkMap[d] = nullptr;
    m_PageBuf[d] = nullptr;
    m_BadBlksInRegion[d] = nullptr;
  }
  plat::DebugPrintf("BBMgr_MTK: dtor\n");
}

// ---- Registration ------------------------------------------------------------

static const char* _BBSchemeName = "MTK File Trans format";
static const char* _BBFileName = "BBMgr_MTK";
static uint32_t _BBUniqueID = 99;
static BadBlockMgr::BBSchemeCtr _fpBBSchemeCtr = &BBMgr_MTK::Construct;

static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, _BBSchemeName, _BBFileName, _BBUniqueID,
                                          _fpBBSchemeCtr);
}

BadBlockMgr* BBMgr_MTK::Construct(BB_SCHEME_PARAMS* p) {
  return ConstructScheme<BBMgr_MTK>(p);
}

[[maybe_unused]] static int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);
