/*
 * Places an image split into an open number of partitions on the good blocks of up to four DUTs,
 * leaving out whole leading blocks when an offset is set. Initialize reads and checks the
 * settings, selects the blocks to program and allocates the maps. At power-up BadBlocksReadNotify
 * calls the derived class's MapBlocks, for which WalkPartition, UnmapOutside and ReportShort are
 * the ready-made steps. Translation and page lookup then work from the entries in m_blk_map, so
 * Initialize has to come before the power-up, and the power-up before the first lookup.
 */
#include "schemes/partition/Qmp21PartitionScheme.h"

#include <array>
#include <cstdio>
#include <new>
#include <vector>

#include "frame/LM_Phapi.h"
#include "schemes/partition/PartitionMap.h"

namespace {

constexpr uint32_t kMarkEntries = 64;
constexpr unsigned short kGoodIfWordFF = 1;
constexpr unsigned short kGoodIfLowByteFF = 3;
constexpr unsigned short kMarkEnd = 15;

// Reads 0xFFFFFFFF as -1, so in the 64-bit range arithmetic an unused partition falls below block
// 0 instead of far past the device.
int64_t Signed(uint32_t v) {
  return static_cast<int32_t>(v);
}

}  // namespace

// The null pointers matter: Initialize frees the old arrays before it allocates new ones, and the
// destructor may run without any Initialize. A derived class can change m_mark_word_index, but
// only before Initialize builds the mark table.
Qmp21PartitionScheme::Qmp21PartitionScheme(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                           uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                           FlashProgAPI* flashapi_p, unsigned char data_width,
                                           uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                           uint32_t value5, uint32_t markOffset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                     data_width, value1, value2, value3, value4, value5, markOffset),
      m_part_start(nullptr),
      m_part_end(nullptr),
      m_part_len(nullptr),
      m_part_size(nullptr),
      m_part_bad_cnt{nullptr, nullptr, nullptr, nullptr},
      m_special_bbmark_p(nullptr),
      m_blk_map{nullptr, nullptr, nullptr, nullptr},
      m_max_parts(0),
      m_data_offset(0),
      m_data_offset_blks(0),
      m_file_name("BBMgr_QualcommMPF_21"),
      m_mark_word_index(true) {}

Qmp21PartitionScheme::~Qmp21PartitionScheme() {
  FreePartitionArrays();
  partmap::FreeMaps(*this, m_blk_map);
  // The table came from the host's MemAlloc and goes back to the host, unlike the partition
  // arrays, which belong to new[] and delete[].
  if (m_special_bbmark_p != nullptr) m_api_p->MemFree(m_special_bbmark_p);
  m_special_bbmark_p = nullptr;
}

// Works on the addresses of the members so that each pointer is null after its delete[]; a second
// call then deletes null, which does nothing.
void Qmp21PartitionScheme::FreePartitionArrays() {
  uint32_t** arrays[8] = {&m_part_start,      &m_part_end,        &m_part_len,        &m_part_size,
                          &m_part_bad_cnt[0], &m_part_bad_cnt[1], &m_part_bad_cnt[2], &m_part_bad_cnt[3]};
  for (uint32_t** a : arrays) {
    delete[] * a;
    *a = nullptr;
  }
}

