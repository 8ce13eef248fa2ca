// Scheme 11 "File System style": bad blocks replaced by the blocks of a
// reserve of m_blk_bad_max blocks at the top of the device, in list order;
// the replacements are recorded as {bad block, replacement} pairs of 16-bit
// fields in page 0 of block 0 from byte 8, on top of the image's own page.
#include "schemes/replace/BBMgr_FS.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgrFS, 11, "File System style", "BBMgr_FS");

namespace {

const char kFile[] = "BBMgr_FS";

constexpr uint32_t kMapStart = 8;  // bytes 0-7 stay the image's
constexpr uint32_t kEntryBytes = 4;
constexpr int kJobParamByteOrder = 8;

}  // namespace

void BBMgrFS::Initialize() {
  m_api_p->EvtLogWrite("No image page get.\n");
  m_usRBABlkAmount = m_blk_bad_max;
  BadBlockMgr::Initialize();
  m_mapPageBytes = m_page_sz_bytes;

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_mapPage_p[d] == nullptr) {
      m_mapPage_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_mapPageBytes));
      if (m_mapPage_p[d] == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of FS map Failed.");
        return;
      }
      memset(m_mapPage_p[d], 0xFF, m_mapPageBytes);
    }
    if (m_page0_p[d] == nullptr) {
      m_page0_p[d] = static_cast<unsigned char*>(m_api_p->MemAlloc(m_mapPageBytes));
      if (m_page0_p[d] == nullptr) {
        Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of FS map page 0 Failed.");
        return;
      }
    }
  }

  // Only block 0, which holds the map, must be good.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 1;
  for (uint32_t& c : m_bad_blk_cnt) c = 0;

  m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
  char line[96];
  snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
           static_cast<int>(m_usRBABlkAmount));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "m_usUBAStartNo=%d", 0);
  m_api_p->EvtLogWrite(line);

  if (m_img_blocks > m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image blks exceed device blks");
    return;
  }
  if (m_dev_blocks == 0) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA area exceeds device size.");
    return;
  }
  // A reserve as large as the device or larger (whose start would wrap)
  // leaves no user block.
  if (m_usRBABlkAmount >= m_dev_blocks) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "UBA start block is in RBA area.");
    return;
  }

  const uint64_t bytes = uint64_t{m_dev_blocks - m_usRBABlkAmount} * m_pages_per_blk * m_page_sz_bytes;
  const uint32_t maxBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  snprintf(line, sizeof line, "Max user data size = %d bytes", static_cast<int>(maxBytes));
  m_api_p->EvtLogWrite(line);
  UserDataSizeCheck(maxBytes);
}

bool BBMgrFS::Listed(int dut, uint32_t block) const {
  const BadBlkTable* list = m_bad_blk_list[dut];
  for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[dut]; ++i) {
    if (list[i].dwBadBlk == block) return true;
  }
  return false;
}

void BBMgrFS::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] = logical;
    const BadBlkTable* list = m_bad_blk_list[d];
    for (uint32_t i = 0; list != nullptr && i < m_bad_blk_cnt[d]; ++i) {
      if (list[i].dwBadBlk == logical) {
        physical[d] = list[i].dwInfo;
        break;
      }
    }
  }
}

uint32_t BBMgrFS::NumBlocksProgGet() {
  const uint32_t room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

uint32_t BBMgrFS::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgrFS::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                          ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  if (block != 0 || page != 0) return;
  const unsigned char* image = data[0];
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memcpy(m_page0_p[d], image, m_mapPageBytes);
    memcpy(m_page0_p[d] + kMapStart, m_mapPage_p[d] + kMapStart, m_mapPageBytes - kMapStart);
    data[d] = m_page0_p[d];
  }
  mode = DATA_MODE_PER_DUT;
}

bool BBMgrFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

void BBMgrFS::PutField(unsigned char* at, uint32_t value) const {
  const uint16_t v = static_cast<uint16_t>(value);
  if (m_dev_word_size == 2 && m_api_p->JobParamGet(kJobParamByteOrder) == 0) {
    plat::PutBE16(at, v);
  } else {
    plat::PutLE16(at, v);
  }
}

bool BBMgrFS::BMPBufferGenerate() {
  bool stop = false;
  const uint32_t capacity = m_mapPageBytes > kMapStart ? (m_mapPageBytes - kMapStart) / kEntryBytes : 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    char msg[96];
    if (Listed(d, 0)) {
      snprintf(msg, sizeof msg, "Block 0 for map table is bad on DUT%d.", d + 1);
      m_api_p->EvtLogWrite(msg);
      if (m_api_p->SocketFailReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << d), 0, 0) == 0)
        stop = true;
    }

    BadBlkTable* list = m_bad_blk_list[d];
    uint32_t next = m_usRBAStartNo;
    bool overflow = m_bad_blk_cnt[d] > capacity;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      while (next < m_dev_blocks && Listed(d, next)) ++next;
      // Listed reserve blocks use replacements up too: the reserve can run
      // out before the list does.
      if (next >= m_dev_blocks) {
        overflow = true;
        list[i].dwInfo = list[i].dwBadBlk;
        continue;
      }
      list[i].dwInfo = next++;
    }

    unsigned char* map = m_mapPage_p[d];
    memset(map + kMapStart, 0xFF, m_mapPageBytes - kMapStart);
    for (uint32_t i = 0; i < m_bad_blk_cnt[d] && i < capacity; ++i) {
      PutField(map + kMapStart + kEntryBytes * i, list[i].dwBadBlk);
      PutField(map + kMapStart + kEntryBytes * i + 2, list[i].dwInfo);
    }

    if (overflow) {
      snprintf(msg, sizeof msg, "Too many bad blocks for FS map on DUT%d.", d + 1);
      if (DutUnusable(d, msg)) stop = true;
    }
  }
  return stop;
}

BBMgrFS::~BBMgrFS() {
  plat::DebugPrintf("BBMgrFS: dtor\n");
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    if (m_mapPage_p[d] != nullptr) m_api_p->MemFree(m_mapPage_p[d]);
    if (m_page0_p[d] != nullptr) m_api_p->MemFree(m_page0_p[d]);
    m_mapPage_p[d] = nullptr;
    m_page0_p[d] = nullptr;
  }
}
