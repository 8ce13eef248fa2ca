// The operations the FlashFX 3.3 and Tera schemes share, over any scheme
// class with their members (m_header_len, m_header_buf, m_page_buf,
// m_ReservedAreaBlocks, m_serial_no, m_HeaderPhyBlock, m_HeaderPhyBlockNext)
// and HeaderLogicalBlock(), the one logical block that carries the header.
#pragma once

#include <cstdio>
#include <cstring>
#include <new>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/ftl/DatalightHeader.h"

namespace dlhdr {

// Initialisation up to and including the block selection. reserve1024 is the
// default reserve per 1024 blocks; beforeBase runs between the serial number
// and the base initialisation.
template <class S, class F>
void SchemeInitialize(S& s, uint32_t reserve1024, const char* file, F beforeBase) {
  const uint32_t b = s.m_dev_blocks;
  uint32_t r = static_cast<uint32_t>(uint64_t{b} * reserve1024 / 1024);
  uint32_t v = 0;
  if (s.m_api_p->SFValueGet("BB: max allowed", &v) && v < b) r = v;
  s.m_blk_bad_max = r;
  s.m_ReservedAreaBlocks = r + 2;
  plat::DebugPrintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", static_cast<unsigned>(r),
                    static_cast<unsigned>(r + 2));
  s.m_serial_no = 0;
  s.m_api_p->SFValueGet("Serial Number", &s.m_serial_no);
  beforeBase();
  plat::DebugPrintf("Serial Number = 0x%X\n", static_cast<unsigned>(s.m_serial_no));
  s.BadBlockMgr::Initialize();

  // The header block must lie on the device, and the image must hold it.
  if (s.m_img_blocks > b) {
    ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, "Image blks exceed device blks");
    return;
  }
  if (s.m_img_blocks < 2) {
    ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, "Image blks too few for the header block");
    return;
  }

  const uint32_t page = s.m_pagebuf_sz_bytes;
  s.m_header_len = Length(s.m_ReservedAreaBlocks);
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (s.m_header_buf[d] == nullptr)
      s.m_header_buf[d] = new (std::nothrow) unsigned char[s.m_header_len + page];
    if (s.m_page_buf[d] == nullptr) s.m_page_buf[d] = new (std::nothrow) unsigned char[page];
    if (s.m_header_buf[d] == nullptr || s.m_page_buf[d] == nullptr) {
      ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, file, "NO enough memory gotten\n");
      return;
    }
    memset(s.m_header_buf[d], 0xFF, s.m_header_len + page);
    memset(s.m_page_buf[d], 0xFF, page);
  }

  const uint32_t n = s.m_img_blocks, hl = s.HeaderLogicalBlock();
  char line[320];
  if (n < b) {
    snprintf(
        line, sizeof line,
        "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please "
        "note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work "
        "properly!\n",
        static_cast<int>(n), static_cast<int>(b), static_cast<int>(hl));
    s.m_api_p->EvtLogWrite(line);
  }
  snprintf(
      line, sizeof line,
      "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved "
      "area!\n",
      static_cast<int>(b - r), static_cast<int>(b - 1));
  s.m_api_p->EvtLogWrite(line);
  for (uint32_t i = 0; i < r; ++i) {
    const uint32_t f = b - 1 - i;
    if (f < n && f != hl) s.m_api_p->SectorEnableSet(1, f, 0);
  }
  s.m_api_p->SectorEnableSet(1, hl, 1);
  s.m_api_p->SectorEnableCommit();
  s.m_api_p->EvtLogWrite("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

// Reports a DUT; false when the host says stop.
template <class S>
bool DutReport(S& s, int d, const char* line) {
  s.m_api_p->EvtLogWrite(line);
  return s.m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 1) != 0;
}

