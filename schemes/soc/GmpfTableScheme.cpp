// The partition layout, the table pages and the table scan of schemes 220
// and 234; only the sector code and the names differ between them.
//
// The table holds up to 4096 blocks (table bytes 0-1023 in the data of
// sectors 0 and 1); blocks past them are left out so that nothing behind
// the table is touched. A table block moved below the last device block
// takes that block from the last partition's own logical block on that DUT,
// which is then left out rather than written over the table.
#include "schemes/soc/GmpfTableScheme.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/soc/LinuxBbtPage.h"

namespace {

// Two bits stand for one block, so a byte holds four blocks and 4096 blocks fill 1024 bytes. The
// loops that write and read the table both stop at this number.
constexpr uint32_t kTableBlocks = 4096;  // table bytes 0-1023
// These are the six spare bytes PageDataGet writes for a primary table: four letters, the version
// and 0xFF. A mirror page begins with other letters, so the scan passes it over.
const unsigned char kScanSignature[6] = {'B', 'b', 't', '0', 0x01, 0xFF};

}  // namespace

// The traits are kept by reference and read in nearly every method, so the object passed in must
// outlive the scheme.
GmpfTableScheme::GmpfTableScheme(const Traits& traits, uint32_t dev_blocks, uint32_t img_blocks,
                                 uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t mainarea_sz,
                                 uint32_t spare_sz, FlashProgAPI* flashapi_p, unsigned char data_width,
                                 uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                 uint32_t value5, uint32_t markOffset)
    : GmpfTableBase(traits.file, dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz,
                    flashapi_p, data_width, value1, value2, value3, value4, value5, markOffset),
      m_traits(traits) {}

// The settings come first because later steps branch on them, and ReadPartitions must precede the
// enable loops that use its arrays. Calling this again is possible: buffers and maps already
// allocated are kept, while m_bbt_info is cleared each time.
void GmpfTableScheme::Initialize() {
  m_bbt_enabled = 0;
  m_api_p->SFValueGet("BBT Enabled", &m_bbt_enabled);
  m_debug_level = 1;
  m_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug_level);
  Log("%s was built on %s %s    Bbt-P?:%d dbg:%d", m_traits.builtName, __DATE__, __TIME__,
      static_cast<int>(m_bbt_enabled), static_cast<int>(m_debug_level));
  BadBlockMgr::Initialize();
  // Table pages are built and read back as four 528-byte NFC sectors, the
  // bit table reaching into sector 1: a smaller page cannot hold them.
  if (m_page_sz_bytes < linbbt::kLayoutBytes) {
    partmap::RaiseParameter(*this, __LINE__, m_traits.file,
                            "Bad block table pages need 2048 + 64 byte pages.");
  }

  for (auto& page : m_bbt_page) {
    if (page == nullptr) page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
    if (page == nullptr) partmap::RaiseParameter(*this, __LINE__, m_traits.file, "Malloc is not successful.");
  }
  if (m_bbt_info == nullptr) m_bbt_info = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
  if (m_bbt_info == nullptr)
    partmap::RaiseParameter(*this, __LINE__, m_traits.file, "Malloc is not successful.");
  memset(m_bbt_info, 0, m_dev_blocks);

  ReadPartitions("Partition length exceeds partition size.");

  // This is the highest used index plus one, not a count of used partitions: with 0, 1 and 4 in
  // use it becomes 5. The partition at m_max_partitions - 1 is therefore in use and is treated as
  // the table partition.
  m_max_partitions = 0;
  for (uint32_t i = 0; i < kParts; ++i) {
    if (IsPartitionUsed(i)) m_max_partitions = i + 1;
  }
  // Every block is switched off first, so that blocks outside the partitions' Length ranges stay
  // off after the loop below.
  for (uint32_t b = 0; b < m_dev_blocks; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t i = 0; i < m_max_partitions; ++i) {
    if (!IsPartitionUsed(i)) continue;
    uint64_t first = m_part_start[i];
    uint64_t end = first + m_part_len[i];
    // Tables sit at the top of the device, so this partition counts its Length back from its End.
    // With End 4095 and Length 4, blocks 4092 to 4095 are enabled. The sum is 64 bits wide, so
    // that adding 1 cannot wrap.
    if (m_bbt_enabled == 0 && i + 1 == m_max_partitions) {
      // The table partition's Length blocks end at its End.
      end = uint64_t{m_part_end[i]} + 1;
      first = end - m_part_len[i];
    }
    if (end > m_dev_blocks) end = m_dev_blocks;
    for (uint64_t b = first; b < end; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 1);
  }
  m_api_p->SectorEnableCommit();

  // A new map starts as the identity, which gives translation usable values before any bad-block
  // list has been read. MapBlocks fills in the real placement later.
  for (auto& map : m_blk_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4u));
    if (map == nullptr) partmap::RaiseParameter(*this, __LINE__, m_traits.file, "Malloc is not successful.");
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
  }
  if (m_bb_mark_tbl == nullptr) BuildMarkTable(true);
}

