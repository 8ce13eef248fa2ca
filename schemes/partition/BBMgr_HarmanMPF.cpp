// Scheme 190 "Harman Multiple Partition style".
#include "schemes/partition/BBMgr_HarmanMPF.h"

#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_HarmanMPF, 190, "Harman Multiple Partition style", "BBMgr_HarmanMPF");

namespace qmpcopy {

void DeselectOutsidePartitions(QmpPartitionScheme& s, uint32_t gap[QmpPartitionScheme::kParts], bool tail16,
                               bool commit) {
  // Partitions 1 to n used and n + 1 to 16 unused, in ascending order, is
  // the layout this follows. Other layouts take the nearest used partition
  // below as the predecessor and deselect the tail only behind the last used
  // one; overlaps deselect nothing, and nothing outside the device is touched.
  constexpr int kParts = static_cast<int>(QmpPartitionScheme::kParts);
  auto used = [&s](int i) { return s.m_part_start[i] != partmap::kUnusedPartition; };
  auto imageEnd = [&s](int i) { return int64_t{s.m_part_start[i]} + int64_t{s.m_part_len[i]}; };
  auto usedAbove = [&](int i) {
    for (int k = i + 1; k < kParts; ++k) {
      if (used(k)) return true;
    }
    return false;
  };
  const int64_t dev = s.m_dev_blocks;

  for (int i = kParts - 1; i >= 0; --i) {
    int64_t g = 0;
    if (used(i)) {
      if (tail16 && i == kParts - 1 && imageEnd(i) != dev) partmap::DeselectDown(s, imageEnd(i), dev);
      int pred = i - 1;
      while (pred >= 0 && !used(pred)) --pred;
      const int64_t start = s.m_part_start[i];
      g = pred >= 0 ? start - imageEnd(pred) : start;
      if (g > 0) partmap::DeselectDown(s, start - g, start);
    } else if (i > 0 && used(i - 1) && !usedAbove(i)) {
      g = dev - imageEnd(i - 1);
      if (g > 0) partmap::DeselectDown(s, imageEnd(i - 1), dev);
    }
    gap[i] = g > 0 ? static_cast<uint32_t>(g) : 0;
    if (commit) s.m_api_p->SectorEnableCommit();
  }
}

}  // namespace qmpcopy

namespace {

const char kFile[] = "BBMgr_HarmanMPF";
constexpr uint32_t kMarkEntries = 64;

}  // namespace

BBMgr_HarmanMPF::BBMgr_HarmanMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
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

BBMgr_HarmanMPF::~BBMgr_HarmanMPF() {
  plat::DebugPrintf("BBMgr_HarmanMPF: dtor\n");
}

void BBMgr_HarmanMPF::Initialize() {
  InitializeLayout();
  BuildMarkTableOnce();
}

void BBMgr_HarmanMPF::InitializeLayout() {
  BadBlockMgr::Initialize();
  ReadPartitionSettings();
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
}

void BBMgr_HarmanMPF::BuildMarkTableOnce() {
  if (m_special_bbmark_p == nullptr)
    partmap::BuildMarkTable(*this, m_special_bbmark_p, kMarkEntries, m_file_name);
}

int BBMgr_HarmanMPF::HasSpecialBBmark() {
  return 1;
}
