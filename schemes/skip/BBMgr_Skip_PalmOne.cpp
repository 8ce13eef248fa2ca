// Scheme 39 "Skip PalmOne". The list page is laid out in bytes: on a device
// with a 16-bit bus it fills the page's first bytes the same way, and the
// CRC covers the main area's bytes. The CRC sits at spare bytes 1 to 4 when
// the main area is 2048 bus words (spare byte 0 holds the bad-block mark),
// else at spare bytes 0 to 3, little-endian.
#include "schemes/skip/BBMgr_Skip_PalmOne.h"

#include <cstdio>
#include <cstring>

#include "ecc/Crc32Msb.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_PalmOne, 39, "Skip PalmOne", "BBMgr_Skip_PalmOne");

namespace {

const char kFile[] = "BBMgr_Skip_PalmOne";

constexpr uint32_t kListBlock = 0;
constexpr uint32_t kListPage = 15;
// Blocks below this are early blocks; more than kEarlyAllowed of them fail the socket.
constexpr uint32_t kEarlyBlocks = 4;
constexpr uint32_t kEarlyAllowed = 2;

void PutMsbFirst(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void PutLsbFirst(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

BBMgr_Skip_PalmOne::BBMgr_Skip_PalmOne(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                       uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                       FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                       uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                       uint32_t markOffset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                  data_width, value1, value2, value3, value4, value5, markOffset),
      m_blk_hi{nullptr, nullptr, nullptr, nullptr},
      m_blk_lo{nullptr, nullptr, nullptr, nullptr},
      m_bb_words{nullptr, nullptr, nullptr, nullptr},
      m_magic_start(0),
      m_magic_end(0),
      m_list_page{nullptr, nullptr, nullptr, nullptr},
      m_list_cnt{0, 0, 0, 0} {}

void* BBMgr_Skip_PalmOne::HostAlloc(uint32_t bytes, unsigned short line) {
  void* p = m_api_p->MemAlloc(bytes);
  // The buffers are written at every power-up: a refused allocation stops here.
  if (p == nullptr) Raise(ALG_ERR_BUFFER_ARENA, line, kFile, nullptr);
  return p;
}

void BBMgr_Skip_PalmOne::Initialize() {
  m_magic_start = 0xCEFAADBAu;
  m_magic_end = 0xAFDEFECAu;
  // The list words hold every entry a list can have, one word each.
  const uint32_t wordBytes =
      2 * m_dev_blocks > 4 * (m_blk_bad_max + 1) ? 2 * m_dev_blocks : 4 * (m_blk_bad_max + 1);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    m_list_cnt[d] = 0;
    if (m_list_page[d] == nullptr)
      m_list_page[d] = static_cast<unsigned char*>(HostAlloc(m_pagebuf_sz_bytes, __LINE__));
    if (m_bb_words[d] == nullptr) m_bb_words[d] = static_cast<uint32_t*>(HostAlloc(wordBytes, __LINE__));
    if (m_blk_hi[d] == nullptr) m_blk_hi[d] = static_cast<unsigned char*>(HostAlloc(m_dev_blocks, __LINE__));
    if (m_blk_lo[d] == nullptr) m_blk_lo[d] = static_cast<unsigned char*>(HostAlloc(m_dev_blocks, __LINE__));
    if (m_list_page[d] != nullptr) memset(m_list_page[d], 0xFF, m_pagebuf_sz_bytes);
    if (m_bb_words[d] != nullptr) memset(m_bb_words[d], 0xFF, wordBytes);
  }
  m_bbmark_offset = m_mainarea_sz == 2048 ? 0 : 5;
  BadBlockMgr::Initialize();
}

void BBMgr_Skip_PalmOne::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  SkipTranslateAll(logical, physical, 0, __LINE__, kFile);
}

uint32_t BBMgr_Skip_PalmOne::NumBlocksProgGet() {
  return SkipRoom();
}

uint32_t BBMgr_Skip_PalmOne::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  MapBlocks();
  return stop;
}

void BBMgr_Skip_PalmOne::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_blk_hi[d] == nullptr || m_blk_lo[d] == nullptr || m_bb_words[d] == nullptr) continue;
    // The list is in ascending block order; every entry is taken as listed.
    uint32_t early = 0;
    const uint32_t cnt = m_bad_blk_cnt[d] < m_dev_blocks ? m_bad_blk_cnt[d] : m_dev_blocks;
    for (uint32_t j = 0; j < cnt; ++j) {
      const uint32_t b = m_bad_blk_list[d][j].dwBadBlk;
      if (b < kEarlyBlocks && ++early > kEarlyAllowed) {
        char msg[48];
        snprintf(msg, sizeof msg, "Too many early bad blocks on Skt%d", SocketNumChange(d + 1));
        DutUnusable(d, msg);  // goes on whatever the host answers
      }
      m_blk_lo[d][j] = static_cast<unsigned char>(b);
      m_blk_hi[d][j] = static_cast<unsigned char>(b >> 8);
    }
    for (uint32_t j = 0; j < cnt; ++j)
      m_bb_words[d][j] = (static_cast<uint32_t>(m_blk_hi[d][j]) << 8) | m_blk_lo[d][j];
    m_list_cnt[d] = cnt;
  }
}

void BBMgr_Skip_PalmOne::BuildListPage(int dut) {
  unsigned char* page = m_list_page[dut];
  memset(page, 0xFF, m_pagebuf_sz_bytes);
  const uint32_t mainBytes = m_mainarea_sz_bytes;
  // Entries that would not leave room for the end marker are left out.
  const uint32_t room = mainBytes >= 12 ? (mainBytes - 12) / 4 : 0;
  const uint32_t n = m_list_cnt[dut] < room ? m_list_cnt[dut] : room;
  PutMsbFirst(page, m_magic_start);
  PutLsbFirst(page + 4, n);
  for (uint32_t j = 0; j < n; ++j) PutLsbFirst(page + 8 + 4 * j, m_bb_words[dut][j]);
  PutMsbFirst(page + 8 + 4 * n, m_magic_end);
  crc32_init();
  const uint32_t crc = calc_crc(page, mainBytes);
  PutLsbFirst(page + mainBytes + (m_bbmark_offset == 0 ? 1 : 0), crc);
}

void BBMgr_Skip_PalmOne::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                     ImagePageInfo& info) {
  if (block != kListBlock || page != kListPage) {
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_list_page[d] != nullptr && m_bb_words[d] != nullptr) BuildListPage(d);
    data[d] = m_list_page[d];
  }
}

void BBMgr_Skip_PalmOne::crc32_init() {
  Crc32Msb::crc32_init();
}

uint32_t BBMgr_Skip_PalmOne::calc_crc(const unsigned char* buffer, uint32_t length) {
  return Crc32Msb::calc_crc(buffer, length);
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne() {
  plat::DebugPrintf("BBMgr_Skip_PalmOne: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    void* buffers[] = {m_list_page[d], m_bb_words[d], m_blk_hi[d], m_blk_lo[d]};
    for (void* b : buffers) {
      if (b != nullptr) m_api_p->MemFree(b);
    }
    m_list_page[d] = nullptr;
    m_bb_words[d] = nullptr;
    m_blk_hi[d] = nullptr;
    m_blk_lo[d] = nullptr;
  }
}