// Each DUT's map is rebuilt from the identity, so nothing of an earlier device's placement is
// left. Partitions before the last go through SkipWalk; the last one does so only when the image
// holds the tables.
void GmpfTableScheme::MapBlocks() {
  const uint32_t parts = m_max_partitions < kParts ? m_max_partitions : kParts;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_blk_map[d];
    if (map == nullptr) continue;
    for (uint32_t b = 0; b < m_dev_blocks; ++b) map[b] = b;
    for (uint32_t j = 0; j < parts; ++j) m_part_bad_cnt[d][j] = 0;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[d] : 0;
    auto listed = [&](uint32_t b) {
      for (uint32_t k = 0; k < cnt; ++k) {
        if (list[k].dwBadBlk == b) return true;
      }
      return false;
    };

    for (uint32_t j = 0; j < parts; ++j) {
      if (!IsPartitionUsed(j)) continue;
      const uint32_t start = m_part_start[j], end = m_part_end[j];
      uint32_t bad = 0;
      for (uint32_t k = 0; k < cnt; ++k)
        bad += (list[k].dwBadBlk >= start && list[k].dwBadBlk <= end) ? 1 : 0;
      m_part_bad_cnt[d][j] = bad;
      bool reported = false;
      // The blocks beyond Length are the partition's spares. A span of 100 with Length 95
      // tolerates 5 bad blocks, and a sixth fails the DUT. The subtraction needs Length to be no
      // larger than the span, which ReadPartitions enforces.
      if (bad > m_part_span[j] - m_part_len[j]) {
        Log("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j), SocketNumChange(d + 1));
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
        reported = true;
      }

      if (j + 1 == parts && m_bbt_enabled == 0) {
        // The table partition keeps its blocks; only the primary table block
        // moves to the partition's highest good block.
        int64_t top = end;
        while (top >= int64_t{start} && listed(static_cast<uint32_t>(top))) --top;
        const uint32_t last = m_dev_blocks - 1;
        // No good block is left for the table. The entry becomes unmapped, so PageDataGet hands
        // this DUT no data for the primary table page.
        if (top < int64_t{start}) {
          Log("Too many bad (%d) blocks in partition %d on DUT%d", static_cast<int>(bad), static_cast<int>(j),
              SocketNumChange(d + 1));
          m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), bad, 0x4444);
          map[last] = partmap::kUnmapped;
          continue;
        }
        // Take a device of 4096 blocks whose partition ends at 4095. If 4095 is bad and 4094 good,
        // logical 4095 goes to 4094. Logical 4094, the mirror, then becomes unmapped, as two
        // logical blocks must not share one physical block.
        map[last] = static_cast<uint32_t>(top);
        if (map[last] != last) {
          Log("Mapped socket: %d  BB/PP-table blocks to: %d ", SocketNumChange(d + 1), static_cast<int>(top));
          map[top] = partmap::kUnmapped;
        }
        continue;
      }

      // The map has m_dev_blocks entries, so an End past the device would make SkipWalk write
      // behind it. The return leaves the remaining partitions and DUTs unprocessed.
      if (end >= m_dev_blocks) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, m_traits.file, "assert failed: endPart<m_dev_blocks");
        return;
      }
      if (static_cast<int32_t>(start) < 0) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, m_traits.file, "assert failed: logBlock>=0");
        return;
      }
      const bool unplaced = SkipWalk(map, list, cnt, j);
      // The reported flag keeps a DUT from being failed twice for the same partition, since a
      // shortage of spares also leaves image blocks unplaced.
      if (unplaced && !reported) {
        Log("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j), SocketNumChange(d + 1));
        m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1);
      }
    }
  }
}

// The heading depends on partition 0 being passed, not on its being used, so it must be tested
// before the return for unused partitions.
void GmpfTableScheme::PrintPartitionTable(int dut, uint32_t partition) {
  if (partition == 0) m_api_p->EvtLogWrite("Skt P StartB EndB Size BB");
  if (!IsPartitionUsed(partition)) return;
  Log("%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(SocketNumChange(dut + 1)),
      static_cast<unsigned>(partition), static_cast<int>(m_part_start[partition]),
      static_cast<int>(m_part_end[partition]), static_cast<int>(m_part_len[partition]),
      static_cast<int>(m_part_bad_cnt[dut][partition]));
}

