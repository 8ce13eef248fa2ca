// The NR relocation table shared by the relocation-table schemes.
#include "schemes/soc/NrRelocTable.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchM15.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

namespace nrtable {

namespace {

// A 16-bit value at an even page offset, little-endian on the device; in a
// 16-bit device's buffer the two bytes of the word are exchanged.
void Put16(unsigned char* page, uint32_t at, uint32_t value, bool exchanged) {
  // Only the low 16 bits are stored. 0x0123 at offset 2 gives 23 01, or 01 23 when exchanged.
  const auto lo = static_cast<unsigned char>(value);
  const auto hi = static_cast<unsigned char>(value >> 8);
  page[at] = exchanged ? hi : lo;
  page[at + 1] = exchanged ? lo : hi;
}

}  // namespace

void Raise(BadBlockMgr& s, uint32_t code, uint16_t line, const char* file, const char* message) {
  // Without a host interface the error goes straight to ExcErrorMsg. Callers count on not coming
  // back: AllocBuffers, for one, fills the buffer right after its null check.
  if (s.m_api_p != nullptr) s.m_api_p->ExceptionThrow(code, line, file, message);
  ExcErrorMsg(code, line, file, message);
}

uint32_t Rank(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t j) {
  // The list need not be sorted. An entry counts itself, so ranks start at 1, and duplicates share
  // a rank: {7, 3, 7} gives 3, 1, 3, hence the same replacement for both 7s.
  uint32_t k = 0;
  for (uint32_t i = 0; i < n; ++i) k += list[i].dwBadBlk <= list[j].dwBadBlk ? 1 : 0;
  return k;
}

uint32_t ReplacementDown(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t rank, uint32_t next) {
  // c = N - k - (listed blocks in [c, N)), to its fixpoint. The count only
  // grows as c falls, so c falls monotonically and the loop ends; signed so
  // that a reserve exhausted below block 0 cannot wrap back to the top.
  const int64_t top = int64_t{next} - rank;
  // Example with next = 1024 and blocks 5 and 1023 listed: rank 1 starts at 1023, finds one listed
  // block inside and settles at 1022; rank 2 starts at 1022 and settles at 1021.
  int64_t c = top;
  for (;;) {
    int64_t inside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t b = list[i].dwBadBlk;
      if (c <= b && b < int64_t{next}) ++inside;
    }
    const int64_t c2 = top - inside;
    if (c2 == c) break;
    c = c2;
  }
  return static_cast<uint32_t>(c);
}

uint32_t ReplacementUp(const BadBlockMgr::BadBlkTable* list, uint32_t n, uint32_t rank, uint32_t start) {
  // Rank must be at least 1. Example with start = 1000 and blocks 5 and 1001 listed: rank 1 stays
  // at 1000; rank 2 starts at 1001, counts one listed block and settles at 1002.
  const uint64_t base = uint64_t{start} + rank - 1;
  uint64_t c = base;
  for (;;) {
    uint64_t inside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t b = list[i].dwBadBlk;
      if (start <= b && b <= c) ++inside;
    }
    const uint64_t c2 = base + inside;
    if (c2 == c) break;
    c = c2;
  }
  // Clamped instead of truncated, so an oversized result cannot turn into a low, valid-looking
  // block number.
  return c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
}

void AllocBuffers(BadBlockMgr& s, uint32_t reserved, uint32_t* reloc[4], unsigned char* page[4],
                  const char* file, uint16_t lineReloc, uint16_t linePage) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    // A buffer already held is kept with its contents, so a repeated call neither leaks nor clears
    // it; it also keeps its earlier size.
    if (reloc[d] == nullptr) {
      reloc[d] = static_cast<uint32_t*>(s.m_api_p->MemAlloc(4 * reserved));
      if (reloc[d] == nullptr) Raise(s, ALG_ERR_PARAMETER, lineReloc, file, "No Enough memory allocated\n");
      // Every word becomes 0xFFFFFFFF, which Translate's range check rejects if it is ever used as
      // a block.
      memset(reloc[d], 0xFF, 4 * size_t{reserved});
    }
    if (page[d] == nullptr) {
      page[d] = static_cast<unsigned char*>(s.m_api_p->MemAlloc(s.m_pagebuf_sz_bytes));
      if (page[d] == nullptr) Raise(s, ALG_ERR_PARAMETER, linePage, file, "No Enough memory allocated\n");
      memset(page[d], 0xFF, s.m_pagebuf_sz_bytes);
    }
  }
}

