// Scheme 26 "Qualcomm Multiple Partition style".
//
// Deselection runs from partition index 15 down to 0, one commit per index:
// the blocks behind the last used partition's image, then in front of each
// used partition the gap behind the image of the used partition before it
// (in front of the first one: everything from block 0). What is left
// selected is exactly the image ranges [Start, Start + Length).
//
// The special bad-block mark table has one entry per spare byte, ended by
// code 15; the algorithm reads entry i against spare bus word i.
#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, 26, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF");

namespace {

const char kFile[] = "BBMgr_QualcommMPF";

// The table needs room for entry 5 and the end code behind it.
constexpr uint32_t kMarkTableMin = 7;

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                     uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                     FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                     uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                     uint32_t markOffset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                         flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_gap{} {
  m_file_name = kFile;
  m_short_fmt = "Not enough blocks in partition %d on SKT %d \n";
}

void BBMgr_QualcommMPF::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  DeselectOutsidePartitions();
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p == nullptr) BuildMarkTable();
}

void BBMgr_QualcommMPF::DeselectOutsidePartitions() {
  // Partitions 1 to n used and n + 1 to 16 unused, in ascending order, is
  // the layout this follows. Other layouts take the nearest used partition
  // below as the predecessor and deselect the tail only behind the last used
  // one; overlaps deselect nothing, and nothing outside the device is touched.
  auto used = [this](int i) { return m_part_start[i] != partmap::kUnusedPartition; };
  auto imageEnd = [this](int i) { return int64_t{m_part_start[i]} + int64_t{m_part_len[i]}; };
  auto usedAbove = [&](int i) {
    for (int k = i + 1; k < static_cast<int>(kParts); ++k) {
      if (used(k)) return true;
    }
    return false;
  };
  const int64_t dev = m_dev_blocks;

  for (int i = static_cast<int>(kParts) - 1; i >= 0; --i) {
    int64_t gap = 0;
    if (used(i)) {
      if (i == static_cast<int>(kParts) - 1 && imageEnd(i) != dev)
        partmap::DeselectDown(*this, imageEnd(i), dev);
      int pred = i - 1;
      while (pred >= 0 && !used(pred)) --pred;
      const int64_t start = m_part_start[i];
      gap = pred >= 0 ? start - imageEnd(pred) : start;
      if (gap > 0) partmap::DeselectDown(*this, start - gap, start);
    } else if (i > 0 && used(i - 1) && !usedAbove(i)) {
      gap = dev - imageEnd(i - 1);
      if (gap > 0) partmap::DeselectDown(*this, imageEnd(i - 1), dev);
    }
    m_part_gap[i] = gap > 0 ? static_cast<uint32_t>(gap) : 0;
    m_api_p->SectorEnableCommit();
  }
}

void BBMgr_QualcommMPF::BuildMarkTable() {
  // One entry per spare byte, at least enough for entry 5 and the end code.
  const uint32_t entries = m_spare_sz_bytes < kMarkTableMin ? kMarkTableMin : m_spare_sz_bytes;
  partmap::BuildMarkTable(*this, m_special_bbmark_p, entries, kFile);
}

int BBMgr_QualcommMPF::HasSpecialBBmark() {
  return 1;
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
  plat::DebugPrintf("BBMgr_QualcommMPF: dtor\n");
}