// Each line shows where the logical block with the bad block's number now lies, read from the map.
// MapBlocks must have run before.
void GmpfTableScheme::PrintMappedBlocks(int dut) {
  if (m_bad_blk_list[dut] == nullptr) return;
  for (uint32_t j = 0; j < m_bad_blk_cnt[dut]; ++j) {
    const uint32_t b = m_bad_blk_list[dut][j].dwBadBlk;
    Log("SKT:%d, Blocks mapped %d --> %d", SocketNumChange(dut + 1), static_cast<int>(b),
        static_cast<int>(partmap::MapEntry(*this, m_blk_map, dut, b)));
  }
}

// MapBlocks has to come before the printing, which reads the counts and maps it fills. The result
// is false even if MapBlocks failed a DUT; that failure has already gone out through
// SocketFailReport.
bool GmpfTableScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) {
    if ((active & (1u << d)) == 0) continue;
    for (uint32_t j = 0; j < m_max_partitions && j < kParts; ++j) PrintPartitionTable(d, j);
  }
  for (int d = MAX_SOCKET_NUM - 1; d >= 0; --d) PrintMappedBlocks(d);
  return false;
}

void GmpfTableScheme::LogCode(const char* label, const unsigned char* code) {
  int n = snprintf(m_msg, sizeof m_msg, "%s", label);
  // snprintf returns the length it wanted to write, so n can pass the buffer size. Testing n first
  // keeps the remaining size from wrapping below zero.
  for (uint32_t i = 0; i < m_traits.codeBytes && n >= 0 && static_cast<size_t>(n) < sizeof m_msg; ++i) {
    n += snprintf(m_msg + n, sizeof m_msg - static_cast<size_t>(n), " %X", code[i]);
  }
  m_api_p->EvtLogWrite(m_msg);
}

// The code is computed from the page as it stands, so the sector's table bytes must be final. It
// goes behind the seven spare bytes used for signature, version and filler; the caller's copy
// serves the debug lines.
void GmpfTableScheme::SectorCode(unsigned char* page, uint32_t sector, unsigned char* code) {
  const uint32_t at = linbbt::kSectorBytes * sector;
  SectorEcc(page, code, at);
  memcpy(page + at + linbbt::kSectorData + 7, code, m_traits.codeBytes);
}

void GmpfTableScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  // Adding 2 to the block avoids a subtraction that would wrap on a device of fewer than two
  // blocks. Only page 0 of the last two blocks gets past this test.
  if (block + 2 < m_dev_blocks || page != 0) {
    partmap::PageDataGet(*this, m_blk_map, block, page, mode, data, info);
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, info);
  if (m_bbt_enabled == 0 || m_traits.logImageTablePage) {
    Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
        static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_bbt_enabled));
  }
  if (m_bbt_enabled != 0) {
    partmap::LeaveOutUnmapped(*this, m_blk_map, block, mode, data);
    return;
  }

  const bool primary = block + 1 == m_dev_blocks;
  const char* signature = primary ? linbbt::kPrimarySignature : linbbt::kMirrorSignature;
  const unsigned char* stored = m_traits.emptyCode[primary ? 0 : 1];
  // The image pointer is saved before the loop, because an active DUT 0 replaces data[0] and
  // inactive DUTs after it still need the image page.
  unsigned char* image = data[0];
  mode = DATA_MODE_PER_DUT;
  // Erased bytes mean that every block is good, so only bad blocks need to be written below. It
  // also wipes what the table scan left in these shared buffers.
  for (auto* p : m_bbt_page) memset(p, 0xFF, m_page_sz_bytes);
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0) {
      data[d] = image;
      continue;
    }
    unsigned char* p = m_bbt_page[d];
    unsigned char* spare = p + linbbt::kSectorData;
    memcpy(spare, signature, 4);
    spare[4] = linbbt::kVersion;
    spare[5] = 0xFF;
    spare[6] = 0xFF;
    memcpy(spare + 7, stored, m_traits.codeBytes);

    // The codec checks itself on the empty page first.
    unsigned char code[kMaxCodeBytes];
    // The expected code belongs to an empty table in its unswapped byte order. The comparison must
    // therefore come before bad blocks clear bits and before the swap for a 16-bit bus.
    SectorEcc(p, code, 0);
    if (m_debug_level != 0) {
      LogCode("ecc-SanityChk", code);
    }
    for (uint32_t i = 0; i < m_traits.codeBytes; ++i) {
      if (code[i] == stored[i]) continue;
      Log("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(i), stored[i], code[i]);
      Raise(ALG_ERR_INTERNAL, __LINE__, m_traits.file, "Bbt0 Signature has wrong ECC value.");
      return;
    }

    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t j = 0; list != nullptr && j < m_bad_blk_cnt[d]; ++j) {
      const uint32_t b = list[j].dwBadBlk;
      if (b >= kTableBlocks) continue;  // past the table's room
      const uint32_t at = linbbt::TableByteOffset(b / 4);
      // Both bits of the block are cleared. Block 10 lies in table byte 2 at bits 4 and 5, so 0xFF
      // becomes 0xCF. A block listed twice changes nothing more.
      p[at] &= static_cast<unsigned char>(~(3u << (2 * (b % 4))));
      if (m_debug_level > 1) {
        Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
            static_cast<unsigned>(SocketNumChange(d + 1)), static_cast<unsigned>(m_dev_blocks - block),
            static_cast<int>(b), static_cast<unsigned>(at), p[at], static_cast<unsigned>(b % 4));
      }
    }
    // The swap must precede the sector codes: they are computed over the swapped bytes and then
    // stored without being swapped themselves.
    if (m_dev_word_size == 2) SwapEndianBuff(p, m_page_sz_bytes);
    SectorCode(p, 0, code);
    if (m_debug_level > 1) {
      LogCode("ecc-tbl0Check", code);
    }
    SectorCode(p, 1, code);
    if (m_debug_level != 0) {
      LogCode("ecc-tbl1Check", code);
    }
    // A null pointer leaves the DUT out, which happens when its table block was given up or when
    // MapBlocks moved the primary onto the mirror's place.
    const bool placed = !partmap::Unmapped(*this, partmap::MapEntry(*this, m_blk_map, d, block));
    data[d] = placed ? p : nullptr;
  }
  if (m_debug_level != 0 && data[0] != nullptr) {
    Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page),
        data[0][linbbt::kSectorData], data[0][linbbt::kSectorData + 1]);
  }
}

