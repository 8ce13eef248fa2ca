/*
 * Lays an image out as header copies, boot code copies with spare blocks, and up to five file
 * system partitions, and gives each DUT its own header and bad-block bitmap pages. Initialize
 * reads the settings and fixes the area limits that all later steps use. BadBlocksReadNotify then
 * holds each DUT's bad blocks against those limits, and PageDataGet builds the per-DUT pages from
 * the same lists. To read bitmaps back, BB_InitialHandleBBMark clears the scan state,
 * BitmapPageMerge and CopyFailed record the copies, and BB_GetBadBlockInfo gives the verdict.
 */
#include "schemes/soc/IceraLayout.h"

#include <cstdio>
#include <cstring>

#include "ecc/ChecksumI4.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

namespace {

// These strings are the lookup keys handed to SFValueGet, indexed by partition, so their uneven
// wording has to stay exactly as it is.
const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[IceraLayout::kFsPartitions] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[IceraLayout::kFsPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// Number of listed blocks of a DUT in [lo, hi).
uint32_t CountIn(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint64_t lo, uint64_t hi) {
  uint32_t c = 0;
  // The upper limit is not counted, so adjoining ranges never count a block twice. A range whose
  // limits meet or cross gives 0.
  for (uint32_t i = 0; i < n; ++i) c += (lo <= list[i].dwBadBlk && list[i].dwBadBlk < hi) ? 1 : 0;
  return c;
}

}  // namespace

IceraLayout::IceraLayout(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset,
                         const RaiseSites& sites)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_sites(sites) {}

uint32_t IceraLayout::CalculateChecksumI4(const unsigned char* data, int32_t len) {
  return ChecksumI4::CalculateChecksumI4(data, len);
}

// A partition counts only if all those before it do. With partition 1 empty, partition 2 is out of
// use even when it has a start and a size of its own.
bool IceraLayout::PartitionInUse(int k) {
  const uint32_t last = NumBlocksProgGet();
  for (int i = 0; i <= k; ++i) {
    if (m_fs_part_start[i] >= last || m_fs_part_blocks[i] == 0) return false;
  }
  return true;
}

// The answer is -1 for blocks in a gap between partitions. With start 16 and 100 blocks, block 115
// belongs to the partition and block 116 does not. The 64-bit sum keeps a large size from
// wrapping.
int IceraLayout::FindFSPartition(uint32_t block) {
  const uint32_t last = NumBlocksProgGet();
  for (int k = 0; k < kFsPartitions; ++k) {
    const uint32_t start = m_fs_part_start[k];
    if (start < last && m_fs_part_blocks[k] != 0 && start <= block &&
        block < uint64_t{start} + m_fs_part_blocks[k]) {
      return k;
    }
  }
  return -1;
}

void IceraLayout::Initialize() {
  plat::DebugPrintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                    static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
                    static_cast<int>(m_page_sz_bytes));
  BadBlockMgr::Initialize();

