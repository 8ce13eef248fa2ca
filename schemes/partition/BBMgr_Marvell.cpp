// Scheme 105 "Marvell File System".
//
// The mark table: nine entries, of which the first seven are used: the
// mark code at spare words 0 and 5, the end code at entry 6.
#include "schemes/partition/BBMgr_Marvell.h"

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_Marvell, 105, "Marvell File System", "BBMgr_Marvell");

namespace {

const char kFile[] = "BBMgr_Marvell";
constexpr uint32_t kMarkEntries = 9;

}  // namespace

BBMgr_Marvell::BBMgr_Marvell(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                             uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                             FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                             uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                             uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on DUT%d \n";
}

BBMgr_Marvell::~BBMgr_Marvell() {
  plat::DebugPrintf("BBMgr_Marvell: dtor\n");
}

void BBMgr_Marvell::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, false, false);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p != nullptr) return;
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  if (m_special_bbmark_p == nullptr) return;
  unsigned short code;
  if (m_dev_word_size == 1) {
    code = 3;
  } else if (m_dev_word_size == 2) {
    code = 1;
  } else {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    return;
  }
  const unsigned short table[kMarkEntries] = {code, 0, 0, 0, 0, code, 15, 0, 0};
  for (uint32_t i = 0; i < kMarkEntries; ++i) m_special_bbmark_p[i] = table[i];
}

int BBMgr_Marvell::HasSpecialBBmark() {
  return 1;
}