int GmpfTableScheme::GetNumBlocksPreProg() {
  return 1;
}

// It returns the logical number, while the physical array receives each DUT's own block from the
// map. MapBlocks must have run first, or a moved table block would not show.
uint32_t GmpfTableScheme::GetPreProgBlock(int /*index*/, uint32_t* physical) {
  const uint32_t last = m_dev_blocks - 1;
  if (physical != nullptr) BlockNumTranslate(last, physical);
  Log("PreProgram (BB-table) Block # %d ", static_cast<int>(last));
  return last;
}

// Index 0 to 3 stands for the four top blocks in rising order: on a device of 4096 blocks, index 0
// is block 4092 and index 3 is block 4095. The result is 1 for any valid index, found or not;
// findings go into the m_bbt_ fields.
int GmpfTableScheme::BB_TableAnalyzeResult(int index, unsigned short** data) {
  const uint32_t block = m_dev_blocks - kTablePages + static_cast<uint32_t>(index);
  auto searching = [&] {
    Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", m_traits.prefix, index,
        static_cast<unsigned>(block), static_cast<unsigned>(m_mainarea_sz));
  };
  if (index == 0 && m_debug_level != 0) searching();
  if (index < 10 && m_debug_level > 2) searching();
  if (index < 0 || index >= kTablePages) return 0;

  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0 || data == nullptr || data[d] == nullptr) continue;
    unsigned char* p = m_bbt_page[d];
    Flexmemcpy(p, data[d], 0, 0);
    BBMgr_SwapEndian(p, m_page_sz_bytes, nullptr, 0);
    if (m_debug_level > 1) {
      Log("%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", m_traits.prefix, d,
          static_cast<unsigned>(block), index, static_cast<unsigned>(m_mainarea_sz),
          static_cast<unsigned>(active), static_cast<unsigned>(d), p[linbbt::kSectorData],
          p[linbbt::kSectorData + 1]);
    }
    if (memcmp(p + linbbt::kSectorData, kScanSignature, sizeof kScanSignature) != 0) continue;
    if (m_debug_level != 0) {
      Log("BB-Signature found in device: %d  block: %d  index: %d", SocketNumChange(d + 1),
          static_cast<int>(block), index);
    }
    const uint32_t blocks = m_dev_blocks < kTableBlocks ? m_dev_blocks : kTableBlocks;
    for (uint32_t b = 0; b < blocks; ++b) {
      // Only the value 0 counts as bad, matching how PageDataGet clears both bits; 1, 2 and 3 all
      // pass as good. From the byte 0xCF, just the third of its four blocks is taken.
      if (((p[linbbt::TableByteOffset(b / 4)] >> (2 * (b % 4))) & 3u) != 0) continue;
      if (b != block) {
        m_bbt_info[b] = static_cast<unsigned char>(m_bbt_info[b] | (1u << d));
        continue;
      }
      // The table marks its own block: nothing is marked.
      if (m_debug_level == 0) continue;
      Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", SocketNumChange(d + 1),
          static_cast<int>(b), index);
      m_api_p->SectorEnableSet(0, m_dev_blocks - 1, 1);
      m_api_p->SectorEnableSet(1, m_dev_blocks - 1, 1);
      m_api_p->SectorEnableCommit();
    }
    // A match in a later call replaces these two values, while the bad-block bits in m_bbt_info
    // add up over all matches.
    m_bbt_found_blk[d] = block;
    m_bbt_found_idx = index;
  }
  return 1;
}