  // The results of the queries below are not checked, so the defaults must be in place before
  // them.
  m_dwNumHeaderCpy = 4;
  m_dwBootCodeBlocks = 1;
  m_dwBootCodeCopies = 4;
  m_dwImageFSStartBlock = 16;
  m_dwMaxBBallowedWithinHeaderArea = 0;
  m_api_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
  m_api_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
  m_api_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
  m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
  m_api_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);
  // At least two header copies must remain beyond the tolerated bad ones: with 4 copies, an
  // allowance of 2 passes and 3 raises.
  if (!(m_dwMaxBBallowedWithinHeaderArea < m_dwNumHeaderCpy - 1)) {
    Raise(ALG_ERR_PARAMETER, m_sites.headerAllowance, m_sites.file, "Too many BB allowed in header area!");
  }

  // Partitions: each start above the previous one and below L, each size
  // within what is left up to L.
  const uint32_t last = NumBlocksProgGet();
  for (int k = 0; k < kFsPartitions; ++k) {
    uint32_t value = 0;
    if (k == 0) {
      m_fs_part_start[0] = m_dwImageFSStartBlock;
    } else {
      // A start that is missing or out of order leaves the partition at the upper limit, which
      // marks it unused. Every later partition then ends up unused too, since no value can be
      // above that limit and below it at once.
      m_fs_part_start[k] = last;
      if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[k], &value) != 0 &&
          value > m_fs_part_start[k - 1] && value < last) {
        m_fs_part_start[k] = value;
      }
    }
    // A size of 0, or one that reaches the room, is replaced by the whole room. With the limit at
    // 1000 and a start of 16, the room is 984: a setting of 200 is taken, one of 2000 gives 984.
    const uint32_t room = m_fs_part_start[k] < last ? last - m_fs_part_start[k] : 0;
    m_fs_part_blocks[k] = room;
    value = 0;
    if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[k], &value) != 0 && value != 0 && value < room) {
      m_fs_part_blocks[k] = value;
    }
  }
  // Reserves: from a partition's data to the next partition's start; the
  // last partition in use keeps the allowance.
  for (int j = 0; j < kFsPartitions; ++j) {
    m_fs_part_bb_max[j] = static_cast<int32_t>(m_blk_bad_max);
    if (!PartitionInUse(j)) continue;
    for (int k = 0; k < kFsPartitions; ++k) {
      if (m_fs_part_start[k] >= last || m_fs_part_start[k] <= m_fs_part_start[j]) continue;
      // The reserve is the gap up to the next partition: start 16 with 100 blocks and a next start
      // of 130 leave 14 blocks for replacements. If the size was left at the whole room, the
      // reserve is negative whenever another partition follows, so a partition with a successor
      // needs its size set.
      const int64_t reserve =
          int64_t{m_fs_part_start[k]} - (int64_t{m_fs_part_start[j]} + int64_t{m_fs_part_blocks[j]});
      if (reserve < 0) {
        plat::DebugPrintf(
            "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", j,
            static_cast<int>(m_fs_part_start[j]), static_cast<int>(m_fs_part_blocks[j]),
            static_cast<int>(reserve));
        plat::DebugPrintf("ERROR, next FS partition[#%d], start blok = #%d\n", k,
                          static_cast<int>(m_fs_part_start[k]));
        Raise(ALG_ERR_PARAMETER, m_sites.overlap, m_sites.file, "FS partition settings overlapped!");
      }
      m_fs_part_bb_max[j] = static_cast<int32_t>(reserve);
      break;
    }
  }

  // With the defaults this is 4 + 1 * 4 = 8, so a file system start of 16 leaves 8 spare boot
  // blocks. The product is 64 bits wide, so that large settings cannot wrap to a small end and
  // pass the check.
  const uint64_t bootEnd = m_dwNumHeaderCpy + uint64_t{m_dwBootCodeBlocks} * m_dwBootCodeCopies;
  // F past the device names no block: the boot spares would run to F and
  // no block of the file system could be programmed.
  if (m_dwImageFSStartBlock < bootEnd || m_dwImageFSStartBlock > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, m_sites.fsStart, m_sites.file, "Filesystem start block error");
  }
  // The check above guarantees that the start is not below the boot end, so neither the cast nor
  // the subtraction loses anything.
  m_boot_spare_blks = m_dwImageFSStartBlock - static_cast<uint32_t>(bootEnd);

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char** buf : {&m_header_page[d], &m_bitmap_page[d], &m_work_page[d]}) {
      // Buffers from an earlier call are kept, so a repeated Initialize does not leak them.
      if (*buf != nullptr) continue;
      *buf = static_cast<unsigned char*>(m_api_p->MemAlloc(m_page_sz_bytes));
      if (*buf == nullptr) ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, m_sites.file, "assert failed: page buffer");
    }
  }

  // Spare boot blocks, and below them the gaps between partitions, hold no data under their own
  // logical number, so they are switched off. The spares still serve as targets when bad blocks
  // are skipped.
  for (uint32_t b = static_cast<uint32_t>(bootEnd); b < m_dwImageFSStartBlock; ++b) {
    m_api_p->SectorEnableSet(1, b, 0);
  }
  for (uint32_t b = m_dwImageFSStartBlock; b < last; ++b) {
    if (FindFSPartition(b) < 0) m_api_p->SectorEnableSet(1, b, 0);
  }

  // Clearing the counts empties every DUT's list, so bad blocks must be read after this point.
  for (uint32_t& c : m_bad_blk_cnt) c = 0;
  if (m_img_blocks > m_dev_blocks)
    Raise(ALG_ERR_PARAMETER, m_sites.imageSize, m_sites.file, "Image blks exceed device blks");
  // An allowance as large as the device would leave NumBlocksProgGet with zero blocks.
  if (m_blk_bad_max == m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, m_sites.ubaInRba, m_sites.file, "UBA start block is in RBA area.");
  }
  m_api_p->SectorEnableCommit();

  if (m_BadBlockInfo_p == nullptr) {
    m_BadBlockInfo_p = static_cast<unsigned char*>(m_api_p->MemAlloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
      ExcErrorMsg(ALG_ERR_ASSERT, m_sites.infoBuffer, m_sites.file, "assert failed: m_BadBlockInfo_p");
    }
  }

  plat::DebugPrintf("BBMgr_ICERA:\n");
  plat::DebugPrintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n",
                    static_cast<int>(m_dwNumHeaderCpy), static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
  plat::DebugPrintf("m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
                    static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
                    static_cast<int>(m_dwImageFSStartBlock));
  for (int k = 0; k < kFsPartitions && PartitionInUse(k); ++k) {
    plat::DebugPrintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n", k,
                      static_cast<int>(m_fs_part_start[k]), static_cast<int>(m_fs_part_blocks[k]),
                      static_cast<int>(m_fs_part_bb_max[k]));
  }
}