void Qmp21PartitionScheme::Initialize() {
  BadBlockMgr::Initialize();
  SFValueGetPrivate("QMP Max Partitions", &m_max_parts, __LINE__, m_file_name);
  if (m_max_parts == 0) {
    partmap::RaiseParameter(*this, __LINE__, m_file_name, "Image Error: Number of Partitions set to 0.");
    // RaiseParameter comes back when no host is registered; the return keeps the setup from going
    // on without partitions.
    return;
  }
  SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, m_file_name);

  // The partitions' settings are read before the arrays are sized by the
  // count: a count far beyond the settings given stops at the first missing
  // one instead of allocating (and clearing) gigabytes first.
  std::vector<std::array<uint32_t, 3>> parts;
  char name[48];
  for (uint32_t i = 0; i < m_max_parts; ++i) {
    std::array<uint32_t, 3> v{};
    snprintf(name, sizeof name, "QMP Partition %u Start", i);
    SFValueGetPrivate(name, &v[0], __LINE__, m_file_name);
    snprintf(name, sizeof name, "QMP Partition %u End", i);
    SFValueGetPrivate(name, &v[1], __LINE__, m_file_name);
    snprintf(name, sizeof name, "QMP Partition %u Length", i);
    SFValueGetPrivate(name, &v[2], __LINE__, m_file_name);
    // End is inclusive, so an End equal to the block count still passes here and, for a used
    // partition, is left to CheckOnDevice below. On 4096 blocks, 4097 is refused at once and 4096
    // later.
    if (v[1] > m_dev_blocks && v[1] != partmap::kUnusedPartition) {
      partmap::RaiseOffDevice(*this, __LINE__, m_file_name, "Partition End Address exceeds device size.", i,
                              v[0], v[1], v[2]);
      return;
    }
    parts.push_back(v);
  }

  // A repeated Initialize replaces the arrays of the previous one.
  FreePartitionArrays();
  uint32_t** arrays[8] = {&m_part_start,      &m_part_end,        &m_part_len,        &m_part_size,
                          &m_part_bad_cnt[0], &m_part_bad_cnt[1], &m_part_bad_cnt[2], &m_part_bad_cnt[3]};
  for (uint32_t** a : arrays) {
    *a = new (std::nothrow) uint32_t[m_max_parts]();
    // The nothrow form gives null on failure, so a huge count is raised as a parameter error. The
    // () clears the arrays, so the bad-block counts start at 0.
    if (*a == nullptr) {
      partmap::RaiseParameter(*this, __LINE__, m_file_name, "Image Error: Number of Partitions too large.");
      return;
    }
  }

  // With 64 pages of 1056 words a block has 67584 words: an offset of 135168 gives 2 blocks, one
  // of 100000 is refused. The test for 0 comes first because a remainder by 0 is undefined.
  const uint32_t blockWords = m_pages_per_blk * m_page_sz;
  if (blockWords == 0 || m_data_offset % blockWords != 0) {
    partmap::RaiseParameter(*this, __LINE__, m_file_name,
                            "This algorithm only supports data beginning at a block offset.");
    return;
  }
  m_data_offset_blks = m_data_offset / blockWords;

  // The leading image blocks hold no device data.
  for (uint32_t b = 0; b < m_data_offset_blks && b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);

  for (uint32_t i = 0; i < m_max_parts; ++i) {
    m_part_start[i] = parts[i][0];
    m_part_end[i] = parts[i][1];
    m_part_len[i] = parts[i][2];
    // Start 10 and End 19 give 10. With 0xFFFFFFFF in both the result is 1, so the size does not
    // tell whether a partition is used.
    m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
  }

  // Only the image ranges [Start + O, Start + O + Length) stay selected
  // (signed: an unused partition, -1 in Start and Length, selects nothing).
  const int64_t off = m_data_offset_blks;
  // The ranges of all partitions are collected before anything is deselected, because a block
  // outside one partition's image may belong to another's.
  std::vector<unsigned char> selected(m_dev_blocks, 0);
  for (uint32_t k = 0; k < m_max_parts; ++k) {
    // Start 10, Length 3 and an offset of 2 blocks select 12 to 14.
    int64_t lo = Signed(m_part_start[k]) + off;
    int64_t hi = Signed(m_part_start[k]) + Signed(m_part_len[k]) + off - 1;
    // Keeps the leading offset blocks deselected and the index below from going negative when
    // Start is negative.
    if (lo < off) lo = off;
    // CheckOnDevice runs only after this loop, so the clipping here is what keeps the index inside
    // the vector.
    if (hi >= int64_t{m_dev_blocks}) hi = int64_t{m_dev_blocks} - 1;
    for (int64_t b = lo; b <= hi; ++b) selected[static_cast<size_t>(b)] = 1;
  }
  for (uint32_t b = 0; b < m_dev_blocks; ++b) {
    if (selected[b] == 0) m_api_p->SectorEnableSet(1, b, 0);
  }
  m_api_p->SectorEnableCommit();

  for (uint32_t i = 0; i < m_max_parts; ++i) {
    // An unused partition is skipped, since its 0xFFFFFFFF would count as a block past the device.
    if (m_part_start[i] != partmap::kUnusedPartition)
      partmap::CheckOnDevice(*this, __LINE__, m_file_name, i, m_part_start[i], m_part_end[i], m_part_len[i]);
  }
  partmap::AllocMaps(*this, m_blk_map);
  // A repeated Initialize keeps the first table, so a "BB Mark position" changed in between has no
  // effect.
  if (m_special_bbmark_p == nullptr) BuildMarkTable();
}

