// Scheme 197 "Skip_iMX51_2Kpage": skip layout over the whole device with
// SMP partitions deciding the host selection and a Linux-style bad-block
// table per socket in page 0 of the last two blocks.
#include "schemes/soc/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "schemes/partition/PartitionMap.h"
#include "schemes/soc/ImxSkipLayout.h"
#include "schemes/soc/LinuxBbtPage.h"

BB_REGISTER_SCHEME(BBMgr_Skip_iMX51_2Kpage, 197, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage");

namespace {

const char kFile[] = "BBMgr_Skip_iMX51_2Kpage";

// g(x) of t = 4, x^0 first.
constexpr char kGenerator[] = "11010101011000011101010111000010000011000100101000101";
static_assert(imxskip::Imx51GeneratorIs(kGenerator, 4), "i.MX51 t = 4 generator");

// Table byte k is page byte k.
uint32_t Plain(uint32_t k) {
  return k;
}

}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(uint32_t dev_blocks, uint32_t img_blocks,
                                                 uint32_t pages_per_blk, uint32_t blk_bad_max,
                                                 uint32_t mainarea_sz, uint32_t spare_sz,
                                                 FlashProgAPI* flashapi_p, unsigned char data_width,
                                                 uint32_t value1, uint32_t value2, uint32_t value3,
                                                 uint32_t value4, uint32_t value5, uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_mainBytes(m_mainarea_sz_bytes),
      m_spareBytes(m_spare_sz_bytes),
      m_pageBytes(m_pagebuf_sz_bytes),
      m_blockBytes(m_pagebuf_sz_bytes * pages_per_blk),
      // A page longer than the table page still has all its bytes in the
      // buffer the algorithm is handed.
      m_slotBytes(m_pagebuf_sz_bytes > kTablePageBytes ? m_pagebuf_sz_bytes : kTablePageBytes) {
  for (uint32_t i = 0; i < kMaxParts; ++i) {
    snprintf(m_partStartName[i], sizeof m_partStartName[i], "SMP Partition %d Start",
             static_cast<int>(i + 1));
    snprintf(m_partEndName[i], sizeof m_partEndName[i], "SMP Partition %d End", static_cast<int>(i + 1));
    snprintf(m_partLengthName[i], sizeof m_partLengthName[i], "SMP Partition %d Length",
             static_cast<int>(i + 1));
  }
  m_api_p->SFValueGet("Bad Block Marker Offset", &m_bbmark_offset);
}

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* out) {
  imxskip::Imx51Bch(data, kCoveredBytes / 2, kGenerator, out);
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(uint32_t block, uint32_t& byteIndex, unsigned char& mask) const {
  static const unsigned char kMasks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
  byteIndex = block / 4;
  mask = kMasks[block % 4];
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
  BadBlockMgr::Initialize();

  SFValueGetPrivate("SMP Partition Number", &m_partCount, __LINE__, kFile);
  if (m_partCount > kMaxParts) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"SMP Partition Number\"");
    return;
  }
  const uint64_t blockBytes = uint64_t{m_pages_per_blk} * 2048;
  for (uint32_t i = 0; i < m_partCount; ++i) {
    uint32_t start = 0, end = 0, length = 0;
    SFValueGetPrivate(m_partStartName[i], &start, __LINE__, kFile);
    SFValueGetPrivate(m_partEndName[i], &end, __LINE__, kFile);
    SFValueGetPrivate(m_partLengthName[i], &length, __LINE__, kFile);
    m_partStart[i] = static_cast<uint32_t>(start / blockBytes);
    m_partEnd[i] = static_cast<uint32_t>((uint32_t{end + 1} / blockBytes) - 1);
    m_partLength[i] = static_cast<uint32_t>((uint64_t{length} + blockBytes - 1) / blockBytes);
    m_partBlocks[i] = m_partEnd[i] - m_partStart[i] + 1;
    if (m_partEnd[i] >= m_dev_blocks && m_partEnd[i] != 0xFFFFFFFFu) {
      partmap::RaiseOffDevice(*this, __LINE__, kFile, "Partition End Address exceeds device size.", i + 1,
                              m_partStart[i], m_partEnd[i], m_partLength[i]);
      return;
    }
  }

  if (m_mainBytes != 2048) {
    plat::DebugPrintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }
  if (!imxskip::AllocMaps(*this, m_blockMap_p)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
    return;
  }

  // Each partition's data selected, the rest of its span deselected; from
  // the end of the last partition on, everything below the two table
  // blocks deselected. Runs stop at the device's end.
  const uint64_t dev = m_dev_blocks;
  auto set = [this, dev](uint64_t from, uint64_t to, int on) {
    for (uint64_t b = from; b < to && b < dev; ++b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), on);
  };
  // Without partitions every block keeps the host's selection.
  uint64_t after = dev > 2 ? dev - 2 : 0;
  for (uint32_t i = 0; i < m_partCount; ++i) {
    const uint64_t start = m_partStart[i];
    const uint64_t dataEnd = start + m_partLength[i];
    const uint64_t spanEnd = m_partEnd[i] == 0xFFFFFFFFu ? dev : uint64_t{m_partEnd[i]} + 1;
    set(start, dataEnd, 1);
    set(dataEnd, spanEnd, 0);
    after = spanEnd > dataEnd ? spanEnd : dataEnd;
  }
  set(after, dev > 2 ? dev - 2 : 0, 0);
  // The table blocks are always programmed.
  set(dev > 2 ? dev - 2 : 0, dev, 1);
  m_api_p->SectorEnableCommit();

  if (m_bbtPages_p == nullptr) {
    m_bbtPages_p = static_cast<unsigned char*>(m_api_p->MemAlloc(8 * m_slotBytes));
    if (m_bbtPages_p == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
      return;
    }
  }
  memset(m_bbtPages_p, 0xFF, size_t{8} * m_slotBytes);
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    for (unsigned char* p : {MirrorPage(d), PrimaryPage(d)}) {
      memcpy(p + kTableBytes, p == MirrorPage(d) ? linbbt::kMirrorSignature : linbbt::kPrimarySignature, 4);
      p[kTableBytes + 4] = linbbt::kVersion;
      ECC_Skip_iMX51_8BYTE(p, p + kCoveredBytes);
    }
  }
}

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] =
        (logical < m_dev_blocks && m_blockMap_p[d] != nullptr) ? m_blockMap_p[d][logical] : imxskip::kNoBlock;
  }
}