// Header copies keep their block number on every DUT, since a bad one is left out and not
// replaced. Each other area passes its own first block to the skip, so bad blocks in one area do
// not shift the next. Gap blocks are counted from the start of the file system.
void IceraLayout::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical < m_dwNumHeaderCpy) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
    return;
  }
  if (logical < m_dwImageFSStartBlock) {
    BlockNumTranslate_Skip(logical, physical, m_dwNumHeaderCpy);
    return;
  }
  const int k = FindFSPartition(logical);
  BlockNumTranslate_Skip(logical, physical, k < 0 ? m_dwImageFSStartBlock : m_fs_part_start[k]);
}

// The allowance is held back at the top of the device: 4096 blocks with an allowance of 80 give at
// most 4016, however large the image is.
uint32_t IceraLayout::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t IceraLayout::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

// The areas are checked in layout order, and a DUT that fails in the header or boot area is not
// checked further. True means stop: either the base asked for it or SocketFailReport answered 0.
bool IceraLayout::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char line[160];
  auto report = [&](int d) {
    m_api_p->EvtLogWrite(line);
    if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0)
      stop = true;
  };
  for (int d = 0; d < MAX_SOCKET_NUM && !stop; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t n = list != nullptr ? m_bad_blk_cnt[d] : 0;
    const int skt = SocketNumChange(d + 1);
    const uint32_t header = CountIn(list, n, 0, m_dwNumHeaderCpy);
    const uint32_t boot = CountIn(list, n, m_dwNumHeaderCpy, m_dwImageFSStartBlock);
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
      snprintf(line, sizeof line,
               "There are too many bad blocks(%d) within header copy area on DUT%d, only #%d BB allowed\n",
               static_cast<int>(header), skt, static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
      report(d);
      continue;
    }
    // With 8 spare blocks, 8 bad blocks still fit and the ninth fails the DUT.
    if (boot > m_boot_spare_blks) {
      snprintf(line, sizeof line,
               "There are too many bad blocks(%d) within boot code copy area on DUT%d, only #%d BB allowed",
               static_cast<int>(boot), skt, static_cast<int>(m_boot_spare_blks));
      report(d);
      continue;
    }
    for (int p = 0; p < kFsPartitions && PartitionInUse(p) && !stop; ++p) {
      const uint64_t lo = m_fs_part_start[p];
      // The range covers the data and its reserve, because skipped blocks move into the reserve
      // and a bad block there uses it up as well. Start 16, 100 blocks and a reserve of 14 count
      // blocks 16 to 129.
      const int64_t hi = static_cast<int64_t>(lo + m_fs_part_blocks[p]) + m_fs_part_bb_max[p];
      const uint32_t count = CountIn(list, n, lo, hi < 0 ? 0 : static_cast<uint64_t>(hi));
      if (static_cast<int64_t>(count) > m_fs_part_bb_max[p]) {
        snprintf(line, sizeof line,
                 "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only #%d BB allowed\n",
                 static_cast<int>(count), p, skt, static_cast<int>(m_fs_part_bb_max[p]));
        report(d);
      }
    }
  }
  return stop;
}

// The skip translates for all DUTs at once, and only the requested entry is returned. It starts
// behind the header copies, as BlockNumTranslate does for boot blocks, so both give the same
// place.
uint32_t IceraLayout::BootBlockPhysical(uint32_t logical, int dut) {
  uint32_t phys[MAX_SOCKET_NUM] = {};
  BlockNumTranslate_Skip(logical, phys, m_dwNumHeaderCpy);
  return phys[dut];
}

