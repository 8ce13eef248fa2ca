// Scheme 129 "NFC MPF".
//
// Mark table: on an 8-bit bus spare bytes 0 and 53 are examined (good when
// 0xFF), whatever the page size; on a 16-bit bus spare words 0 and 5. The
// table the Generic scheme builds is still made and freed, but this one is
// handed out.
#include "schemes/partition/BBMgr_NFC_ECC_Multiple_Partition.h"

#include <new>

#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_NFC_ECC_Multiple_Parition, 129, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition");

namespace {

const char kFile[] = "BBMgr_NFC_ECC_Multiple_Partition";
constexpr uint32_t kEntries = 64;

}  // namespace

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max,
    uint32_t mainarea_sz, uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
    uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_GenericMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                       data_width, value1, value2, value3, value4, value5, markOffset),
      m_nfc_bbmark_p(nullptr) {
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    return;
  }
  m_nfc_bbmark_p = new (std::nothrow) unsigned short[kEntries]();
  if (m_nfc_bbmark_p == nullptr) return;
  if (m_dev_word_size == 1) {
    m_nfc_bbmark_p[0] = 3;
    m_nfc_bbmark_p[53] = 3;
    m_nfc_bbmark_p[54] = 15;
  } else {
    m_nfc_bbmark_p[0] = 1;
    m_nfc_bbmark_p[5] = 1;
    m_nfc_bbmark_p[6] = 15;
  }
}

int BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() {
  return 1;
}

int BBMgr_NFC_ECC_Multiple_Parition::HasSpecialBBmark() {
  return 1;
}

unsigned short* BBMgr_NFC_ECC_Multiple_Parition::GetSpecialBBmark() {
  return m_nfc_bbmark_p;
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() {
  delete[] m_nfc_bbmark_p;
  m_nfc_bbmark_p = nullptr;
}
