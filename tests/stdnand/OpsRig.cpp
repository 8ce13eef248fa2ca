/*
 * Drives the NAND algorithm against four simulated devices and compares their raw pages with a
 * generated image. The constructor configures the devices, stores the settings, builds the image
 * and creates the algorithm object; Start must then initialise and power it up before operations
 * run. ProgramAll and VerifyAll cut the image into slices for the paging interface, while the
 * device checks bypass the algorithm and read the simulated devices directly. A scheme registered
 * here takes its answers from the shared knobs.
 */
#include "tests/stdnand/OpsRig.h"

#include <algorithm>
#include <cstring>

#include "schemes/skip/BBMgr_None.h"
#include "frame/MTI_29C4GAZAKS_TFBGA137.h"
#include "platform/ByteOrder.h"
#include "stdnand/StdNand_MT29FOTP.h"

namespace ops {

const char* FpgaName(Fpga f) {
  return f == Fpga::Std ? "Std" : "Accel";
}

// One set of knobs serves the whole process, because the algorithm constructs the scheme itself
// and a test has no direct hold on that object.
TestSchemeKnobs& Knobs() {
  static TestSchemeKnobs knobs;
  return knobs;
}

namespace {

// One to one like "None", with the knobs above.
class OpsTestScheme : public BBMgr_None {
 public:
  using BBMgr_None::BBMgr_None;

  void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, unsigned char* data[4],
                   ImagePageInfo& info) override {
    // The base fills in the mode and the data pointers first; the lines below only take pointers
    // away for the DUTs left out.
    BBMgr_None::PageDataGet(block, page, mode, data, info);
    const auto it = Knobs().perDut.find({block, page});
    if (it == Knobs().perDut.end()) return;
    mode = DATA_MODE_PER_DUT;
    // Bit d of the mask stands for DUT d: a mask of 0x5 keeps the pointers of DUTs 0 and 2 and
    // nulls those of 1 and 3.
    for (int d = 0; d < 4; ++d)
      if (!((it->second >> d) & 1)) data[d] = nullptr;
  }
  uint32_t ErrorBitsAllowedPerSector(int) override { return Knobs().perPageAllowance; }
  uint32_t TotallyErrorBitsAllowedInBlock(int) override { return Knobs().blockBudget; }
  int GetNumBlocksPreProg() override { return static_cast<int>(Knobs().preProg.size()); }
  // The scheme gives one physical block for all four DUTs and returns the logical block; at()
  // throws on an index outside the list.
  uint32_t GetPreProgBlock(int index, uint32_t* physical) override {
    const auto& e = Knobs().preProg.at(static_cast<size_t>(index));
    for (int d = 0; d < 4; ++d) physical[d] = e.second;
    return e.first;
  }
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<OpsTestScheme>(p); }
};

bool QueryTestScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, "Ops test scheme", "OpsTestScheme", kTestScheme,
                                          &OpsTestScheme::Construct);
}

// The initialiser is run for its side effect: it registers the scheme during static
// initialisation, before a rig can select it by number.
[[maybe_unused]] const int kRegistered = BadBlockMgr::AddBBScheme(QueryTestScheme);

sim::BoardConfig BoardFor(Fpga f) {
  sim::BoardConfig bc;
  bc.fpgaVersion = f == Fpga::Std ? sim::kFpgaStandard : sim::FpgaAccelerated(6);
  return bc;
}

}  // namespace

OpsRig::OpsRig(const RigConfig& cfg) : cfg_(cfg), prog_(new sim::Programmer(BoardFor(cfg.fpga))) {
  // Knobs outlive a rig, so they return to their defaults here. A test has to set its own after
  // constructing the rig, or they are lost.
  Knobs() = TestSchemeKnobs();
  for (int d = 0; d < 4; ++d) {
    sim::NandConfig nc;
    nc.factory_bad = cfg.factoryBad[static_cast<size_t>(d)];
    Dev(d).Configure(nc);
  }
  sim::SimHost& host = Host();
  host.SettingSet("Bad block handling type", cfg.scheme);
  for (const auto& s : cfg.settings) host.SettingSet(s.first, s.second);

  // Random data; spare word 0 of every page (the bad-block mark position)
  // stays all ones so the image carries no mark.
  image_.resize(size_t{cfg.imageBlocks} * kBlockBytes);
  // The same seed gives the same image. Xorshift never leaves zero, and the added 1 makes seed 0
  // start from 1 instead.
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
  host.ImageSet(image_);

  alg_ = StdNand_MT29FOTP::CreateObj(&dev_parms, dev_pins, dev_sectors, &alg_params, &nandotp_info, 0, 0, 0,
                                     0, 0, false);
  alg_->ProgApiPtrSet(&host);
}

// This body runs before the members are released, so the programmer whose host was given to the
// algorithm still exists while the algorithm is destructed.
OpsRig::~OpsRig() {
  if (alg_) VelAlgorithm::AlgorithmDestruct(alg_);
}

// Clearing the records last drops what initialisation and power-up left behind, so later checks
// see only the test's own operations.
void OpsRig::Start() {
  alg_->Initialize();
  alg_->PowerUp();
  Host().ClearRecords();
}

