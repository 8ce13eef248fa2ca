/*
 * Runs the NAND algorithm on a standard, accelerated or streaming FPGA and checks the devices
 * against a generated image. Construction configures the devices, stores the settings, builds the
 * image and creates the algorithm; Start has to follow before any operation. ProgramAll and
 * VerifyAll send slices through the paging interface in either transfer mode, and the device
 * helpers read raw pages without going through the algorithm. The scheme registered here bends the
 * page layout according to shared knobs.
 */
#include "tests/stdnand/TwRig.h"

#include <algorithm>
#include <cstring>

#include "schemes/skip/BBMgr_None.h"
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "platform/ByteOrder.h"
#include "stdnand/StdNand_MT29FOTP.h"

namespace tw {

const char* FpgaName(Fpga f) {
  switch (f) {
    case Fpga::Std:
      return "Std";
    case Fpga::Accel:
      return "Accel";
    default:
      return "Stream";
  }
}

// The rig constructor does not reset these, so a value set by a test holds across rigs in the same
// process until it is changed.
SchemeKnobs& Knobs() {
  static SchemeKnobs knobs;
  return knobs;
}

namespace {

class TwTestScheme : public BBMgr_None {
 public:
  using BBMgr_None::BBMgr_None;

  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    // The base lays out the page first. The cases below are then tried in order: a left-out page
    // beats a per-DUT first page, and the pointer shift applies only when neither has returned.
    BBMgr_None::PageDataGet(block, page, mode, data, info);
    const auto& out = Knobs().leaveOutPages;
    if (block == Knobs().leaveOutBlock && std::find(out.begin(), out.end(), page) != out.end()) {
      // Common mode with four null pointers is how the scheme says that no DUT has data for this
      // page.
      mode = DATA_MODE_COMMON;
      for (int d = 0; d < 4; ++d) data[d] = nullptr;
      return;
    }
    if (Knobs().perDutFirstPage && page == 0) {
      // Per-DUT pages that the scheme builds into the slice page itself.
      mode = DATA_MODE_PER_DUT;
      // All four DUTs share DUT 0's pointer, so the per-DUT path runs although the contents are
      // identical.
      for (int d = 1; d < 4; ++d) data[d] = data[0];
      return;
    }
    // Only DUT 0's pointer moves, and only if the page has data. A shift of 1 makes the source
    // address odd when it was even before.
    if (mode == DATA_MODE_COMMON && data[0]) data[0] += Knobs().pointerShift;
  }
  int QueryExpOnChipECCState(int) override { return Knobs().onChipEcc ? 15 : 0; }
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<TwTestScheme>(p); }
};

bool QueryTwScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, "Streaming test scheme", "TwTestScheme", kTwScheme,
                                          &TwTestScheme::Construct);
}

// Registration happens as a side effect of static initialisation, so the scheme number is known
// before the first rig is built.
[[maybe_unused]] const int kRegistered = BadBlockMgr::AddBBScheme(QueryTwScheme);

sim::BoardConfig BoardFor(Fpga f) {
  sim::BoardConfig bc;
  switch (f) {
    case Fpga::Std:
      bc.fpgaVersion = sim::kFpgaStandard;
      break;
    case Fpga::Accel:
      bc.fpgaVersion = sim::FpgaAccelerated(6);
      break;
    default:
      bc.fpgaVersion = sim::FpgaStreaming(2);
      break;
  }
  return bc;
}

}  // namespace

