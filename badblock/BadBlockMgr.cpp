// Scheme base class: construction, the default operations, the per-DUT
// bad-block lists and the services the schemes share.
//
// Each DUT has one list of bad blocks, filled at power-up in ascending block
// order by ReportBadBlock. A list holds m_blk_bad_max + 1 entries: the entry
// beyond the limit is what marks a DUT as having too many bad blocks, and
// BadBlocksReadNotify cuts it off again before any translation reads the
// list. m_bad_blk_found keeps counting beyond the capacity for the report.
#include "badblock/BadBlockMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

namespace {

const char kFile[] = "BadBlockMgr";

// Longest event-log line the framework writes.
constexpr size_t kLogLineMax = 85;

}  // namespace

const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";

// ---- Construction and destruction ------------------------------------------

BadBlockMgr::BadBlockMgr(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                         uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                         FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1, uint32_t value2,
                         uint32_t value3, uint32_t value4, uint32_t value5, uint32_t markOffset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_area_beg(value1),
      m_die_img_beg(value2),
      m_total_area_sz(value5),
      m_die_area_end(value3),
      m_die_img_end(value4),
      m_pages_per_blk(pages_per_blk),
      m_mainarea_sz(mainarea_sz),
      m_mainarea_sz_copy(mainarea_sz),
      m_spare_sz(spare_sz),
      m_page_sz(mainarea_sz + spare_sz),
      m_mainarea_sz_bytes(mainarea_sz * data_width / 8),
      m_spare_sz_bytes(spare_sz * data_width / 8),
      m_pagebuf_sz_bytes((data_width / 8u) * (mainarea_sz + spare_sz)),
      m_page_sz_bytes((data_width / 8u) * (mainarea_sz + spare_sz)),
      m_dev_word_size(data_width / 8u),
      m_data_width(data_width),
      m_spare_prog(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_is_initialized(false),
      m_api_p(flashapi_p),
      m_bad_blk_list{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_tbl(nullptr),
      m_bad_blk_cnt{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bbmark_offset(markOffset),
      m_post_cnt(0),
      m_table_fault{} {}

void* BadBlockMgr::operator new(size_t size, ALIGNED_BUF_E /*where*/) {
  return LM_Phapi::AlignedBufGet(static_cast<unsigned>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E /*where*/) {
  LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* /*p*/) {
  // Never reached: schemes are removed with DeleteObj.
}

void BadBlockMgr::DeleteObj() {
  this->~BadBlockMgr();
  LM_Phapi::AlignedBufFree(this);
}

BadBlockMgr::~BadBlockMgr() {
  plat::DebugPrintf("BadBlockMgr: dtor\n");
  for (auto& list : m_bad_blk_list) {
    delete[] list;
    list = nullptr;
  }
  delete[] m_bad_blk_tbl;
  m_bad_blk_tbl = nullptr;
}

void BadBlockMgr::Raise(uint32_t code, unsigned short line, const char* file, const char* message) {
  if (m_api_p != nullptr) m_api_p->ExceptionThrow(code, line, file, message);
  ExcErrorMsg(code, line, file, message);
}

// ---- Default operations ----------------------------------------------------

void BadBlockMgr::Initialize() {
  m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
  m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
  // Compared in 64 bits: an area whose 32-bit end wraps past zero lies
  // beyond the device too.
  if (uint64_t{m_needed_good_blk_start} + m_needed_good_blk_size > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
    return;
  }

  m_spare_prog = 1;

  uint32_t spare = 0;
  if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
    static const char* const kSpareWords[] = {"unused",    "enabled",          "ecc",
                                              "ecc linux", "update ecc field", "ecc imx31"};
    const char* word = spare < 6 ? kSpareWords[spare] : "unkonw option";
    char line[64];
    snprintf(line, sizeof line, "Spare Area settings = %s", word);
    m_api_p->EvtLogWrite(line);
    plat::DebugPrintf(
        "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
        "handling\n");
  }

  plat::DebugPrintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

  const size_t entries = size_t{m_blk_bad_max} + 1;
  for (auto& list : m_bad_blk_list) {
    delete[] list;
    list = new BadBlkTable[entries]();
  }
  delete[] m_bad_blk_tbl;
  m_bad_blk_tbl = new uint32_t[entries]();

  m_post_cnt = 0;
  m_is_initialized = true;

  if (!LM_Phapi::m_initialized) theLM_Phapi.InitCheck();
}

uint32_t BadBlockMgr::NumWordsProgPerPageGet(uint32_t /*block*/, uint32_t /*page*/) {
  return m_spare_prog != 0 ? m_mainarea_sz + m_spare_sz : m_mainarea_sz;
}

uint32_t BadBlockMgr::NumWordsReadPerPageGet(uint32_t block, uint32_t page) {
  return NumWordsProgPerPageGet(block, page);
}

void BadBlockMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                              ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
}

void BadBlockMgr::BasePageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  const uint64_t offset = (uint64_t{block} * m_pages_per_blk + page) * m_page_sz_bytes;
  const uint64_t limit = uint64_t{m_img_blocks} * m_pages_per_blk * m_page_sz_bytes;

  // A block equal to a count and a page equal to the pages per block pass
  // here; the slice bound below still holds them to the host's bytes.
  bool outside = offset >= limit;
  if (!outside && block > NumBlocksProgGet()) outside = block > NumBlocksReadGet();
  if (!outside && page > m_pages_per_blk) outside = true;
  if (outside) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }

  // The page's distance from the slice start uses the low offset word only,
  // in 32-bit arithmetic, as the host counts it. Checked as a distance
  // rather than as an address, so a page before the slice start (a wrapped
  // distance) is refused on any address width.
  const uint32_t delta = static_cast<uint32_t>(offset) - info.data_offs_lo;
  const uintptr_t beg = reinterpret_cast<uintptr_t>(info.beg_data_p);
  const uintptr_t end = reinterpret_cast<uintptr_t>(info.end_data_p);
  if (info.beg_data_p == nullptr || end < beg ||
      uint64_t{delta} + m_page_sz_bytes > uint64_t{end - beg} + 1) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }

  unsigned char* p = info.beg_data_p + delta;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) data[d] = p;
}

