#include "tests/schemes/SchemeHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "frame/LM_Phapi.h"
#include "platform/Cpu.h"

namespace harness {

// ---- Bad-block patterns ------------------------------------------------------

const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::None:
      return "None";
    case Pattern::Random:
      return "Random";
    case Pattern::ClusterStart:
      return "ClusterStart";
    case Pattern::ClusterEnd:
      return "ClusterEnd";
    case Pattern::AtMax:
      return "AtMax";
    case Pattern::MaxPlusOne:
      return "MaxPlusOne";
    case Pattern::Block0:
      return "Block0";
  }
  return "?";
}

std::vector<Pattern> AllPatterns() {
  return {Pattern::None,  Pattern::Random,     Pattern::ClusterStart, Pattern::ClusterEnd,
          Pattern::AtMax, Pattern::MaxPlusOne, Pattern::Block0};
}

namespace {

// count distinct blocks in [lo, devBlocks), ascending.
std::vector<uint32_t> RandomBlocks(std::mt19937& rng, uint32_t count, uint32_t lo, uint32_t devBlocks) {
  std::set<uint32_t> picked;
  std::uniform_int_distribution<uint32_t> pick(lo, devBlocks - 1);
  count = std::min(count, devBlocks - lo);
  while (picked.size() < count) picked.insert(pick(rng));
  return {picked.begin(), picked.end()};
}

uint32_t RandomCount(std::mt19937& rng, uint32_t max) {
  return max == 0 ? 0 : std::uniform_int_distribution<uint32_t>(1, max)(rng);
}

}  // namespace

BadBlocks MakePattern(Pattern p, const Geometry& geo, uint32_t seed) {
  BadBlocks bad;
  std::mt19937 rng(seed);
  const uint32_t max = geo.badMax;
  for (int d = 0; d < 4; ++d) {
    const uint32_t shorter = std::min<uint32_t>(max, 5u * static_cast<uint32_t>(d));
    switch (p) {
      case Pattern::None:
        break;
      case Pattern::Random:
        bad[d] = RandomBlocks(rng, RandomCount(rng, max), 1, geo.devBlocks);
        break;
      case Pattern::ClusterStart:
        for (uint32_t b = 1; b <= max - shorter; ++b) bad[d].push_back(b);
        break;
      case Pattern::ClusterEnd:
        for (uint32_t b = geo.devBlocks - (max - shorter); b < geo.devBlocks; ++b) bad[d].push_back(b);
        break;
      case Pattern::AtMax:
        bad[d] = RandomBlocks(rng, max, 1, geo.devBlocks);
        break;
      case Pattern::MaxPlusOne:
        bad[d] = RandomBlocks(rng, d == 1 ? max + 1 : RandomCount(rng, max), 1, geo.devBlocks);
        break;
      case Pattern::Block0:
        bad[d] = RandomBlocks(rng, RandomCount(rng, max) - (d == 2 ? 1 : 0), 1, geo.devBlocks);
        if (d == 2) bad[d].insert(bad[d].begin(), 0);
        break;
    }
  }
  return bad;
}

// ---- Register file -----------------------------------------------------------

RegisterFile::RegisterFile() {
  // The FPGA's window on chip select 3: board type 1, wait states 3.
  regs_[plat::kSimImmrBase + kMemCtlBR3] = kFpgaWindowBase | 1u;
  regs_[plat::kSimImmrBase + kMemCtlOR3] = 0x3u << 4;
  ActiveMaskSet(0xF);
}

uint16_t RegisterFile::Read16(uint32_t addr) {
  auto it = regs_.find(addr);
  return it == regs_.end() ? 0xFFFF : static_cast<uint16_t>(it->second);
}
void RegisterFile::Write16(uint32_t addr, uint16_t value) {
  regs_[addr] = value;
}
uint32_t RegisterFile::Read32(uint32_t addr) {
  auto it = regs_.find(addr);
  return it == regs_.end() ? 0xFFFFFFFFu : it->second;
}
void RegisterFile::Write32(uint32_t addr, uint32_t value) {
  regs_[addr] = value;
}

void RegisterFile::ActiveMaskSet(uint8_t dutMask) {
  regs_[sim::FixedRegAddr(kRegSelSktCtrl)] = static_cast<uint32_t>(dutMask & 0xFu) << 12;
}

// ---- Harness -------------------------------------------------------------------