TwRig::TwRig(const RigConfig& cfg) : cfg_(cfg), prog_(new sim::Programmer(BoardFor(cfg.fpga))) {
  for (int d = 0; d < 4; ++d) {
    sim::NandConfig nc;
    nc.factory_bad = cfg.factoryBad[static_cast<size_t>(d)];
    Dev(d).Configure(nc);
  }
  sim::SimHost& host = Host();
  host.SettingSet("Bad block handling type", cfg.scheme);
  for (const auto& s : cfg.settings) host.SettingSet(s.first, s.second);

  // Random data; spare word 0 of every page (the mark position) all ones.
  image_.resize(size_t{cfg.imageBlocks} * kBlockBytes);
  // Equal seeds give equal images, which lets separate rigs be compared. Seed 0 starts from 1, as
  // xorshift would stay at zero forever.
  uint32_t x = cfg.seed * 2654435761u + 1;
  for (auto& b : image_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  for (size_t pg = 0; pg < image_.size() / kPageBytes; ++pg) {
    image_[pg * kPageBytes + 2048] = 0xFF;
    image_[pg * kPageBytes + 2049] = 0xFF;
  }
  // The host gets the image only after the mark words are set, so it matches the copy that the
  // slices point into.
  host.ImageSet(image_);

  // A configured baseOtp selects the plain StdNand object with that OTP description; otherwise the
  // MT29FOTP variant is created with the device's own.
  if (cfg.baseOtp)
    alg_ =
        StdNand::CreateObj(&dev_parms, dev_pins, dev_sectors, &alg_params, cfg.baseOtp, 0, 0, 0, 0, 0, false);
  else
    alg_ = StdNand_MT29FOTP::CreateObj(&dev_parms, dev_pins, dev_sectors, &alg_params, &nandotp_info, 0, 0, 0,
                                       0, 0, false);
  alg_->ProgApiPtrSet(&host);
}

// The algorithm goes first, while the programmer and the host it was given still exist; members
// are released only after this body.
TwRig::~TwRig() {
  if (alg_) VelAlgorithm::AlgorithmDestruct(alg_);
}

void TwRig::Start() {
  alg_->Initialize();
  alg_->PowerUp();
  // Records from initialisation and power-up are dropped, so tests see only what their own
  // operations cause.
  Host().ClearRecords();
}

// Apart from the transfer mode, a stream slice equals a normal one. The end pointer names the last
// byte, not one past it, and the range must lie inside the image.
ImagePageInfo TwRig::Slice(uint32_t first, uint32_t count, bool stream) {
  ImagePageInfo s;
  std::memset(&s, 0, sizeof(s));
  s.beg_data_p = image_.data() + size_t{first} * kBlockBytes;
  s.end_data_p = s.beg_data_p + size_t{count} * kBlockBytes - 1;
  s.data_offs_lo = first * kBlockBytes;
  s.first_sect = first;
  s.num_sects = count;
  s.xfer_mode = stream ? kXferModeStream : 1;
  s.stream_offs = ~uint64_t{0};
  return s;
}

// Seven blocks in slices of 3 go as 3, 3 and 1. A nonzero result stops the run at once, leaving
// later slices unprogrammed. The slice size must not be 0.
int TwRig::ProgramAll(uint32_t slice, bool stream) {
  for (uint32_t b = 0; b < cfg_.imageBlocks; b += slice) {
    ImagePageInfo s = Slice(b, std::min(slice, cfg_.imageBlocks - b), stream);
    const int r = Paging()->Program(s);
    if (r != 0) return r;
  }
  return 0;
}

int TwRig::VerifyAll(uint32_t slice, bool stream) {
  for (uint32_t b = 0; b < cfg_.imageBlocks; b += slice) {
    ImagePageInfo s = Slice(b, std::min(slice, cfg_.imageBlocks - b), stream);
    const int r = Paging()->Verify(s);
    if (r != 0) return r;
  }
  return 0;
}

void TwRig::SelectBlocks(uint32_t first, uint32_t count) {
  // Both selection classes get the same range; each is cleared first so that no earlier selection
  // survives.
  for (int cls = 0; cls < 2; ++cls) {
    Host().SectorSelectAll(cls, false);
    for (uint32_t b = first; b < first + count; ++b) Host().SectorSelect(cls, b, true);
  }
}

// Only scheme 1 skips bad blocks here. If block 0 is bad on this DUT, logical 0 lands on physical
// 1, while another DUT may still use 0, so the result differs per socket.
uint32_t TwRig::Phys(int dut, uint32_t logical) const {
  if (cfg_.scheme != 1) return logical;
  const auto& bad = cfg_.factoryBad[static_cast<size_t>(dut)];
  uint32_t b = 0;
  for (uint32_t good = 0;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (good++ == logical) return b;
  }
}

::testing::AssertionResult TwRig::DeviceHoldsImage(int dut, uint32_t first, uint32_t count) {
  uint16_t words[kPageWords];
  for (uint32_t l = first; l < first + count; ++l) {
    const uint32_t pb = Phys(dut, l);
    for (uint32_t p = 0; p < kPages; ++p) {
      Dev(dut).ReadPageRaw(pb, p, words);
      const uint8_t* img = &image_[(size_t{l} * kPages + p) * kPageBytes];
      for (uint32_t i = 0; i < kPageWords; ++i)
        if (words[i] != plat::BusWord(img, i))
          return ::testing::AssertionFailure() << "DUT " << dut << " logical block " << l << " (physical "
                                               << pb << ") page " << p << " word " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

bool TwRig::PageErased(int dut, uint32_t block, uint32_t page) {
  uint16_t words[kPageWords];
  Dev(dut).ReadPageRaw(block, page, words);
  for (uint32_t i = 0; i < kPageWords; ++i)
    if (words[i] != 0xFFFF) return false;
  return true;
}

// Takes a raw snapshot per DUT, by physical block and then page. Page 2 of block 1 starts at word
// (1 * 64 + 2) * 1056 = 69696.
std::vector<std::vector<uint16_t>> TwRig::Contents(uint32_t blocks) {
  std::vector<std::vector<uint16_t>> out(4);
  for (int d = 0; d < 4; ++d) {
    auto& words = out[static_cast<size_t>(d)];
    words.resize(size_t{blocks} * kPages * kPageWords);
    for (uint32_t b = 0; b < blocks; ++b)
      for (uint32_t p = 0; p < kPages; ++p)
        Dev(d).ReadPageRaw(b, p, &words[(size_t{b} * kPages + p) * kPageWords]);
  }
  return out;
}

// Matches the text anywhere in a line. Start clears the records, so the answer concerns events
// after it.
bool TwRig::LogHas(const std::string& text) const {
  for (const auto& l : prog_->Host().EventLog())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace tw
