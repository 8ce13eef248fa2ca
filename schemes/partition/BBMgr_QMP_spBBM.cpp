// Scheme 219 "QMP with Special BB Mark".
//
// The scan reads m_bbm_pages pages from m_bbm_first_page of every block and
// compares the mark bytes of the main area with the erased state: on an
// 8-bit bus one bus word per byte (low byte compared), on a 16-bit bus whole
// words, the last one low byte only for an odd byte count. Everything else of
// the page is expected erased and not compared. A block is bad on every DUT
// whose mark differs in any of the pages.
#include "schemes/partition/BBMgr_QMP_spBBM.h"

#include <cstring>
#include <new>

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_QMP_spBBM, 219, "QMP with Special BB Mark", "BBMgr_QMPwithSpecialBBM");

namespace {

// The source file name this scheme reports in raises and in the listing.
const char kFile[] = "BBMgr_QMPwithSpecialBBM";

}  // namespace

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BBMgr_QualcommMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset),
      m_BBTable(nullptr),
      m_bbm_first_page(0),
      m_bbm_pages(2),
      m_bbm_main_pos(0),
      m_bbm_main_bytes(static_cast<uint16_t>(m_dev_word_size)) {
  plat::DebugPrintf("BBMgr_QMP_spBBM construct\n");
}

void BBMgr_QMP_spBBM::Initialize() {
  plat::DebugPrintf("BBMgr_QMP_spBBM Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
  if (m_BBTable == nullptr) {
    m_BBTable = new (std::nothrow) unsigned char[m_dev_blocks];
    if (m_BBTable == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, kFile, "Not Enough Available Memory., NULL == m_BBTable\n");
      return;
    }
    memset(m_BBTable, 0, m_dev_blocks);
  }

  // Each setting is optional; a value out of range leaves the default. The
  // checks see the full 32-bit value, the member keeps 16 bits.
  uint32_t v = 0;
  m_bbm_first_page = 0;
  if (m_api_p->SFValueGet("BBM location Page within Block", &v) && v < m_pages_per_blk)
    m_bbm_first_page = static_cast<uint16_t>(v);
  m_bbm_pages = 2;
  if (m_api_p->SFValueGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_bbm_first_page)
    m_bbm_pages = static_cast<uint16_t>(v);
  m_bbm_main_pos = 0;
  if (m_api_p->SFValueGet("BBM location in Main Area", &v) && v < m_mainarea_sz)
    m_bbm_main_pos = static_cast<uint16_t>(v);
  m_bbm_main_bytes = static_cast<uint16_t>(m_dev_word_size);
  if (m_api_p->SFValueGet("BBM bytes in Main Area", &v) &&
      uint64_t{v} <= uint64_t{m_mainarea_sz - m_bbm_main_pos} * m_dev_word_size)
    m_bbm_main_bytes = static_cast<uint16_t>(v);

  char line[128];
  m_api_p->EvtLogWrite("If use the BBM specified BBM detection, then:\n");
  snprintf(line, sizeof line,
           "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
           static_cast<int>(m_bbm_main_pos), static_cast<int>(m_bbm_main_bytes));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n",
           static_cast<int>(m_bbm_first_page),
           static_cast<int>(m_bbm_first_page) + static_cast<int>(m_bbm_pages) - 1);
  m_api_p->EvtLogWrite(line);
  m_api_p->EvtLogWrite("----------------------------------------------\n");
}

uint32_t BBMgr_QMP_spBBM::MarkWords() const {
  return m_dev_word_size == 1 ? m_bbm_main_bytes : (m_bbm_main_bytes + 1u) / 2u;
}

int BBMgr_QMP_spBBM::BB_QueryStyle() {
  return BBMARK_PAGECHECK;
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
  if (m_BBTable != nullptr) memset(m_BBTable, 0, m_dev_blocks);
  return 1;
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int /*block*/, int& page, unsigned short* data,
                                      unsigned short* mask) {
  page = m_bbm_first_page + index;
  for (uint32_t i = 0; i < m_mainarea_sz; ++i) {
    data[i] = 0xFFFF;
    mask[i] = 0xFFFF;
  }
  if (m_dev_word_size == 1) {
    for (uint32_t n = 0; n < m_bbm_main_bytes; ++n) mask[m_bbm_main_pos + n] = 0xFF00;
  } else if (m_dev_word_size == 2) {
    const uint32_t words = MarkWords();
    for (uint32_t n = 0; n < words; ++n) mask[m_bbm_main_pos + n] = 0;
    if ((m_bbm_main_bytes & 1u) != 0) mask[m_bbm_main_pos + words - 1] = 0xFF00;
  } else {
    partmap::RaiseParameter(*this, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
  }
  return 1;
}

uint32_t BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int /*index*/, int block, unsigned short* results) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
    return 0;
  }
  uint32_t bits = 0;
  const uint32_t words = MarkWords();
  for (uint32_t n = 0; n < words; ++n) bits |= results[m_bbm_main_pos + n];
  bits &= 0x0F;
  if (m_BBTable != nullptr && block >= 0 && static_cast<uint32_t>(block) < m_dev_blocks)
    m_BBTable[block] = static_cast<unsigned char>(m_BBTable[block] | bits);
  return bits;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int /*block*/) {
  return m_bbm_pages;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  if (m_BBTable != nullptr) memcpy(badBlockInfo, m_BBTable, m_dev_blocks);
  return 1;
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() {
  plat::DebugPrintf("BBMgr_QMP_spBBM Destruct()\n");
  delete[] m_BBTable;
  m_BBTable = nullptr;
}