void BadBlockMgr::PageDataGetRead(uint32_t block, uint32_t page, unsigned char*& data, ImagePageInfo& info) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  unsigned char* ptrs[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
  BasePageDataGet(block, page, mode, ptrs, info);
  data = ptrs[0];
}

int BadBlockMgr::ReportBadBlock(unsigned short dutMask, uint32_t block) {
  if (!m_is_initialized) {
    Raise(ALG_ERR_ASSERT, __LINE__, kFile, "not intialized");
    return 0;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if ((dutMask & (1u << d)) == 0) continue;
    if (m_bad_blk_cnt[d] <= m_blk_bad_max) {
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwBadBlk = block;
      m_bad_blk_list[d][m_bad_blk_cnt[d]].dwInfo = 0;
      ++m_bad_blk_cnt[d];
    }
    ++m_bad_blk_found[d];
  }
  return 0;
}

bool BadBlockMgr::DutUnusable(int dut, const char* line) {
  m_api_p->EvtLogWrite(line);
  return m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << dut), 0, 1) == 0;
}

void BadBlockMgr::TableFaultSet(int dut, const char* reason) {
  if (dut < 0 || dut >= MAX_SOCKET_NUM) return;
  snprintf(m_table_fault[dut], sizeof m_table_fault[dut], "%s", reason != nullptr ? reason : "");
}

const char* BadBlockMgr::TableFault(int dut) const {
  if (dut < 0 || dut >= MAX_SOCKET_NUM || m_table_fault[dut][0] == '\0') return nullptr;
  return m_table_fault[dut];
}

void BadBlockMgr::TableFaultsClear() {
  for (char* reason : m_table_fault) reason[0] = '\0';
}

int BadBlockMgr::ReportBackBadBlock(unsigned char* /*badBlockInfo*/) {
  return 0;
}

void BadBlockMgr::NewDevicesNotify() {
  if (!m_is_initialized) {
    Raise(ALG_ERR_ASSERT, __LINE__, kFile, "not intialized");
    return;
  }
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memset(m_bad_blk_list[d], 0, (size_t{m_blk_bad_max} + 1) * sizeof(BadBlkTable));
    m_bad_blk_cnt[d] = 0;
    m_bad_blk_found[d] = 0;
  }
}

