#include "schemes/partition/Voicemate2Scheme.h"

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

void Voicemate2Scheme::ProgramSelect(uint32_t mgmtBlock, uint32_t gapFirst, uint32_t gapBlock) {
  m_api_p->SectorEnableSet(1, mgmtBlock, 1);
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