void FreeBuffers(BadBlockMgr& s, uint32_t* reloc[4], unsigned char* page[4]) {
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (reloc[d] != nullptr) s.m_api_p->MemFree(reloc[d]);
    if (page[d] != nullptr) s.m_api_p->MemFree(page[d]);
    // Cleared so that a second call frees nothing twice and AllocBuffers can take new buffers.
    reloc[d] = nullptr;
    page[d] = nullptr;
  }
}

void DeselectReserve(BadBlockMgr& s, uint32_t reserved) {
  // With 1024 blocks and R = 16 this covers 1008 to 1023. R must not exceed the device size, or
  // the start wraps.
  for (uint32_t b = s.m_dev_blocks - reserved; b < s.m_dev_blocks; ++b) s.m_api_p->SectorEnableSet(1, b, 0);
  s.m_api_p->SectorEnableCommit();
}

bool Build(BadBlockMgr& s, uint32_t reserved, uint32_t next, bool downward, uint32_t start,
           uint32_t* reloc[4], unsigned char* page[4], const char* file, uint16_t widthRaiseLine,
           bool printFound) {
  bool stop = false;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    // A DUT without a list counts as having no bad blocks and still gets a table page with count
    // 0.
    const uint32_t n = list != nullptr ? s.m_bad_blk_cnt[d] : 0;
    if (printFound) plat::DebugPrintf("m_usBadBlkFound[skt] %d", static_cast<int>(s.m_bad_blk_found[d]));
    // Tested before any write, as reloc[d] holds only R words.
    if (n > reserved) {
      char line[128];
      snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
               static_cast<int>(n), BadBlockMgr::SocketNumChange(d + 1), static_cast<int>(reserved));
      s.m_api_p->EvtLogWrite(line);
      if (s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) == 0) {
        // The stop answer is only remembered; the remaining DUTs still get their replacements and
        // tables.
        stop = true;
      }
      continue;
    }
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t k = Rank(list, n, j);
      // Stored at the index of the list entry, not by rank: Translate and the table loop below
      // pair list[j] with reloc[d][j].
      reloc[d][j] = downward ? ReplacementDown(list, n, k, next) : ReplacementUp(list, n, k, start);
    }

    unsigned char* p = page[d];
    // Erases the previous table, so entries beyond a smaller new count do not linger.
    memset(p, 0xFF, s.m_pagebuf_sz_bytes);
    // Comes after the replacements are computed, so for an unsupported width that does not raise,
    // translation still has them while the page stays all 0xFF.
    if (s.m_dev_word_size != 1 && s.m_dev_word_size != 2) {
      if (widthRaiseLine != 0) Raise(s, ALG_ERR_PARAMETER, widthRaiseLine, file, "Not Supportted A\n");
      plat::DebugPrintf("Not Supportted A\n");
      continue;
    }
    const bool exchanged = s.m_dev_word_size == 2;
    p[exchanged ? 1 : 0] = 'N';
    p[exchanged ? 0 : 1] = 'R';
    Put16(p, 2, n, exchanged);
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t bad = list[j].dwBadBlk;
      Put16(p, 4 + 4 * j, bad, exchanged);
      // With next = 1024 and R = 16, a bad block from 1008 up is written with 0xFFFF. Only the
      // page gets this marker; reloc keeps the computed block.
      Put16(p, 6 + 4 * j, bad >= next - reserved ? 0xFFFFu : reloc[d][j], exchanged);
    }
  }
  return stop;
}