SchemeHarness::SchemeHarness(const Geometry& geo) : geo_(geo) {
  prevBus_ = plat::RegBusInstall(&regs_);
  std::vector<uint8_t> image(size_t{geo_.imageBlocks} * geo_.BlockBytes());
  // Every byte tells its image offset apart from its neighbours' and pages'.
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>((i * 131u) ^ (i >> 8) ^ (i >> 17));
  }
  host_.ImageSet(std::move(image));
  LM_Phapi::LMRegisterAPI(&host_);
}

SchemeHarness::~SchemeHarness() {
  Destroy();
  plat::RegBusInstall(prevBus_);
}

void SchemeHarness::ActiveMaskSet(uint8_t dutMask) {
  active_ = dutMask & 0xF;
  regs_.ActiveMaskSet(active_);
}

BadBlockMgr* SchemeHarness::Build(uint32_t number) {
  host_.SettingSet("Bad block handling type", number);
  BadBlockMgr::BB_SCHEME_PARAMS p{};
  p.dev_blocks = geo_.devBlocks;
  p.img_blocks = geo_.imgBlocks;
  p.pages_per_blk = geo_.pagesPerBlk;
  p.blk_bad_max = geo_.badMax;
  p.mainarea_sz = geo_.mainWords;
  p.spare_sz = geo_.spareWords;
  p.flashapi_p = &host_;
  p.data_width = geo_.width;

  BadBlockMgr::GetAllBBSchemes();
  scheme_ = BadBlockMgr::Construct(&p, nullptr);
  if (scheme_ == nullptr) return nullptr;
  markOffset_ = scheme_->GetBadBlockMarkOffset();
  scheme_->Initialize();
  scheme_->NewImageDataNotify();
  scheme_->BBMDisturbBlankCheck();
  scheme_->GetNumBlocksPreProg();
  // The streaming decision: on-chip ECC is asked for every block selected
  // for programming until one answers on, before any power-up has run.
  const uint32_t blocks = scheme_->NumBlocksProgGet();
  for (uint32_t b = 0; b < blocks; ++b) {
    if (host_.SectorSelected(1, b) && scheme_->QueryExpOnChipECCState(static_cast<int>(b)) != 0) break;
  }
  return scheme_;
}

void SchemeHarness::Destroy() {
  if (scheme_ == nullptr) return;
  BadBlockMgr* s = scheme_;
  scheme_ = nullptr;
  s->DeleteObj();
}

bool SchemeHarness::PowerUp(const BadBlocks& bad) {
  bad_ = bad;
  std::vector<unsigned char> info(geo_.devBlocks, 0);
  for (int d = 0; d < 4; ++d) {
    for (uint32_t b : bad[d]) {
      if (b < geo_.devBlocks) info[b] |= static_cast<unsigned char>(1u << d);
    }
  }

  scheme_->BB_InitialHandleBBMark();
  scheme_->HasSpecialBBmark();
  int counts[4] = {0, 0, 0, 0};
  uint32_t* lists[4] = {nullptr, nullptr, nullptr, nullptr};
  int pages = 0;
  std::vector<unsigned char> pageBuf(geo_.PageBytes(), 0xFF);
  if (scheme_->GetBlocksToMarkBad(counts, lists, pageBuf.data(), &pages) != 2) {
    for (int d = 0; d < 4; ++d) {
      if ((active_ & (1u << d)) == 0 || lists[d] == nullptr) continue;
      for (int i = 0; i < counts[d]; ++i) {
        if (lists[d][i] < geo_.devBlocks) info[lists[d][i]] |= static_cast<unsigned char>(1u << d);
      }
    }
    for (int d = 0; d < 4; ++d) {
      bad_[d].clear();
      for (uint32_t b = 0; b < geo_.devBlocks; ++b) {
        if (info[b] & (1u << d)) bad_[d].push_back(b);
      }
    }
  }

  scheme_->NewDevicesNotify();
  for (uint32_t b = 0; b < geo_.devBlocks; ++b) {
    if (info[b] == 0) continue;
    EXPECT_EQ(0, scheme_->ReportBadBlock(info[b], b)) << context_ << " block " << b;
  }
  scheme_->ReportBackBadBlock(info.data());
  scheme_->PostBadBlockInfo();
  return scheme_->BadBlocksReadNotify();
}

uint8_t SchemeHarness::FailedDuts() const {
  uint8_t mask = 0;
  for (const sim::FailReport& r : host_.FailReports()) {
    if (r.op == AlgorithmTypes::READ && r.address == 0 && r.expected == 1) mask |= r.dutMask;
  }
  return mask;
}

bool SchemeHarness::LogHas(const std::string& line) const {
  const auto& log = host_.EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::vector<std::string> SchemeHarness::LogLines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : host_.EventLog()) {
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  }
  return out;
}