// The image's header is copied and then given this DUT's values, so the image itself stays
// unchanged for the other DUTs. The bad-block list must already be read, as the boot entries hold
// physical blocks.
void IceraLayout::BuildHeader(int dut, const unsigned char* image, uint32_t copy) {
  unsigned char* p = m_header_page[dut];
  memcpy(p, image, m_page_sz_bytes);
  BBMgr_SwapEndian(p, 0, nullptr, 0);  // fields and checksum in device order
  plat::PutLE32(p + 16, m_dev_blocks);
  plat::PutLE32(p + 20, copy);
  for (uint32_t i = 0; i < 4; ++i) {
    // Each entry is the first block of one boot copy. With 4 header copies and 2 blocks per boot
    // copy, the logical blocks are 4, 6, 8 and 10, each translated for this DUT.
    plat::PutLE32(p + 24 + 4 * i, BootBlockPhysical(m_dwNumHeaderCpy + i * m_dwBootCodeBlocks, dut));
  }
  HeaderFieldsAdd(p, dut);
  // The checksum covers bytes 4 to 59 and is stored in bytes 0 to 3. It must follow every field
  // change, those of HeaderFieldsAdd included, and come before the swap back.
  plat::PutLE32(p, CalculateChecksumI4(p + 4, 56));
  BBMgr_SwapEndian(p, 0, nullptr, 0);
}

// One bit stands for one block, and a set bit means bad, so the main area starts at zero while the
// spare area stays at 0xFF.
void IceraLayout::BuildBitmap(int dut) {
  unsigned char* p = m_bitmap_page[dut];
  memset(p, 0, m_mainarea_sz_bytes);
  memset(p + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t n = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t b = list[j].dwBadBlk;
    // Block 10 sets bit 2 of byte 1, the value 0x04. Blocks past the main area are dropped; 2048
    // bytes have room for 16384 blocks.
    if (b / 8 < m_mainarea_sz_bytes) p[b / 8] = static_cast<unsigned char>(p[b / 8] | (1u << (b % 8)));
  }
  BBMgr_SwapEndian(p, 0, nullptr, 0);
}

void IceraLayout::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  if (block >= m_dwNumHeaderCpy) return;
  if (page == 0 || page == 1) {
    // The pointer is saved because DUT 0 overwrites data[0] in the loop, and the headers of the
    // later DUTs are still copied from the image.
    const unsigned char* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      if (page == 0) {
        // Header copies occupy the first blocks, so the block number is also the copy number.
        BuildHeader(d, image, block);
        EccPage(d, m_header_page[d]);
      } else {
        BuildBitmap(d);
        EccPage(d, m_bitmap_page[d]);
      }
      data[d] = m_work_page[d];
    }
  }
  // This must follow the page building, which sets data[d] and would undo the null pointer. With
  // no allowance it is not needed, because BadBlocksReadNotify already reports any DUT with a bad
  // header block.
  if (m_dwMaxBBallowedWithinHeaderArea != 0) {
    // A bad header block is left out on its DUT.
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      const BadBlkTable* list = m_bad_blk_list[d];
      for (uint32_t j = 0; list != nullptr && j < m_bad_blk_cnt[d]; ++j) {
        if (list[j].dwBadBlk == block) data[d] = nullptr;
      }
    }
  }
}

bool IceraLayout::BBMDisturbBlankCheck() {
  return m_dwMaxBBallowedWithinHeaderArea != 0;
}

int IceraLayout::BB_QueryStyle() {
  return BBMARK_TABLE;
}

// Everything the scan gathers is reset here. Bits are only ever added to m_BadBlockInfo_p, so
// without the clearing, bad blocks of earlier devices would show up on the next ones.
int IceraLayout::BB_InitialHandleBBMark() {
  m_last_table_page = -1;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_copies_failed[d] = 0;
    m_copies_erased[d] = 0;
    m_first_failed_copy[d] = -1;
  }
  if (m_BadBlockInfo_p != nullptr) memset(m_BadBlockInfo_p, 0, m_dev_blocks);
  return 1;
}

// Page 1 of each header block is asked for, where PageDataGet puts the bitmap. Any index outside
// the header copies gives 0.
int IceraLayout::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || static_cast<uint32_t>(index) >= m_dwNumHeaderCpy) return 0;
  block = index;
  page = 1;
  return 1;
}

// Marks are added by OR, so several copies of one DUT combine and the other DUTs' bits stay
// untouched. The work page is overwritten by this.
void IceraLayout::BitmapPageMerge(int dut, unsigned char* src) {
  // The bitmap, in device byte order.
  unsigned char* w = m_work_page[dut];
  BBTable_Flexmemcpy(w, src, m_page_sz, static_cast<unsigned char>(m_data_width));
  BBMgr_SwapEndian(w, 0, nullptr, 0);
  for (uint32_t i = 0; i < m_mainarea_sz_bytes && 8 * uint64_t{i} < m_dev_blocks; ++i) {
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t b = 8 * i + k;
      // The last byte may reach past the device: with 12 blocks, only the low four bits of byte 1
      // name real blocks.
      if ((w[i] >> k & 1u) != 0 && b < m_dev_blocks) {
        m_BadBlockInfo_p[b] = static_cast<unsigned char>(m_BadBlockInfo_p[b] | (1u << dut));
      }
    }
  }
}