// Header blocks and replacements of every DUT, then the headers. headerUpper:
// the header goes to the upper of the two blocks (else the lower).
template <class S>
bool SchemeNotify(S& s, bool headerUpper) {
  if (s.BadBlockMgr::BadBlocksReadNotify()) return true;
  const uint32_t b = s.m_dev_blocks, r = s.m_blk_bad_max;
  const int64_t rba = int64_t{b} - r;
  char line[96];
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    const uint32_t n = s.m_bad_blk_cnt[d];
    const int64_t upper = HighestUnlisted(list, n, int64_t{b} - 1);
    if (upper <= rba) {
      snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlockNext at dut%d", d);
      if (!DutReport(s, d, line)) return true;
    }
    const int64_t lower = HighestUnlisted(list, n, upper - 1);
    if (lower < rba) {
      snprintf(line, sizeof line, "FAILED to found m_HeaderPhyBlock at dut%d", d);
      if (!DutReport(s, d, line)) return true;
    }
    const uint32_t up = upper < 0 ? kNoBlock : static_cast<uint32_t>(upper);
    const uint32_t low = lower < 0 ? kNoBlock : static_cast<uint32_t>(lower);
    s.m_HeaderPhyBlock[d] = headerUpper ? up : low;
    s.m_HeaderPhyBlockNext[d] = headerUpper ? low : up;
    if (ReplacementsAssign(list, n, b, r, s.m_HeaderPhyBlock[d], s.m_HeaderPhyBlockNext[d])) {
      // The blocks below the reserve hold image blocks of their own.
      snprintf(line, sizeof line, "Reserved area too small for the bad blocks at dut%d", d);
      if (!DutReport(s, d, line)) return true;
    }
  }
  return s.BMPBufferGenerate() != 0;
}

// Every DUT's header, in its buffer's byte order.
template <class S>
int SchemeHeadersBuild(S& s) {
  Fields f{s.m_serial_no, s.m_pages_per_blk, s.m_mainarea_sz_bytes, s.m_dev_blocks, s.m_ReservedAreaBlocks};
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    if (s.m_header_buf[d] == nullptr) {
      ExcErrorMsg(ALG_ERR_PARAMETER, __LINE__, "DatalightHeaderScheme", "NO enough memory gotten\n");
      return 0;
    }
    Build(s.m_header_buf[d], f, s.m_bad_blk_list[d], s.m_bad_blk_cnt[d], s.m_HeaderPhyBlock[d],
          s.m_HeaderPhyBlockNext[d]);
    s.BBMgr_SwapEndian(s.m_header_buf[d], s.m_header_len, nullptr, 0);
  }
  return 0;
}

template <class S>
void SchemeTranslate(S& s, uint32_t logical, uint32_t physical[4]) {
  if (logical == s.HeaderLogicalBlock()) {
    for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) physical[d] = s.m_HeaderPhyBlock[d];
    plat::DebugPrintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                      static_cast<int>(physical[0]), static_cast<int>(physical[1]),
                      static_cast<int>(physical[2]), static_cast<int>(physical[3]));
    return;
  }
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    const BadBlockMgr::BadBlkTable* list = s.m_bad_blk_list[d];
    for (uint32_t i = 0; list != nullptr && i < s.m_bad_blk_cnt[d]; ++i) {
      if (list[i].dwBadBlk == logical) {
        physical[d] = list[i].dwInfo;
        break;
      }
    }
  }
}

// The base page; for a header page the image's page with the header's part
// over its main area, per DUT. True for a header page.
template <class S>
bool SchemePageGet(S& s, uint32_t block, uint32_t page, BadBlockMgr::DATA_MODE_E& mode,
                   unsigned char* data[4], ImagePageInfo& info) {
  s.BadBlockMgr::PageDataGet(block, page, mode, data, info);
  const uint32_t m = s.m_mainarea_sz_bytes;
  if (block != s.HeaderLogicalBlock() || page > s.m_header_len / m) return false;
  const unsigned char* image = data[0];
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (int d = 0; d < BadBlockMgr::MAX_SOCKET_NUM; ++d) {
    memcpy(s.m_page_buf[d], image, s.m_pagebuf_sz_bytes);
    memcpy(s.m_page_buf[d], s.m_header_buf[d] + page * m, m);
    data[d] = s.m_page_buf[d];
  }
  return true;
}

}  // namespace dlhdr