bool BadBlockMgr::BadBlocksReadNotify() {
  bool stop = false;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const int skt = SocketNumChange(d + 1);
    char msg[96];
    msg[0] = '\0';
    if (m_bad_blk_cnt[d] > m_blk_bad_max) {
      snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", skt,
               static_cast<int>(m_bad_blk_cnt[d] + 1));
      m_bad_blk_cnt[d] = m_blk_bad_max;
    } else {
      for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
        const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
        if (b == 0) {
          snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", skt);
          break;
        }
        if (b >= m_needed_good_blk_start && b - m_needed_good_blk_start < m_needed_good_blk_size) {
          snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", skt);
          break;
        }
      }
    }
    if (msg[0] == '\0') continue;
    if (DutUnusable(d, msg)) stop = true;
  }
  return stop;
}

void BadBlockMgr::NewImageDataNotify() {}

uint32_t BadBlockMgr::GetBadBlockMarkOffset() {
  return m_bbmark_offset;
}

void BadBlockMgr::PostBadBlockInfo() {
  ++m_post_cnt;

  uint32_t most = 0;
  for (uint32_t c : m_bad_blk_cnt) most = c > most ? c : most;
  const size_t len = 8 * size_t{most} + 60;
  std::unique_ptr<char[]> buf(new char[len]);
  const uint16_t active = ActiveDUTMaskGet();

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    char* msg = buf.get();
    memset(msg, 0, len);
    // The header fits the 60 characters the length reserves for it.
    snprintf(msg, len, "Skt%d bad blocks= ", SocketNumChange(d + 1));
    if ((active & (1u << d)) == 0) {
      strncat(msg, "<disabled> ", len - strlen(msg) - 1);
    } else {
      char part[48];
      snprintf(part, sizeof part, "<%2d>", static_cast<int>(m_bad_blk_found[d]));
      strncat(msg, part, len - strlen(msg) - 1);
      if (m_bad_blk_found[d] > m_bad_blk_cnt[d]) {
        snprintf(part, sizeof part, " found(only %2d listed)", static_cast<int>(m_bad_blk_cnt[d]));
        strncat(msg, part, len - strlen(msg) - 1);
      }
    }
    size_t used = strlen(msg);
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      char entry[16];
      const size_t n = static_cast<size_t>(
          snprintf(entry, sizeof entry, " %d,", static_cast<int>(m_bad_blk_list[d][i].dwBadBlk)));
      // The budget is 8 characters a block; a block number too long for
      // what is left is refused like a full buffer instead of overrunning it.
      if (used + 6 >= len || used + n >= len) {
        ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
        return;
      }
      memcpy(msg + used, entry, n + 1);
      used += n;
    }
    if (len > kLogLineMax) {
      MgrLogMsg(msg, static_cast<int>(len));
    } else {
      m_api_p->EvtLogWrite(msg);
    }
  }
}

void BadBlockMgr::MgrLogMsg(char* text, int bufLen) {
  size_t n = 0;
  if (bufLen > 0) {
    const void* nul = memchr(text, '\0', static_cast<size_t>(bufLen));
    n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text)
                       : static_cast<size_t>(bufLen);
  }
  if (bufLen <= 0 || n == 0 || n <= kLogLineMax) {
    m_api_p->EvtLogWrite(text);
    return;
  }

  std::unique_ptr<char[]> piece(new char[kLogLineMax + 1]);
  size_t i = 0;
  while (i < n) {
    size_t cut;  // characters in this piece
    if (n - i <= kLogLineMax) {
      cut = n - i;
    } else {
      cut = kLogLineMax;
      // Break after the last comma among the next 84 characters past i.
      for (size_t k = i + kLogLineMax - 1; k >= i + 1; --k) {
        if (text[k] == ',') {
          cut = k - i + 1;
          break;
        }
      }
    }
    memcpy(piece.get(), text + i, cut);
    piece[cut] = '\0';
    m_api_p->EvtLogWrite(piece.get());
    i += cut;
  }
}

int BadBlockMgr::GetBlocksToMarkBad(int* /*counts*/, uint32_t** /*lists*/, unsigned char* /*pageBuf*/,
                                    int* /*pagesPerBlk*/) {
  return 2;
}

void BadBlockMgr::CleanUpGetBlocksToMarkBad(int* /*counts*/, uint32_t** /*lists*/) {}

int BadBlockMgr::FillBadBlocksWithZeros() {
  return 0;
}

int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() {
  return 0;
}

int BadBlockMgr::HasSpecialBBmark() {
  return 0;
}

unsigned short* BadBlockMgr::GetSpecialBBmark() {
  return nullptr;
}

