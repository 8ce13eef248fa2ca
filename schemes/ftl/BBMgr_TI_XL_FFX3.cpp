// Scheme 141 "TI X-Loader and FFX3.0": boot partitions with padding, then a
// FlashFX 3.0 file-system partition with its map pages.
#include "schemes/ftl/BBMgr_TI_XL_FFX3.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_TI_XL_FFX3, 141, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3");

namespace {

const char kFile[] = "BBMgr_TI_XL_FFX3";

// Map entries the scheme appends at the most.
constexpr uint32_t kAppendedEntries = 1024;

}  // namespace

BBMgr_TI_XL_FFX3::BBMgr_TI_XL_FFX3(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                   uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                   FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                   uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                   uint32_t markOffset)
    : DatalightV3Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                        data_width, value1, value2, value3, value4, value5, markOffset, kFile) {}

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();
  m_img1_start = 0;
  m_img2_start = 53;
  m_fs_start = 165;
  m_img1_size = 52;
  m_img2_size = 56;
  m_api_p->SFValueGet(m_img1_start_name, &m_img1_start);
  m_api_p->SFValueGet(m_img2_start_name, &m_img2_start);
  m_api_p->SFValueGet(m_fs_start_name, &m_fs_start);
  m_api_p->SFValueGet(m_img1_size_name, &m_img1_size);
  m_api_p->SFValueGet(m_img2_size_name, &m_img2_size);

  char line[96];
  snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img1_start),
           static_cast<int>(m_img1_size));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_img2_start),
           static_cast<int>(m_img2_size));
  m_api_p->EvtLogWrite(line);
  snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start));
  m_api_p->EvtLogWrite(line);

  if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image 1 followed by 2 then File System");
    return;
  }
  // A code size larger than its partition would run into the next one.
  if (m_img1_size > m_img2_start - m_img1_start || m_img2_size > m_fs_start - m_img2_start) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Image code size exceeds its partition");
    return;
  }
  m_img1_pad = m_img2_start - m_img1_start - m_img1_size;
  m_img2_pad = m_fs_start - m_img2_start - m_img2_size;

  for (auto& map : m_boot_map) {
    if (map != nullptr) continue;
    map = static_cast<uint32_t*>(m_api_p->MemAlloc(m_dev_blocks * 4));
    if (map == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Malloc is not successful.");
      return;
    }
    memset(map, 0, size_t{m_dev_blocks} * 4);
  }

  // The paddings end at the device: the starts come from the settings, and
  // an FS start past the device is refused below, once the walk is done.
  const uint32_t dev = m_dev_blocks;
  const uint32_t pad1End = m_img2_start < dev ? m_img2_start : dev;
  const uint32_t pad2End = m_fs_start < dev ? m_fs_start : dev;
  for (uint32_t b = m_img1_start + m_img1_size; b < pad1End; ++b) m_api_p->SectorEnableSet(1, b, 0);
  for (uint32_t b = m_img2_start + m_img2_size; b < pad2End; ++b) m_api_p->SectorEnableSet(1, b, 0);

  // The map blocks follow the file system's data blocks.
  if (!ReservedAreaInit(m_blk_bad_max, m_fs_start)) return;
  MapBlocksEnable();
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  if (logical < m_fs_start) {
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
      physical[d] = m_boot_map[d] != nullptr ? m_boot_map[d][logical] : 0;
    return;
  }
  DatalightV3Scheme::BlockNumTranslate(logical, physical);
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  int result = 0;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t below1 = 0, n1 = 0, n2 = 0;
    for (uint32_t i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const uint32_t b = m_bad_blk_list[d][i].dwBadBlk;
      if (b < m_img1_start) ++below1;
      if (b < m_img2_start) {
        ++n1;
      } else if (b < m_fs_start) {
        ++n2;
      }
    }
    char line[128];
    line[0] = '\0';
    const int skt = SocketNumChange(d + 1);
    if (n1 > m_img1_pad) {
      snprintf(line, sizeof line,
               "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
               static_cast<int>(n1), skt);
    } else if (n2 > m_img2_pad) {
      snprintf(line, sizeof line,
               "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
               static_cast<int>(n2), skt);
    } else if (below1 != 0) {
      // The blocks below image 1 have no padding: skipping would push them
      // into image 1's own blocks.
      snprintf(
          line, sizeof line,
          "There are too many bad blocks below Image 1 on the device need:%d blocks of padding on DUT%d \n",
          static_cast<int>(below1), skt);
    }
    if (line[0] != '\0' && DutUnusable(d, line)) result = 1;
  }
  if (result != 0) return true;
  MapBlocks();
  return BMPBufferGenerate() != 0;
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    uint32_t* map = m_boot_map[d];
    if (map == nullptr) continue;
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t n = m_bad_blk_cnt[d];
    auto listed = [&](uint32_t b) {
      for (uint32_t i = 0; i < n; ++i) {
        if (list[i].dwBadBlk == b) return true;
      }
      return false;
    };
    auto skip = [&](uint32_t from, uint32_t to, uint32_t cand) {
      for (uint32_t l = from; l < to; ++l) {
        while (listed(cand)) ++cand;
        map[l] = cand++;
      }
    };
    skip(0, m_img1_start, 0);
    skip(m_img1_start, m_img1_start + m_img1_size, m_img1_start);
    for (uint32_t l = m_img1_start + m_img1_size; l < m_img2_start; ++l) map[l] = 0;
    skip(m_img2_start, m_img2_start + m_img2_size, m_img2_start);
    for (uint32_t l = m_img2_start + m_img2_size; l < m_fs_start; ++l) map[l] = 0;
  }
}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() {
  plat::DebugPrintf("BBMgr_TI_XL_FFX3: dtor\n");
  for (auto& map : m_boot_map) {
    if (map != nullptr) m_api_p->MemFree(map);
    map = nullptr;
  }
}

int BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
  // The header describes the file-system partition and its own reserve.
  const uint32_t f = m_dev_blocks - m_fs_start;
  const uint32_t x = f * 3 / 128;
  dlbmp::Header header;
  header.blocks = f - x;
  InsertParityBit(header.blocks, 1, 31);
  unsigned short size = static_cast<unsigned short>(m_mainarea_sz * m_pages_per_blk);
  InsertParityBit(size, 1, 15);
  header.sizeCode = size;
  header.pageSize = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
  unsigned short reserve = static_cast<unsigned short>(x);
  InsertParityBit(reserve, 1, 15);
  header.reserve = reserve;
  return AppendedMapPagesBuild(header, m_fs_start, true, kAppendedEntries);
}