void Translate(BadBlockMgr& s, uint32_t reserved, uint32_t* const reloc[4], uint32_t logical,
               uint32_t physical[4], const char* file, uint16_t line) {
  // Sets every output first, since the loop below skips DUTs without a list or with too many bad
  // blocks.
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    if (list == nullptr || reloc[d] == nullptr) continue;
    // A DUT listing more blocks than R failed at power-up and got no
    // replacements (only R words exist): it keeps the one-to-one map.
    const uint32_t n = s.m_bad_blk_cnt[d];
    if (n > reserved) continue;
    for (uint32_t j = 0; j < n; ++j) {
      if (list[j].dwBadBlk == logical) {
        physical[d] = reloc[d][j];
        break;
      }
    }
  }
  // Checks unreplaced numbers as well, so a logical block past the end raises, as do unfilled or
  // wrapped replacements.
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (physical[d] >= s.m_dev_blocks) Raise(s, ALG_ERR_ADDRESS_RANGE, line, file, nullptr);
  }
}

int PageKind(const BadBlockMgr& s, uint32_t block, uint32_t page) {
  // Fewer than 24 pages per block: no table area at all.
  if (block != 0 || s.m_pages_per_blk < kTableAreaPages) return 0;
  // Tested first because the last page also meets the range test below. With 64 pages, page 63
  // gives 1, pages 40-62 give 2 and pages 0-39 give 0.
  if (page == s.m_pages_per_blk - 1) return 1;
  return page >= s.m_pages_per_blk - kTableAreaPages ? 2 : 0;
}

void FillFromImage(const BadBlockMgr& s, uint32_t reserved, const unsigned char* image,
                   unsigned char* table) {
  const uint32_t head = 4 + 4 * reserved;
  // For R = 16 bytes 0-67 stay as Build wrote them and the image supplies byte 68 onward. The
  // guard keeps the length from wrapping.
  if (head < s.m_pagebuf_sz_bytes) memcpy(table + head, image + head, s.m_pagebuf_sz_bytes - head);
}

uint32_t Sectors(const BadBlockMgr& s) {
  return s.m_mainarea_sz_bytes / 512;
}

void PutCode6(const BadBlockMgr& s, unsigned char* page, uint32_t at, const uint8_t ecc[6], bool swap) {
  // A code that would cross the page end is dropped whole, not cut short; the 64-bit sum cannot
  // wrap.
  if (uint64_t{at} + 6 > s.m_pagebuf_sz_bytes) return;
  for (uint32_t i = 0; i < 6; ++i) page[at + i] = ecc[swap ? (i ^ 1u) : i];
}

void FillOnChipRoom(const BadBlockMgr& s, unsigned char* page) {
  for (uint32_t sec = 0; sec < Sectors(s); ++sec) {
    const uint32_t at = s.m_mainarea_sz_bytes + 8 + 16 * sec;
    // Later sectors lie further on, so the first one that does not fit ends the loop. For a
    // 2048-byte main area, sector 1 fills 2072-2079.
    if (uint64_t{at} + 8 > s.m_pagebuf_sz_bytes) break;
    memset(page + at, 0xFF, 8);
  }
}

void PutBootRomCode(const BadBlockMgr& s, const unsigned char* code_src, unsigned char* page) {
  uint8_t ecc[30];
  // Computed into a local array before anything is stored, so code_src may be the same buffer as
  // page.
  CalBootRomEcc(code_src, ecc);
  unsigned char* spare = page + s.m_mainarea_sz_bytes;
  const bool exchanged = s.m_dev_word_size == 2;
  // Spare byte 32 gets ecc[29] and byte 61 gets ecc[0]; when exchanged, byte 33 gets ecc[29] and
  // byte 32 gets ecc[28]. The page buffer must reach spare byte 61.
  for (uint32_t m = 0; m < 30; ++m) spare[32 + (exchanged ? (m ^ 1u) : m)] = ecc[29 - m];
}

}  // namespace nrtable
