// Scheme 267 "Skip Avaya": the skip layout of Skip Bad Blocks with a
// partition header written per socket into page 0 of block 0. The header
// (428 bytes, 32-bit values little-endian) is the magic 0xB005F1AD, the
// record count 9 and nine 28-byte records, one per partition "boot1" to
// "AvayaFS" from the QMP partition settings: start, length and span in bytes
// on that socket (a block is pages x main bytes), then the name. The page's
// spare area holds 0x85 0x19 at bytes 1-2 and the BCH code (t = 8) of each
// 512-byte quarter of the main area at bytes 3 + j x S/4. Blocks outside the
// partitions are kept out of programming, and the partitions must follow
// each other without a gap.
#include "schemes/skip/BBMgr_Skip_Avaya.h"

#include <cstdio>
#include <cstring>

#include "ecc/BchM13.h"
#include "frame/LM_Phapi.h"
#include "platform/ByteOrder.h"
#include "platform/DebugPort.h"

BB_REGISTER_SCHEME(BBMgr_Skip_Avaya, 267, "Skip Avaya", "BBMgr_Skip_Avaya");

namespace {

const char kFile[] = "BBMgr_Skip_Avaya";

constexpr uint32_t kHeadBufBytes = 1812;
constexpr uint32_t kMagic = 0xB005F1ADu;
const char* const kNames[BBMgr_Skip_Avaya::kRecords] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                                        "k1",    "root0", "root1", "AvayaFS"};

}  // namespace

void BBMgr_Skip_Avaya::Initialize() {
  BadBlockMgr::Initialize();
  for (int i = 0; i < kParts; ++i) {
    char name[48];
    m_part_start[i] = m_part_end[i] = 0xFFFFFFFFu;
    m_part_len[i] = 0;
    snprintf(name, sizeof name, "QMP Partition %d Start", i + 1);
    m_api_p->SFValueGet(name, &m_part_start[i]);
    snprintf(name, sizeof name, "QMP Partition %d End", i + 1);
    m_api_p->SFValueGet(name, &m_part_end[i]);
    snprintf(name, sizeof name, "QMP Partition %d Length", i + 1);
    m_api_p->SFValueGet(name, &m_part_len[i]);
  }
  DeselectOutsidePartitions();

  m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
  plat::DebugPrintf("m_blocksize = 0x%X\n", m_blocksize);
  m_api_p->SectorEnableSet(1, 0, 1);
  m_api_p->SectorEnableCommit();

  for (int i = 0; i < kParts - 1 && Used(i); ++i) {
    if (!Used(i + 1) || m_part_start[i + 1] - 1 == m_part_end[i]) continue;
    m_api_p->EvtLogWrite("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
    char msg[120];
    snprintf(msg, sizeof msg, "Partition %d start %d not contiguous with Parition %d end %d\n", i + 1,
             static_cast<int>(m_part_start[i + 1]), i, static_cast<int>(m_part_end[i]));
    m_api_p->EvtLogWrite(msg);
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, nullptr);
    return;
  }

  // The buffers are written without further checks, so none is no job.
  if (m_head_buf == nullptr) {
    m_head_buf = static_cast<unsigned char*>(m_api_p->MemAlloc(kHeadBufBytes));
    if (m_head_buf == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of partition header failed.");
      return;
    }
    memset(m_head_buf, 0, kHeadBytes * MAX_SOCKET_NUM);
  }
  for (auto& page : m_head_page) {
    if (page != nullptr) continue;
    page = static_cast<unsigned char*>(m_api_p->MemAlloc(m_pagebuf_sz_bytes + 100));
    if (page == nullptr) {
      Raise(ALG_ERR_PARAMETER, __LINE__, kFile, "Allocation of partition header failed.");
      return;
    }
    memset(page, 0xFF, m_pagebuf_sz_bytes + 100);
  }
}

void BBMgr_Skip_Avaya::Deselect(int64_t lo, int64_t hi) {
  // Clipped to the device: a range that wraps or leaves it deselects
  // nothing that does not exist.
  if (lo < 0) lo = 0;
  if (hi > int64_t{m_dev_blocks}) hi = m_dev_blocks;
  for (int64_t b = hi - 1; b >= lo; --b) m_api_p->SectorEnableSet(1, static_cast<uint32_t>(b), 0);
}