int IceraLayout::BB_TableGetNumPages() {
  return static_cast<int>(m_dwNumHeaderCpy);
}

void IceraLayout::CopyFailed(int dut, int index, const unsigned char* page) {
  // The count is tested before it goes up, so only the first failing copy's index is kept for the
  // message.
  if (m_copies_failed[dut]++ == 0) m_first_failed_copy[dut] = index;
  bool erased = true;
  // The main area only: a factory-bad block keeps its mark in the spare.
  for (uint32_t i = 0; erased && i < m_mainarea_sz_bytes; ++i) erased = page[i] == 0xFF;
  if (erased) ++m_copies_erased[dut];
}

// The answer is 1 only when the buffer has been filled. That requires the scan to have reached the
// last header copy; a scan cut short counts as having found nothing.
int IceraLayout::BB_GetBadBlockInfo(unsigned char* badBlockInfo) {
  // Without header copies no bitmap was read: the scan has found nothing.
  if (badBlockInfo == nullptr || m_dwNumHeaderCpy == 0 ||
      m_last_table_page != static_cast<int32_t>(m_dwNumHeaderCpy - 1)) {
    return 0;
  }
  // A header block tolerated as bad holds no bitmap on that DUT; the other
  // copies still carry the DUT's list, so up to the tolerated number of
  // copies may fail.
  const uint16_t active = ActiveDUTMaskGet();
  uint8_t good = 0;
  uint8_t failing = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((active & (1u << d)) == 0) continue;
    // With an allowance of 1, a DUT with one failed copy still counts as good, and a second
    // failure puts it among the failing ones.
    if (m_copies_failed[d] <= m_dwMaxBBallowedWithinHeaderArea) {
      good = static_cast<uint8_t>(good | (1u << d));
    } else {
      failing = static_cast<uint8_t>(failing | (1u << d));
    }
  }
  uint32_t detection = 0;
  m_api_p->SFValueGet("bad block detection", &detection);
  // Without a DUT whose table checks, or with the mark scan to fall back
  // on (which reads every device again), the scan answers 0; otherwise
  // each DUT whose table does not check is reported by itself.
  const bool fallBack = good == 0 || detection >= 2;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((failing & (1u << d)) == 0) continue;
    // An erased copy holds no table (a device never programmed with it);
    // any other copy that fails was written and has changed since.
    char reason[96];
    const auto failed = static_cast<unsigned>(m_copies_failed[d]);
    const auto copies = static_cast<unsigned>(m_dwNumHeaderCpy);
    const auto tolerated = static_cast<unsigned>(m_dwMaxBBallowedWithinHeaderArea);
    // Equal counts mean that all failed copies were erased. A single written copy among them
    // changes the message to an ECC failure.
    if (m_copies_erased[d] == m_copies_failed[d]) {
      snprintf(reason, sizeof reason, "%u of %u header copies are erased, %u tolerated", failed, copies,
               tolerated);
    } else {
      snprintf(reason, sizeof reason,
               "%u of %u header copies fail their ECC, the first copy %d, %u tolerated", failed, copies,
               static_cast<int>(m_first_failed_copy[d]), tolerated);
    }
    // The algorithm names the reason should the whole scan fail.
    TableFaultSet(d, reason);
    char line[160];
    snprintf(line, sizeof line, "Bad block table of Skt%d does not check: %s\n", SocketNumChange(d + 1),
             reason);
    if (fallBack) {
      m_api_p->EvtLogWrite(line);
    } else if (DutUnusable(d, line)) {
      return 0;
    }
  }
  if (fallBack) return 0;
  // The caller's buffer needs one byte for each device block, with bit d standing for DUT d.
  memcpy(badBlockInfo, m_BadBlockInfo_p, m_dev_blocks);
  return 1;
}

// Each buffer goes back through m_api_p, which must therefore still exist when the layout is
// destroyed.
IceraLayout::~IceraLayout() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char** buf : {&m_header_page[d], &m_bitmap_page[d], &m_work_page[d]}) {
      if (*buf != nullptr) m_api_p->MemFree(*buf);
      *buf = nullptr;
    }
  }
  if (m_BadBlockInfo_p != nullptr) m_api_p->MemFree(m_BadBlockInfo_p);
  m_BadBlockInfo_p = nullptr;
}