// The fill covers the spare area too, so a value other than 0xFF also overwrites the mark word
// that the constructor set to all ones.
void OpsRig::ImagePageFill(uint32_t block, uint32_t page, uint8_t value) {
  const size_t off = (size_t{block} * kPages + page) * kPageBytes;
  std::memset(&image_[off], value, kPageBytes);
  Host().ImageSet(image_);
}

// The range must lie inside the image. The end pointer is inclusive: with 135168 bytes per block,
// Slice(2, 1) starts at offset 270336 and ends at 405503.
ImagePageInfo OpsRig::Slice(uint32_t first, uint32_t count) {
  ImagePageInfo s;
  std::memset(&s, 0, sizeof(s));
  s.beg_data_p = image_.data() + size_t{first} * kBlockBytes;
  s.end_data_p = s.beg_data_p + size_t{count} * kBlockBytes - 1;
  s.data_offs_lo = first * kBlockBytes;
  s.first_sect = first;
  s.num_sects = count;
  s.xfer_mode = 1;
  s.stream_offs = ~uint64_t{0};
  return s;
}

// The buffer is refilled with 0xA5, so old contents cannot pass for read data. The slice points
// into it, so the caller must keep it alive and unresized while the slice is in use.
ImagePageInfo OpsRig::ReadSlice(std::vector<uint8_t>& buf, uint32_t first, uint32_t count) {
  buf.assign(size_t{count} * kBlockBytes, 0xA5);
  ImagePageInfo s = Slice(first, count);
  s.beg_data_p = buf.data();
  s.end_data_p = buf.data() + buf.size() - 1;
  return s;
}

void OpsRig::SelectOnly(int cls, uint32_t first, uint32_t count) {
  Host().SectorSelectAll(cls, false);
  for (uint32_t b = first; b < first + count; ++b) Host().SectorSelect(cls, b, true);
}

void OpsRig::SelectImage() {
  SelectOnly(0, 0, cfg_.imageBlocks);
  SelectOnly(1, 0, cfg_.imageBlocks);
}

// The last slice may be shorter: six blocks in slices of 4 go as 4 and 2. The first nonzero result
// ends the run and is returned. A slice of 0 would never advance.
int OpsRig::ProgramAll(uint32_t slice) {
  for (uint32_t b = 0; b < cfg_.imageBlocks; b += slice) {
    ImagePageInfo s = Slice(b, std::min(slice, cfg_.imageBlocks - b));
    const int r = Paging()->Program(s);
    if (r != 0) return r;
  }
  return 0;
}

int OpsRig::VerifyAll(uint32_t slice) {
  for (uint32_t b = 0; b < cfg_.imageBlocks; b += slice) {
    ImagePageInfo s = Slice(b, std::min(slice, cfg_.imageBlocks - b));
    const int r = Paging()->Verify(s);
    if (r != 0) return r;
  }
  return 0;
}

// Counts good blocks upward from 0. With blocks 1 and 2 bad, logical 0 is physical 0 and logical 1
// is physical 3.
uint32_t OpsRig::Phys(int dut, uint32_t logical) const {
  if (cfg_.scheme != 1) return logical;
  const auto& bad = cfg_.factoryBad[static_cast<size_t>(dut)];
  uint32_t b = 0;
  for (uint32_t good = 0;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (good++ == logical) return b;
  }
}

// Compares all 1056 words, spare area included, and returns true only if each one equals the image
// word in bus order.
bool OpsRig::DevicePageEquals(int dut, uint32_t physBlock, uint32_t page, uint32_t imgBlock,
                              uint32_t imgPage) {
  uint16_t words[kPageWords];
  Dev(dut).ReadPageRaw(physBlock, page, words);
  const uint8_t* img = &image_[(size_t{imgBlock} * kPages + imgPage) * kPageBytes];
  for (uint32_t i = 0; i < kPageWords; ++i)
    if (words[i] != plat::BusWord(img, i)) return false;
  return true;
}

bool OpsRig::DevicePageErased(int dut, uint32_t block, uint32_t page) {
  uint16_t words[kPageWords];
  Dev(dut).ReadPageRaw(block, page, words);
  for (uint32_t i = 0; i < kPageWords; ++i)
    if (words[i] != 0xFFFF) return false;
  return true;
}

::testing::AssertionResult OpsRig::DeviceHoldsImage(int dut, uint32_t first, uint32_t count) {
  // Stops at the first page that differs, so the failure message names the earliest mismatch in
  // logical order.
  for (uint32_t l = first; l < first + count; ++l) {
    const uint32_t pb = Phys(dut, l);
    for (uint32_t p = 0; p < kPages; ++p)
      if (!DevicePageEquals(dut, pb, p, l, p))
        return ::testing::AssertionFailure()
               << "DUT " << dut << " logical block " << l << " (physical " << pb << ") page " << p;
  }
  return ::testing::AssertionSuccess();
}

bool OpsRig::LogHas(const std::string& text) {
  for (const auto& l : Host().EventLog())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace ops