// Puts the same code at the default entry p0 and at the configured position. On a 16-bit bus with
// word indexing, position 10 marks entry 5 besides entry 0; on an 8-bit bus it marks entry 10
// itself.
void Qmp21PartitionScheme::BuildMarkTable() {
  m_special_bbmark_p = static_cast<unsigned short*>(m_api_p->MemAlloc(kMarkEntries * 2u));
  const uint32_t p0 = (m_dev_word_size == 1 && m_mainarea_sz == 512) ? 5 : 0;
  uint32_t q = p0;
  m_api_p->SFValueGet("BB Mark position", &q);
  if (m_special_bbmark_p == nullptr) return;
  for (uint32_t i = 0; i + 1 < kMarkEntries; ++i) m_special_bbmark_p[i] = 0;
  m_special_bbmark_p[kMarkEntries - 1] = kMarkEnd;

  unsigned short code;
  uint32_t at = q;
  if (m_dev_word_size == 1) {
    code = kGoodIfLowByteFF;
  } else if (m_dev_word_size == 2) {
    code = kGoodIfWordFF;
    if (m_mark_word_index) at = q / 2;
  } else {
    partmap::RaiseParameter(*this, __LINE__, m_file_name, "device data width specified niether 16 nor 8!?");
    return;
  }
  m_special_bbmark_p[p0] = code;
  // A position on or past the end code would cut the table short or write
  // behind it; it is ignored.
  if (at < kMarkEntries - 1) m_special_bbmark_p[at] = code;
}

void Qmp21PartitionScheme::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  partmap::Translate(*this, m_blk_map, logical, physical);
}

uint32_t Qmp21PartitionScheme::NumBlocksProgGet() {
  return m_dev_blocks;
}

void Qmp21PartitionScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                       unsigned char* data[4], ImagePageInfo& info) {
  partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
}

void Qmp21PartitionScheme::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data,
                                           ImagePageInfo& info) {
  partmap::PageDataGetRead(*this, m_blk_map, block, page, data, info);
}

// When the base returns true, the maps keep their previous content.
bool Qmp21PartitionScheme::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  return stop;
}

int Qmp21PartitionScheme::HasSpecialBBmark() {
  return 1;
}

unsigned short* Qmp21PartitionScheme::GetSpecialBBmark() {
  return m_special_bbmark_p;
}

// The null test gives false before the first Initialize, when there are no arrays. Start alone
// decides; End and Length are not looked at.
bool Qmp21PartitionScheme::IsPartitionUsed(uint32_t index) const {
  return m_part_start != nullptr && index < m_max_parts && m_part_start[index] != partmap::kUnusedPartition;
}

// Scans the list from its beginning for each query, so unlike the cursor in WalkPartition it does
// not need ascending order.
bool Qmp21PartitionScheme::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  if (list == nullptr) return false;
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

// The log shows j counted from 0, while the failure report takes a bit mask: DUT index 2 becomes
// 4.
void Qmp21PartitionScheme::ReportShort(uint32_t j, int dut) {
  char msg[96];
  snprintf(msg, sizeof msg, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j),
           SocketNumChange(dut + 1));
  m_api_p->EvtLogWrite(msg);
  m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1);
}

