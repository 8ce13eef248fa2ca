// Scheme 116 "Generic Multiple Partition".
//
// Every check of the End settings runs before any block is deselected; the
// Start and Length checks run partition by partition after the whole device
// has been deselected, so the partitions before a refused one are already
// selected when the error is raised.
#include "schemes/partition/BBMgr_GenericMPF.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_GenericMPF, 116, "Generic Multiple Partition", "BBMgr_GenericMPF");

namespace {

const char kFile[] = "BBMgr_GenericMPF";

// 9 entries are obtained, 7 used: two mark positions and the end code.
constexpr uint32_t kMarkEntries = 9;
const unsigned short kMark8[7] = {3, 0, 0, 0, 0, 3, 15};
const unsigned short kMark16[7] = {1, 0, 0, 0, 0, 1, 15};

}  // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset) {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

void BBMgr_GenericMPF::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();

  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t i = 0; i < kParts; ++i) {
    if (!IsPartitionUsed(i)) continue;
    const uint32_t start = m_part_start[i];
    // The image end in 64 bits: a Length that wraps the 32-bit sum back into
    // the device is refused like one that leaves it.
    const uint64_t end = uint64_t{start} + m_part_len[i];
    if (static_cast<int32_t>(start) < 0 || start > m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Start Address is invalid value.", i + 1,
                              start, m_part_end[i], m_part_len[i]);
      return;
    }
    if (end > m_dev_blocks) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition Length is invalid value.", i + 1, start,
                              m_part_end[i], m_part_len[i]);
      return;
    }
    for (uint64_t b = start; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }

  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p != nullptr) return;
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  if (m_special_bbmark_p == nullptr) return;
  for (uint32_t i = 0; i < kMarkEntries; ++i) m_special_bbmark_p[i] = 0;
  const unsigned short* table = m_dev_word_size == 1 ? kMark8 : m_dev_word_size == 2 ? kMark16 : nullptr;
  if (table == nullptr) {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    return;
  }
  for (uint32_t i = 0; i < 7; ++i) m_special_bbmark_p[i] = table[i];
}

int BBMgr_GenericMPF::HasSpecialBBmark() {
  return m_mainarea_sz <= 512 ? 1 : 0;
}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
  plat::DebugPrintf("BBMgr_GenericMPF: dtor\n");
}