std::vector<uint32_t> SchemeHarness::Map(int dut) {
  const uint32_t n = scheme_->NumBlocksProgGet();
  std::vector<uint32_t> map(n, 0xFFFFFFFFu);
  for (uint32_t l = 0; l < n; ++l) {
    if (!host_.SectorSelected(1, l)) continue;
    uint32_t phys[4] = {0, 0, 0, 0};
    scheme_->BlockNumTranslate(l, phys);
    map[l] = phys[dut];
  }
  return map;
}

void SchemeHarness::CheckLayout(uint8_t skipDuts) {
  const uint32_t n = scheme_->NumBlocksProgGet();
  std::vector<std::vector<uint32_t>> owner(4, std::vector<uint32_t>(geo_.devBlocks, 0xFFFFFFFFu));
  std::vector<std::set<uint32_t>> bad(4);
  for (int d = 0; d < 4; ++d) bad[d].insert(bad_[d].begin(), bad_[d].end());

  for (uint32_t l = 0; l < n; ++l) {
    if (!host_.SectorSelected(1, l)) continue;
    uint32_t phys[4] = {0, 0, 0, 0};
    scheme_->BlockNumTranslate(l, phys);
    for (int d = 0; d < 4; ++d) {
      if ((active_ & (1u << d)) == 0 || (skipDuts & (1u << d)) != 0) continue;
      const uint32_t p = phys[d];
      if (p >= geo_.devBlocks) {
        ADD_FAILURE() << context_ << ": DUT " << d << " logical " << l << " -> " << p << " beyond the device";
        return;
      }
      if (bad[d].count(p) != 0) {
        ADD_FAILURE() << context_ << ": DUT " << d << " logical " << l << " -> bad block " << p;
        return;
      }
      if (owner[d][p] != 0xFFFFFFFFu) {
        ADD_FAILURE() << context_ << ": DUT " << d << " logical " << l << " and " << owner[d][p]
                      << " share block " << p;
        return;
      }
      owner[d][p] = l;
    }
  }
}

ImagePageInfo SchemeHarness::Slice(uint32_t first, uint32_t count) {
  ImagePageInfo info{};
  const uint64_t offset = uint64_t{first} * geo_.BlockBytes();
  const uint64_t bytes = uint64_t{count} * geo_.BlockBytes();
  auto& image = const_cast<std::vector<uint8_t>&>(host_.Image());
  EXPECT_LE(offset + bytes, image.size()) << "slice beyond the host's image";
  info.beg_data_p = image.data() + offset;
  info.end_data_p = info.beg_data_p + bytes - 1;
  info.data_offs_lo = static_cast<uint32_t>(offset);
  info.data_offs_hi = static_cast<uint32_t>(offset >> 32);
  info.first_sect = first;
  info.num_sects = count;
  info.stream_offs = ~uint64_t{0};
  return info;
}

void SchemeHarness::CheckImagePages(uint32_t first, uint32_t count, uint8_t skipDuts,
                                    bool (*isImagePage)(uint32_t block, uint32_t page)) {
  ImagePageInfo info = Slice(first, count);
  const uint8_t* image = host_.Image().data();
  const uint32_t wordBytes = geo_.width / 8u;
  for (uint32_t b = first; b < first + count; ++b) {
    if (!host_.SectorSelected(1, b)) continue;
    for (uint32_t pg = 0; pg < geo_.pagesPerBlk; ++pg) {
      if (isImagePage != nullptr && !isImagePage(b, pg)) continue;
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      unsigned char* data[4] = {nullptr, nullptr, nullptr, nullptr};
      scheme_->PageDataGet(b, pg, mode, data, info);
      const uint32_t bytes = scheme_->NumWordsProgPerPageGet(b, pg) * wordBytes;
      const uint8_t* expect = image + (uint64_t{b} * geo_.pagesPerBlk + pg) * geo_.PageBytes();
      for (int d = 0; d < 4; ++d) {
        if ((active_ & (1u << d)) == 0 || (skipDuts & (1u << d)) != 0) continue;
        const unsigned char* got = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
        if (got == nullptr) {
          ADD_FAILURE() << context_ << ": block " << b << " page " << pg << " left out on DUT " << d;
          return;
        }
        if (memcmp(got, expect, bytes) != 0) {
          ADD_FAILURE() << context_ << ": block " << b << " page " << pg << " on DUT " << d
                        << " is not the image's page";
          return;
        }
      }
    }
  }
}

}  // namespace harness