// Start 10, End 19, Length 9 and an offset of 2 put the last image block at 20, one behind End, so
// the walk covers 10 to 20.
bool Qmp21PartitionScheme::WalkRange(uint32_t j, uint32_t& first, uint32_t& last) const {
  const int64_t off = m_data_offset_blks;
  const int64_t s = Signed(m_part_start[j]);
  const int64_t e = Signed(m_part_end[j]);
  // With an offset the image blocks Start + O .. Start + O + Length - 1 sit
  // on the blocks Start .. Start + Length - 1, so up to O of them lie behind
  // End; they are walked with the partition so that they skip its bad blocks
  // and stay inside it.
  int64_t imageLast = s + off + int64_t{m_part_len[j]} - 1;
  // Caps an oversized Length: even without bad blocks, an image block behind End + offset would
  // land past End.
  if (imageLast > e + off) imageLast = e + off;
  int64_t hi = e > imageLast ? e : imageLast;
  int64_t lo = s < 0 ? 0 : s;
  if (hi >= int64_t{m_dev_blocks}) hi = int64_t{m_dev_blocks} - 1;
  if (lo > hi) return false;
  first = static_cast<uint32_t>(lo);
  last = static_cast<uint32_t>(hi);
  return true;
}

// lb rises by one per entry while p also jumps over bad blocks, so each bad block pushes the rest
// of the partition one further. With Start 10, offset 2 and bad block 11, logical 10, 11, 12 and
// 13 go to 8, 9, 10 and 12. p is not held to End; UnmapOutside removes the image entries that
// overshoot.
void Qmp21PartitionScheme::WalkPartition(int dut, uint32_t j, bool searchAll) {
  uint32_t* map = m_blk_map[dut];
  uint32_t first = 0, last = 0;
  if (map == nullptr || !WalkRange(j, first, last)) return;
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  const uint32_t start = m_part_start[j];

  uint32_t k = 0;
  // An entry that p has already passed would hold k in place and hide the bad blocks after it, so
  // those below Start are stepped over first.
  if (!searchAll) {
    while (k < cnt && list[k].dwBadBlk < start) ++k;
  }
  // Below 0 the counter wraps to values near 0xFFFFFFFF, which name no block.
  uint32_t p = first - m_data_offset_blks;
  for (uint32_t lb = first; lb <= last; ++lb) {
    if (searchAll) {
      while (Listed(dut, p)) ++p;
    } else {
      // Takes a run of bad blocks in one go: with 11 and 12 listed, p moves from 11 to 13.
      while (k < cnt && list[k].dwBadBlk == p) {
        ++p;
        ++k;
      }
    }
    // p advances even when the entry is already taken, so an overlap with an earlier partition
    // does not shift the blocks after it.
    if (map[lb] == partmap::kUnmapped) map[lb] = p;
    ++p;
  }
}

// Runs after WalkPartition and looks at image blocks only; spare entries stay as they are. With
// Start 10, End 13, Length 4, no offset and bad block 11, logical 13 was given block 14, so it is
// unmapped and the result is true.
bool Qmp21PartitionScheme::UnmapOutside(int dut, uint32_t j) {
  uint32_t* map = m_blk_map[dut];
  if (map == nullptr) return false;
  const int64_t s = Signed(m_part_start[j]);
  const int64_t lo = s + m_data_offset_blks;
  int64_t hi = lo + int64_t{m_part_len[j]} - 1;
  if (hi >= int64_t{m_dev_blocks}) hi = int64_t{m_dev_blocks} - 1;
  bool unplaced = false;
  for (int64_t lb = lo < 0 ? 0 : lo; lb <= hi; ++lb) {
    const uint32_t phys = map[lb];
    if (phys < m_part_start[j] || phys > m_part_end[j]) {
      map[lb] = partmap::kUnmapped;
      unplaced = true;
    }
  }
  return unplaced;
}
