// Scheme 134 "Skip_MX31": skip layout over the whole device with the i.MX31
// DPS block on each socket's four highest good blocks.
//
// The DPS block is eight pages read once from the start of image block
// D - 4 into copy 0 of the host's work space; every power-up renews the
// four DUT copies from it and patches them (32-bit values low byte first):
// bytes 52-55 the physical block of logical block D - X - 4, bytes 68-71 the
// socket's bad-block count, and the block word at R + 8 of every record
// whose word at R + 4 is not 255 (R = 96 + 48j, 16 bytes further on above
// byte 512). Sectors 0 .. 11 then get the inverted line/column code of their
// data at sector bytes 518-520 and of their spare bytes 512-514 at bytes
// 521-522. Pages 3 to 7 keep the image's bytes.
#include "schemes/soc/BBMgr_Skip_MX31.h"

#include <cstring>

#include "ecc/Hamming512.h"
#include "ecc/HammingShort.h"
#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"
#include "schemes/soc/ImxSkipLayout.h"

BB_REGISTER_SCHEME(BBMgr_Skip_MX31, 134, "Skip_MX31", "BBMgr_Skip_MX31");

namespace {

const char kFile[] = "BBMgr_Skip_MX31";

constexpr uint32_t kTopBlocks = 4;
constexpr uint32_t kEmptyRecord = imxskip::kDpsEmptyRecord;
constexpr uint32_t kSectorSpareGap = 16;

}  // namespace

BBMgr_Skip_MX31::BBMgr_Skip_MX31(uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk,
                                 uint32_t blk_bad_max, uint32_t mainarea_sz, uint32_t spare_sz,
                                 FlashProgAPI* flashapi_p, unsigned char data_width, uint32_t value1,
                                 uint32_t value2, uint32_t value3, uint32_t value4, uint32_t value5,
                                 uint32_t markOffset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, mainarea_sz, spare_sz, flashapi_p,
                 data_width, value1, value2, value3, value4, value5, markOffset),
      m_mainBytes(m_mainarea_sz_bytes),
      m_spareBytes(m_spare_sz_bytes),
      m_pageBytes(m_pagebuf_sz_bytes),
      m_blockBytes(m_pagebuf_sz_bytes * pages_per_blk),
      // Eight pages of 2112 bytes; a larger page keeps all eight pages
      // inside the copy.
      m_copyBytes(m_pagebuf_sz_bytes * kDpsPages > kDpsBytes ? m_pagebuf_sz_bytes * kDpsPages : kDpsBytes) {
  uint32_t offset = 0;
  if (m_api_p->SFValueGet("Bad Block Marker Offset", &offset) && offset == 1) {
    if (m_mainarea_sz != 2048) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
      return;
    }
    m_bbmark_offset = 48;
  }
}

uint32_t BBMgr_Skip_MX31::make_ecc_512byte(const unsigned char* data) {
  return ::make_ecc_512byte(data);
}

uint32_t BBMgr_Skip_MX31::make_ecc_3byte(const unsigned char* data) {
  return ::make_ecc_3byte(data);
}

void BBMgr_Skip_MX31::Initialize() {
  BadBlockMgr::Initialize();
  if (!imxskip::AllocMaps(*this, m_blockMap_p)) {
    Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "No Enough memory allocated\n");
    return;
  }

  // Below D - X - 4 the image, then a gap left unprogrammed, then the four
  // DPS blocks.
  const int64_t dev = m_dev_blocks;
  const int64_t gap = dev - m_blk_bad_max - kTopBlocks;
  for (int64_t b = 0; b < dev; ++b) {
    const int on = (b < gap || b >= dev - kTopBlocks) ? 1 : 0;
    m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), on);
  }
  m_api_p->SectorEnableCommit();

  const uint64_t at = uint64_t{m_blockBytes} * static_cast<uint64_t>(dev - kTopBlocks);
  m_work_p = imxskip::LoadDps(*this, at, m_copyBytes);
  if (m_work_p == nullptr) {
    Raise(ALG_ERR_WORKSPACE, __LINE__, kFile, "Host work space too small for the DPS block");
    return;
  }
  char msg[112];
  if (imxskip::ReadDpsRecords(m_work_p, kSectorSpareGap, dev - kTopBlocks, m_dev_blocks, m_records, msg,
                              sizeof msg) != imxskip::DpsFault::kNone) {
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, msg);
    return;
  }
}

void BBMgr_Skip_MX31::BlockNumTranslate(uint32_t logical, uint32_t physical[4]) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    physical[d] =
        (logical < m_dev_blocks && m_blockMap_p[d] != nullptr) ? m_blockMap_p[d][logical] : imxskip::kNoBlock;
  }
}

uint32_t BBMgr_Skip_MX31::NumBlocksProgGet() {
  return m_dev_blocks;
}

uint32_t BBMgr_Skip_MX31::NumBlocksReadGet() {
  return NumBlocksProgGet();
}

void BBMgr_Skip_MX31::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                  ImagePageInfo& info) {
  if (m_work_p != nullptr && block < m_dev_blocks && block + kTopBlocks >= m_dev_blocks && page < kDpsPages) {
    mode = DATA_MODE_PER_DUT;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      data[d] = m_work_p + size_t{m_copyBytes} * (d + 1) + size_t{m_pageBytes} * page;
    }
    return;
  }
  BasePageDataGet(block, page, mode, data, info);
}

void BBMgr_Skip_MX31::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_work_p == nullptr) return;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    memcpy(m_work_p + size_t{m_copyBytes} * (d + 1), m_work_p, m_copyBytes);
  }
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;

  const uint32_t dev = m_dev_blocks;
  imxskip::BuildMaps(*this, m_blockMap_p, kTopBlocks);
  const bool stop =
      imxskip::FailSharedBlocks(*this, m_blockMap_p, dev - kTopBlocks, [this, dev](int d, uint32_t phys) {
        for (uint32_t l = dev - kTopBlocks; l < dev; ++l) {
          if (m_blockMap_p[d][l] == phys) return true;
        }
        return false;
      });

  const int64_t gapStart = int64_t{dev} - m_blk_bad_max - kTopBlocks;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* copy = m_work_p + size_t{m_copyBytes} * (d + 1);
    const uint32_t* map = m_blockMap_p[d];
    plat::PutLE32(copy + 52, gapStart >= 0 ? map[gapStart] : imxskip::kNoBlock);
    plat::PutLE32(copy + 68, m_bad_blk_cnt[d]);
    for (uint32_t j = 0; j < imxskip::kDpsRecords; ++j) {
      if (m_records[j][0] == kEmptyRecord) continue;
      plat::PutLE32(copy + imxskip::DpsRecordOffset(j, kSectorSpareGap) + 8, map[m_records[j][1]]);
    }
    for (uint32_t k = 0; k < kEccSectors; ++k) {
      unsigned char* sector = copy + kSectorBytes * k;
      const uint32_t ecc = make_ecc_512byte(sector);
      sector[518] = static_cast<unsigned char>(ecc);
      sector[519] = static_cast<unsigned char>(ecc >> 8);
      sector[520] = static_cast<unsigned char>(ecc >> 16);
      const uint32_t spare = make_ecc_3byte(sector + 512);
      sector[521] = static_cast<unsigned char>(spare);
      sector[522] = static_cast<unsigned char>(spare >> 8);
    }
  }
  return stop;
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() {
  plat::DebugPrintf("BBMgr_Skip_MX31: dtor\n");
  imxskip::FreeMaps(*this, m_blockMap_p);
}