int BadBlockMgr::GetNumBlocksPreProg() {
  return 0;
}

uint32_t BadBlockMgr::GetPreProgBlock(int /*index*/, uint32_t* /*physical*/) {
  return 0xFFFFFFFFu;
}

uint64_t BadBlockMgr::SkipTranslate(int dut, uint32_t logical, uint32_t start) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  const uint32_t cnt = list != nullptr ? m_bad_blk_cnt[dut] : 0;
  uint64_t p = logical;
  uint64_t lo = start;
  for (;;) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < cnt; ++i) {
      const uint64_t b = list[i].dwBadBlk;
      if (b >= lo && b <= p) ++count;
    }
    if (count == 0) return p;
    lo = p + 1;
    p += count;
  }
}

namespace {

uint32_t Clip32(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

}  // namespace

void BadBlockMgr::SkipTranslateAll(uint32_t logical, uint32_t physical[4], uint32_t start,
                                   unsigned short line, const char* file) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint64_t p = SkipTranslate(d, logical, start);
    physical[d] = Clip32(p);
    if (p >= m_dev_blocks) {
      char msg[128];
      snprintf(msg, sizeof msg, "Logical block %u goes to block %llu on Skt%d, beyond the device's %u blocks",
               static_cast<unsigned>(logical), static_cast<unsigned long long>(p), SocketNumChange(d + 1),
               static_cast<unsigned>(m_dev_blocks));
      Raise(ALG_ERR_ADDRESS_RANGE, line, file, msg);
      return;
    }
  }
}

uint32_t BadBlockMgr::SkipRoom() const {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

void BadBlockMgr::BlockNumTranslate_Skip(uint32_t logical, uint32_t physical[4], uint32_t start) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) physical[d] = logical;
  const uint16_t active = ActiveDUTMaskGet();
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const uint64_t p = SkipTranslate(d, logical, start);
    physical[d] = Clip32(p);
    if (p >= m_dev_blocks && (active & (1u << d)) != 0) {
      Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
      return;
    }
  }
}

void BadBlockMgr::BBMgr_SwapEndian(unsigned char* src, uint32_t count, unsigned char* dst,
                                   unsigned char width) {
  if (dst == nullptr) dst = src;
  if (src == nullptr) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "wrong parameters 1\n");
    return;
  }
  if (width == 0) width = static_cast<unsigned char>(8 * m_dev_word_size);
  if (count == 0) count = m_page_sz_bytes;

  switch (width) {
    case 8:
      if (dst != src) memmove(dst, src, count);
      return;
    case 16:
      if (count % 2 != 0) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "wrong parameters A\n");
        return;
      }
      if (dst != src) memmove(dst, src, count);
      plat::SwapBytePairs(dst, count);
      return;
    case 32:
      if (count % 4 != 0) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "wrong parameters A\n");
        return;
      }
      for (uint32_t i = 0; i < count; i += 4) {
        const unsigned char b0 = src[i], b1 = src[i + 1], b2 = src[i + 2], b3 = src[i + 3];
        dst[i] = b3;
        dst[i + 1] = b2;
        dst[i + 2] = b1;
        dst[i + 3] = b0;
      }
      return;
    default:
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "wrong parameters 2\n");
      return;
  }
}

bool BadBlockMgr::BBMDisturbBlankCheck() {
  return false;
}

void BadBlockMgr::BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, uint32_t n,
                                     unsigned char width) {
  if (width == 0) width = static_cast<unsigned char>(8 * m_dev_word_size);
  if (n == 0) n = m_mainarea_sz + m_spare_sz;
  if (dst == nullptr || src == nullptr || (width != 8 && width != 16)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    return;
  }
  // The source holds the bus words as the scan stored them (16-bit values);
  // the copy gives their bytes in device order, high byte first, or with an
  // 8-bit bus the one byte each word carries. Each word is read before its
  // bytes are written, so the copy may be done in place.
  for (uint32_t k = 0; k < n; ++k) {
    uint16_t word;
    memcpy(&word, src + 2 * size_t{k}, sizeof word);
    if (width == 16) {
      plat::PutBE16(dst + 2 * size_t{k}, word);
    } else {
      dst[k] = static_cast<unsigned char>(word & 0xFFu);
    }
  }
}

int BadBlockMgr::BB_QueryStyle() {
  return BBMARK_DEFAULT;
}

