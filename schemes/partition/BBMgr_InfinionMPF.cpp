// Scheme 136 "Infinion Multiple Partitions style".
//
// The mark table (55 entries): on an 8-bit bus the mark code at spare bytes
// 0, 52 and 53 and the end code at entry 54; on a 16-bit bus at spare words
// 0, 26 and 27 and the end code at entry 28 (the entries behind it are 0).
#include "schemes/partition/BBMgr_InfinionMPF.h"

#include <cstdio>

#include "platform/DebugPort.h"
#include "schemes/partition/BBMgr_HarmanMPF.h"
#include "schemes/partition/PartitionMap.h"

BB_REGISTER_SCHEME(BBMgr_InfinionMPF, 136, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF");

namespace {

const char kFile[] = "BBMgr_InfinionMPF";
constexpr uint32_t kMarkEntries = 55;

const char* ImpName(int field, uint32_t n) {
  static const struct Names {
    char text[3][16][28];
    Names() {
      static const char* const kFields[3] = {"Start", "End", "Length"};
      for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 16; ++i)
          snprintf(text[f][i], sizeof text[f][i], "IMP Partition %d %s", i + 1, kFields[f]);
      }
    }
  } names;
  return names.text[field][n - 1];
}

}  // namespace

BBMgr_InfinionMPF::BBMgr_InfinionMPF(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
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

BBMgr_InfinionMPF::~BBMgr_InfinionMPF() {
  plat::DebugPrintf("BBMgr_InfinionMPF: dtor\n");
}

void BBMgr_InfinionMPF::Initialize() {
  BadBlockMgr::Initialize();
  for (uint32_t i = 0; i < kParts; ++i) {
    m_part_start_name[i] = ImpName(0, i + 1);
    m_part_end_name[i] = ImpName(1, i + 1);
    m_part_len_name[i] = ImpName(2, i + 1);
  }
  for (uint32_t i = 0; i < kParts; ++i) {
    SFValueGetPrivate(m_part_start_name[i], &m_part_start[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_end_name[i], &m_part_end[i], __LINE__, kFile);
    SFValueGetPrivate(m_part_len_name[i], &m_part_len[i], __LINE__, kFile);
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
    if (m_part_end[i] > m_dev_blocks && m_part_end[i] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_part_start[i], m_part_end[i], m_part_len[i]);
      return;
    }
  }
  qmpcopy::DeselectOutsidePartitions(*this, m_part_gap, true, true);
  CheckPartitionsOnDevice();
  partmap::AllocMaps(*this, m_blk_map);
  if (m_special_bbmark_p != nullptr) return;
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  if (m_special_bbmark_p == nullptr) return;
  for (uint32_t i = 0; i < kMarkEntries; ++i) m_special_bbmark_p[i] = 0;
  if (m_dev_word_size == 1) {
    m_special_bbmark_p[0] = m_special_bbmark_p[52] = m_special_bbmark_p[53] = 3;
    m_special_bbmark_p[54] = 15;
  } else if (m_dev_word_size == 2) {
    m_special_bbmark_p[0] = m_special_bbmark_p[26] = m_special_bbmark_p[27] = 1;
    m_special_bbmark_p[28] = 15;
  } else {
    partmap::RaiseParameter(*this, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
  }
}

int BBMgr_InfinionMPF::HasSpecialBBmark() {
  return m_mainarea_sz > 512 ? 1 : 0;
}