uint32_t BBMgr_Skip_iMX51_2Kpage::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_Skip_iMX51_2Kpage::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode,
                                          unsigned char* data[4], ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  if (m_bbtPages_p == nullptr || page != 0 || m_dev_blocks < 2 || block + 2 < m_dev_blocks) return;
  if (block >= m_dev_blocks) return;
  mode = DATA_MODE_PER_DUT;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    data[d] = block == m_dev_blocks - 2 ? MirrorPage(d) : PrimaryPage(d);
  }
}

void BBMgr_Skip_iMX51_2Kpage::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  const uint32_t dev = m_dev_blocks;
  imxskip::BuildMaps(*this, m_blockMap_p, 0);
  // An image block skipped onto a table block would be overwritten by it.
  const bool stop = imxskip::FailSharedBlocks(*this, m_blockMap_p, dev - 2,
                                              [dev](int, uint32_t phys) { return phys + 2 >= dev; });

  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    const BadBlkTable* list = m_bad_blk_list[d];
    const uint32_t count = m_bad_blk_cnt[d];
    for (unsigned char* p : {MirrorPage(d), PrimaryPage(d)}) {
      memset(p, 0xFF, kTableBytes);
      // Blocks beyond the table's 2048 cannot be recorded.
      linbbt::MarkBad(p, kTableBytes, Plain, list, count);
      ECC_Skip_iMX51_8BYTE(p, p + kCoveredBytes);
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t at = 0;
      unsigned char mask = 0;
      ParseBlockNum(list[i].dwBadBlk, at, mask);
      if (at < kTableBytes) continue;
      char msg[96];
      snprintf(msg, sizeof msg, "Bad block %d lies beyond the bad-block table on Skt%d",
               static_cast<int>(list[i].dwBadBlk), SocketNumChange(d + 1));
      m_api_p->EvtLogWrite(msg);
      break;
    }
  }
  return stop;
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
  plat::DebugPrintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
  if (m_bbtPages_p != nullptr) m_api_p->MemFree(m_bbtPages_p);
  m_bbtPages_p = nullptr;
  imxskip::FreeMaps(*this, m_blockMap_p);
}