int BadBlockMgr::BB_InitialHandleBBMark() {
  return 1;
}

int BadBlockMgr::BB_MarkQueryPage(int /*index*/, int /*block*/, int& /*page*/, unsigned short* /*data*/,
                                  unsigned short* /*mask*/) {
  return 0;
}

uint32_t BadBlockMgr::BB_MarkAnalyzePageResult(int /*index*/, int /*block*/, unsigned short* /*results*/) {
  return 0xFF00;
}

int BadBlockMgr::BB_MarkGetNumPages(int /*block*/) {
  return 0;
}

int BadBlockMgr::BB_TableQueryPage(int /*index*/, int& /*block*/, int& /*page*/) {
  return 0;
}

int BadBlockMgr::BB_TableAnalyzeResult(int /*index*/, unsigned short** /*data*/) {
  return 0;
}

int BadBlockMgr::BB_TableGetNumPages() {
  return 0;
}

int BadBlockMgr::BB_GetBadBlockInfo(unsigned char* /*badBlockInfo*/) {
  return 0;
}

int BadBlockMgr::GetPIValue(uint32_t* /*value*/, uint32_t /*selector*/) {
  return 0;
}

int BadBlockMgr::QueryExpOnChipECCState(int /*block*/) {
  return 0;
}

bool BadBlockMgr::NeedBBMStyleErase() {
  return false;
}

uint32_t BadBlockMgr::ErrorBitsAllowedPerSector(int /*block*/) {
  return 0xFFFFFFFFu;
}

uint32_t BadBlockMgr::TotallyErrorBitsAllowedInBlock(int /*block*/) {
  return 0xFFFFFFFFu;
}

// ---- Services ----------------------------------------------------------------

void BadBlockMgr::SFValueGetPrivate(const char* name, uint32_t* value, unsigned short line,
                                    const char* file) {
  if (m_api_p->SFValueGet(name, value)) return;
  char msg[160];
  snprintf(msg, sizeof msg, "Missing parameter: %s", name);
  Raise(ALG_ERR_PARAMETER, line, file, msg);
}

uint32_t BadBlockMgr::UserDataSizeCheck(uint32_t maxBytes) {
  const char* text = m_api_p->JobParamStrGet(18);
  const uint32_t s = text != nullptr ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 0;

  const char* what = nullptr;
  uint32_t provided = 0, most = 0;
  unsigned short line = 0;
  const uint32_t dieArea = m_die_area_end - m_die_area_beg;
  const uint32_t dieImg = m_die_img_end - m_die_img_beg;
  if (m_total_area_sz == 0) {
    if (s > maxBytes) {
      what = "User data image size exceeds maximum available size";
      provided = s, most = maxBytes, line = __LINE__;
    }
  } else if (s > m_total_area_sz) {
    what = "Whole user data image size exceeds whole maximum available size on the devic";
    provided = s, most = m_total_area_sz, line = __LINE__;
  } else if (dieImg > dieArea) {
    what = "User data image size for the Die exceeds maximum available size on the Die";
    provided = dieImg, most = dieArea, line = __LINE__;
  } else if (dieArea > maxBytes) {
    what =
        "User data image size exceeds maximum available size on the Die for the requirement of the "
        "BadBlockScheme";
    provided = dieArea, most = maxBytes, line = __LINE__;
  }
  if (what != nullptr) {
    char msg[256];
    snprintf(msg, sizeof msg, "%s (%d bytes provided, %d bytes max)", what, static_cast<int>(provided),
             static_cast<int>(most));
    Raise(ALG_ERR_IMAGE_SIZE, line, kFile, msg);
  }
  return s;
}

uint32_t BadBlockMgr::GetBadBlockTable(uint32_t dut, uint32_t** table) {
  if (table == nullptr) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
    return 0;
  }
  if (dut >= MAX_SOCKET_NUM) {
    ExcErrorMsg(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    return 0;
  }
  *table = m_bad_blk_tbl;
  if (m_bad_blk_tbl == nullptr || m_bad_blk_list[dut] == nullptr) return 0;
  memset(m_bad_blk_tbl, 0, (size_t{m_blk_bad_max} + 1) * sizeof(uint32_t));
  for (uint32_t i = 0; i < m_bad_blk_cnt[dut]; ++i) m_bad_blk_tbl[i] = m_bad_blk_list[dut][i].dwBadBlk;
  return m_bad_blk_cnt[dut];
}