void BBMgr_Skip_Avaya::DeselectOutsidePartitions() {
  auto imageEnd = [this](int i) { return int64_t{m_part_start[i]} + int64_t{m_part_len[i]}; };
  const int64_t dev = m_dev_blocks;
  for (int i = kParts - 1; i >= 0; --i) {
    int64_t gap = 0;
    if (Used(i)) {
      if (i == kParts - 1) Deselect(imageEnd(i), dev);  // behind the last partition, not stored
      gap = i == 0 ? int64_t{m_part_start[0]} : int64_t{m_part_start[i]} - imageEnd(i - 1);
      if (gap > 0) Deselect(int64_t{m_part_start[i]} - gap, m_part_start[i]);
    } else if (i > 0 && Used(i - 1)) {
      gap = dev - imageEnd(i - 1);
      if (gap > 0) Deselect(imageEnd(i - 1), dev);
    }
    m_part_gap[i] = gap > 0 ? static_cast<uint32_t>(gap) : 0;
    m_api_p->SectorEnableCommit();
  }
}

bool BBMgr_Skip_Avaya::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) GenerateHead();
  return stop;
}

void BBMgr_Skip_Avaya::GenerateHead() {
  memset(m_head_buf, 0, kHeadBytes * MAX_SOCKET_NUM);
  uint32_t startT[4] = {}, endT[4] = {};
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* h = m_head_buf + kHeadBytes * d;
    plat::PutLE32(h, kMagic);
    plat::PutLE32(h + 4, kRecords);
  }
  // Every record takes its place from its partition's End, the first also
  // from its Start: an unset one has no place on the device.
  for (uint32_t k = 0; k < kRecords; ++k) {
    const bool noStart = k == 0 && !Used(0);
    if (!noStart && m_part_end[k] != 0xFFFFFFFFu) continue;
    char msg[128];
    snprintf(msg, sizeof msg,
             "QMP Partition %d %s is not set: the header's record \"%s\" needs partitions 1 to %d",
             static_cast<int>(k + 1), noStart ? "Start" : "End", kNames[k], static_cast<int>(kRecords));
    Raise(ALG_ERR_ADDRESS_RANGE, __LINE__, kFile, msg);
    return;
  }
  uint32_t start[4] = {}, span[4] = {};
  for (uint32_t k = 0; k < kRecords; ++k) {
    if (k == 0) BlockNumTranslate(m_part_start[0], startT);
    BlockNumTranslate(m_part_end[k], endT);
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
      unsigned char* r = m_head_buf + kHeadBytes * d + 8 + 28 * k;
      start[d] = k == 0 ? m_blocksize * startT[d] : start[d] + span[d];
      const uint32_t s = start[d] / m_blocksize;
      span[d] = m_blocksize * (endT[d] - s + 1);
      plat::PutLE32(r, start[d]);
      plat::PutLE32(r + 4, m_blocksize * m_part_len[k]);
      plat::PutLE32(r + 8, span[d]);
      strncpy(reinterpret_cast<char*>(r + 12), kNames[k], 16);
    }
  }
}

void BBMgr_Skip_Avaya::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                                   ImagePageInfo& info) {
  BasePageDataGet(block, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (block != 0 || page != 0) return;
  mode = DATA_MODE_PER_DUT;
  codeparams cp;
  decparams dp;
  initialize_BCH(&cp, &dp);
  const uint32_t main = m_mainarea_sz_bytes, quarter = main / 4, spareQuarter = m_spare_sz_bytes / 4;
  for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
    unsigned char* p = m_head_page[d];
    memset(p, 0xFF, m_pagebuf_sz_bytes);
    memcpy(p, m_head_buf + kHeadBytes * d, kHeadBytes);
    p[main + 1] = 0x85;
    p[main + 2] = 0x19;
    for (uint32_t j = 0; j < 4; ++j)
      bch_compute_checks(&cp, p + j * quarter, p + main + 3 + j * spareQuarter);
    data[d] = p;
  }
}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya() {
  for (auto& page : m_head_page) {
    if (page != nullptr) m_api_p->MemFree(page);
    page = nullptr;
  }
  if (m_head_buf != nullptr) m_api_p->MemFree(m_head_buf);
  m_head_buf = nullptr;
  plat::DebugPrintf("BBMgr_Skip: dtor\n");
}
