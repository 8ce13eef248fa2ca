#include "tools/nandjob/JobRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "badblock/BadBlockMgr.h"
#include "frame/FlashAlg.h"
#include "sim/board/Board.h"
#include "sim/host/ModuleLoader.h"
#include "stdnand/StdNand.h"
#include "tools/nandjob/JobHost.h"
#include "tools/nandjob/StateDir.h"

namespace nandjob {

namespace {

constexpr const char* kSchemeSetting = "Bad block handling type";
constexpr uint32_t kDefaultBadPerSocket = 3;
constexpr uint32_t kDefaultBadSeed = 0x5EED;
constexpr int kJobParamImageSize = 18;
constexpr uint32_t kXferModePaged = 1;
constexpr size_t kBoardFaultsListed = 20;
// Image blocks named in the warning about data the scheme does not program.
constexpr size_t kNotProgrammedListed = 8;

uint32_t FpgaVersion(FpgaKind k) {
  switch (k) {
    case FpgaKind::Standard:
      return sim::kFpgaStandard;
    case FpgaKind::Accel:
      return sim::FpgaAccelerated(6);
    case FpgaKind::Tidewave:
      return sim::FpgaStreaming(2);
  }
  return sim::kFpgaStandard;
}

AlgorithmTypes::DEV_OP_E CurOpCode(Op op) {
  switch (op) {
    case Op::Id:
      return AlgorithmTypes::IDCHECK;
    case Op::Erase:
      return AlgorithmTypes::ERASE;
    case Op::Blank:
      return AlgorithmTypes::BLANKCHECK;
    case Op::Program:
      return AlgorithmTypes::PROGRAM;
    case Op::Verify:
      return AlgorithmTypes::VERIFY;
    case Op::Read:
      return AlgorithmTypes::READ;
    case Op::Protect:
      return AlgorithmTypes::PROTECT;
  }
  return AlgorithmTypes::NO_OP;
}

uint8_t ActiveDuts(sim::Board& board) {
  uint8_t m = 0;
  for (int d = 0; d < kDuts; ++d)
    if (board.SocketStateGet(sim::SocketOfDut(d)) == sim::kSocketOn) m = static_cast<uint8_t>(m | (1u << d));
  return m;
}

uint8_t DutsOfMask(uint8_t mask) {
  return static_cast<uint8_t>((mask | (mask >> 4)) & 0x0F);
}

// Writes one socket's data read back in the image layout: the image's bytes,
// then (with OTP pages) the main blocks the job did not cover as erased and
// the OTP pages at their place. False when the file cannot be written.
bool WriteReadOut(const std::string& path, const std::vector<uint8_t>& data, uint64_t bytes,
                  const std::vector<uint8_t>* otp) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(bytes));
  if (otp) {
    const std::vector<char> erased(kBlockBytes, static_cast<char>(0xFF));
    for (uint64_t at = bytes; at < kOtpImageOffset;) {
      const uint64_t n = std::min<uint64_t>(erased.size(), kOtpImageOffset - at);
      out.write(erased.data(), static_cast<std::streamsize>(n));
      at += n;
    }
    out.write(reinterpret_cast<const char*>(otp->data()), static_cast<std::streamsize>(otp->size()));
  }
  out.close();
  return static_cast<bool>(out);
}

// Why a socket failed when the module posted no event-log line for it.
std::string ReportReason(uint32_t op, uint32_t expected) {
  char buf[64];
  switch (op) {
    case AlgorithmTypes::IDCHECK:
      std::snprintf(buf, sizeof buf, "device ID differs (expected 0x%02X)", expected);
      return buf;
    case AlgorithmTypes::BLANKCHECK:
      return "not blank";
    case AlgorithmTypes::ERASE:
      return "erase failed (device status)";
    case AlgorithmTypes::PROGRAM:
      return "program failed (device status)";
    case AlgorithmTypes::VERIFY:
      return "data read back differs from the image";
    case AlgorithmTypes::READ:
      return "device not ready (read)";
    case AlgorithmTypes::PROTECT:
      return "protect failed";
  }
  return "";
}

// What the operator can change for a raise with a known remedy.
std::string RemedyFor(uint32_t code, const std::string& message) {
  if (code == 552 && message.find("TW not compatible") != std::string::npos)
    return "set \"Disable Tidewave\" = 1 to run this scheme on the accelerated path";
  // The streaming FPGA sends a page from the image slice only; this scheme
  // hands the page from a buffer of its own.
  if (code == 553 && message.rfind("buf_p != data_pp[0]", 0) == 0)
    return "the scheme hands a page of its own that the streaming FPGA cannot send; set \"Disable "
           "Tidewave\" = 1 to run this scheme on the accelerated path";
  return "";
}

}  // namespace

std::string SchemeName(uint32_t number, bool* found) {
  BadBlockMgr::BBSchemeQuery q = nullptr;
  const char* name = nullptr;
  *found = BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(number), &q) && q &&
           BadBlockMgr::BBSchemeGetName(q, &name);
  return *found ? std::string(name) : std::string();
}

PreparedJob PrepareJob(const JobSpec& in) {
  PreparedJob job;
  job.spec = in;
  JobSpec& s = job.spec;
  if (s.imagePath.empty()) {
    job.builtinJob = true;
    job.image = PatternImage(kDefaultImageBlocks);
  } else {
    job.image = LoadImageFile(s.imagePath);
  }
  // The default scheme only when the user named none under any spelling: a
  // misspelt name is reported as unread and must not run scheme 1.
  if (std::none_of(s.settings.begin(), s.settings.end(),
                   [](const Setting& g) { return SameSpelling(g.name, kSchemeSetting); })) {
    SettingPut(s.settings, kSchemeSetting, "1");
    job.schemeDefaulted = true;
  }
  if (!s.readOut.empty() && !s.HasOp(Op::Read))
    throw UsageError("--read-out " + s.readOut + ": the job has no read operation");
  if (s.sliceBlocks == 0) throw UsageError("--slice-blocks: must be 1 or more");
  // Verify without a program compares with the image the saved devices
  // hold: without --image that is the one their state records, else there
  // is nothing to compare with.
  // (Only the manifest is read here: the state directory is not locked yet.)
  std::error_code ec;
  const bool saved = !s.stateDir.empty() && std::filesystem::exists(StateDir(s.stateDir).ManifestPath(), ec);
  if (job.builtinJob && s.HasOp(Op::Verify) && !s.HasOp(Op::Program) && saved) {
    const std::optional<StateImage> rec = StateDir(s.stateDir).ImageGet();
    const std::string what = "--ops verify on the devices saved in " + s.stateDir + " needs --image: ";
    if (!rec) throw UsageError(what + "the state does not record which image was programmed");
    if (rec->builtin) {
      job.image = PatternImage(rec->blocks);
    } else {
      if (!std::filesystem::is_regular_file(rec->source, ec))
        throw UsageError(what + "the image programmed, " + rec->source + ", is gone");
      try {
        job.image = LoadImageFile(rec->source);
      } catch (const UsageError&) {
        throw UsageError(what + "the image programmed, " + rec->source + ", has changed since");
      }
      if (ImageDigest(job.image) != rec->digest)
        throw UsageError(what + "the image programmed, " + rec->source + ", has changed since");
      job.builtinJob = false;
      s.imagePath = rec->source;
    }
  }
  // Without a program, bit flips change what the devices hold: fresh ones
  // hold nothing. (A saved page that is erased is refused when loaded.)
  if (!s.HasOp(Op::Program) && !saved) {
    for (const FaultSpec& f : s.faults)
      if (f.kind == FaultSpec::BitFlip)
        throw UsageError("--fault " + f.text + ": block " + std::to_string(f.block) + " page " +
                         std::to_string(f.page) + " of DUT " + std::to_string(f.dut) +
                         " holds no data to flip (fresh devices, and the job does not program)");
  }
  return job;
}

void PrintHeader(std::ostream& out, const PreparedJob& job) {
  const JobSpec& spec = job.spec;
  out << "nandjob: " << job.image.source << ", " << job.image.blocks << " blocks (" << job.image.bytes
      << " bytes), FPGA " << FpgaKindName(spec.fpga) << "\n";
  const SettingValue* scheme = spec.FindSetting(kSchemeSetting);
  out << "scheme: ";
  if (!scheme || !scheme->hasNumber) {
    out << (scheme ? "not a number" : "not given") << "\n";
  } else {
    bool found = false;
    const std::string name = SchemeName(scheme->number, &found);
    out << scheme->number << " \"" << (found ? name : "not registered") << "\""
        << (job.schemeDefaulted ? " (the runner's default: the settings name no \"Bad block handling type\")"
                                : "")
        << "\n";
  }
  out.flush();
}

JobResult RunJob(const PreparedJob& job, JobProgress::Mode progressMode) {
  const JobSpec& spec = job.spec;
  const JobImage& image = job.image;
  JobResult res;
  const auto wallStart = std::chrono::steady_clock::now();

  // ---- The programmer: board, devices, host ----
  sim::BoardConfig cfg;
  cfg.fpgaVersion = FpgaVersion(spec.fpga);
  cfg.dutsOn = spec.sockets;
  sim::Board board(cfg);
  JobHost host;
  host.SetBoard(&board);
  board.Install();
  struct Wiring {
    sim::Board& b;
    JobHost& h;
    ~Wiring() {
      b.Uninstall();
      h.SetBoard(nullptr);
    }
  } wiring{board, host};

  StateDir state(spec.stateDir);
  const bool fromState = !spec.stateDir.empty() && state.Exists();
  if (fromState && (spec.badGiven || spec.randomGiven))
    throw UsageError("--bad and --random-bad do not apply to devices loaded from " + spec.stateDir +
                     " (their factory-bad blocks were saved with them)");

  std::array<sim::NandFaults, kDuts> faults;
  std::array<std::optional<uint16_t>, kDuts> ids;
  for (const FaultSpec& f : spec.faults) {
    if (f.dut < 0) continue;
    sim::NandFaults& nf = faults[f.dut];
    switch (f.kind) {
      case FaultSpec::ProgramFail:
        nf.program_fail.push_back({f.block, f.page, 0});
        break;
      case FaultSpec::EraseFail:
        nf.erase_fail.push_back({f.block, 0});
        break;
      case FaultSpec::BitFlip:
        // A job that programs flips the bits as it programs the page; one
        // that does not flips what the device holds, below.
        if (spec.HasOp(Op::Program))
          nf.bit_flips.push_back({f.block, static_cast<uint32_t>(f.page), f.count, 1});
        break;
      case FaultSpec::Wear:
        // Worn out after N program/erase cycles, the saved devices' counts
        // included: the block's erases fail once it has been erased N times,
        // its programs once it has been programmed N times over (N x 64
        // pages).
        nf.erase_fail.push_back({f.block, f.count});
        nf.program_fail.push_back({f.block, -1, f.count * sim::NandDevice::kPagesPerBlock});
        break;
      case FaultSpec::StuckBusy:
        nf.stuck_busy = sim::NandFaults::StuckOp::kAny;
        nf.stuck_after = 0;
        break;
      case FaultSpec::Absent:
        nf.absent = true;
        break;
      case FaultSpec::Id:
        ids[f.dut] = f.id;
        break;
      default:
        break;
    }
  }
  if (fromState) state.LoadAll({&board.Device(0), &board.Device(1), &board.Device(2), &board.Device(3)});
  for (int d = 0; d < kDuts; ++d) {
    sim::NandDevice& dev = board.Device(d);
    res.sockets[d].present = (spec.sockets >> d) & 1;
    if (!res.sockets[d].present) faults[d].absent = true;
    if (fromState) {
      dev.SetFaults(faults[d]);
    } else {
      sim::NandConfig nc = dev.Config();
      std::vector<uint32_t> bad = spec.bad[d];
      if (spec.randomGiven) {
        for (uint32_t b : RandomBlocks(spec.randomBad, spec.seed ^ (0x9E3779B9u * static_cast<uint32_t>(d)),
                                       1, kDeviceBlocks - 1))
          if (std::find(bad.begin(), bad.end(), b) == bad.end()) bad.push_back(b);
      } else if (job.builtinJob && !spec.badGiven) {
        bad = RandomBlocks(kDefaultBadPerSocket, kDefaultBadSeed + static_cast<uint32_t>(d), 1,
                           kDefaultImageBlocks - 1);
      }
      std::sort(bad.begin(), bad.end());
      if (!res.sockets[d].present) bad.clear();  // an empty socket has no device to be bad
      nc.factory_bad = bad;
      nc.faults = faults[d];
      dev.Configure(nc);
    }
    if (ids[d]) {
      std::vector<uint8_t> id = dev.Config().id;
      if (id.size() < 2) id.resize(2);
      id[0] = static_cast<uint8_t>(*ids[d] >> 8);
      id[1] = static_cast<uint8_t>(*ids[d]);
      dev.SetId(id);
    }
    std::vector<uint32_t> fb = dev.Config().factory_bad;
    std::sort(fb.begin(), fb.end());
    res.sockets[d].factoryBad = fb;
  }
  // Bit flips in a job without a program: a retention error in what the
  // device holds, there before the job starts.
  if (!spec.HasOp(Op::Program)) {
    for (const FaultSpec& f : spec.faults) {
      if (f.kind != FaultSpec::BitFlip) continue;
      sim::NandDevice& dev = board.Device(f.dut);
      const uint32_t page = static_cast<uint32_t>(f.page);
      if (!dev.PageStored(f.block, page))
        throw UsageError("--fault " + f.text + ": block " + std::to_string(f.block) + " page " +
                         std::to_string(page) + " of DUT " + std::to_string(f.dut) +
                         " holds no data to flip (the job does not program it)");
      // Positions drawn from what the page holds, so that a later job's
      // flips land elsewhere instead of undoing these.
      std::vector<uint16_t> words(sim::NandDevice::kPageWords);
      dev.ReadPageRaw(f.block, page, words.data());
      uint32_t seed = 2166136261u;
      for (uint16_t w : words) seed = (seed ^ w) * 16777619u;
      dev.InjectBitFlips(f.block, page, f.count, seed);
    }
  }

  // A state saved after a program records the image's digest: worked out
  // on a helper thread while the job runs (a pass over the whole image).
  struct Digest {
    std::atomic<bool> stop{false};
    std::string value;
    std::thread thread;
    ~Digest() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } digest;
  if (!spec.stateDir.empty() && spec.HasOp(Op::Program)) {
    try {
      // A failure there leaves the value empty: it is then worked out at
      // the save, on the job's thread, where it is reported as any other.
      digest.thread = std::thread([&digest, &image] {
        try {
          digest.value = ImageDigest(image, &digest.stop);
        } catch (...) {
          digest.value.clear();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: worked out when the state is saved.
    }
  }

  // ---- What the host hands the module ----
  host.SettingsLoad(spec.settings);
  const SettingValue* scheme = spec.FindSetting(kSchemeSetting);
  res.schemeKnown = scheme && scheme->hasNumber;
  if (res.schemeKnown) {
    res.schemeNumber = scheme->number;
    bool found = false;
    res.schemeName = SchemeName(res.schemeNumber, &found);
  }
  host.ImageView(image.Data(), image.PaddedBytes());
  host.ImageAreaSet(kDeviceBytes);
  host.WorkSpaceSizeSet(spec.workSpaceBytes);
  host.JobParamStrSet(kJobParamImageSize, std::to_string(image.bytes));
  host.JobTypeSet(spec.HasOp(Op::Program) ? 1 : 2);
  // Program, verify and blank check cover the image's blocks; erase covers
  // the whole device.
  host.SectorSelectAll(1, false);
  for (uint32_t b = 0; b < image.blocks; ++b) host.SectorSelect(1, b, true);
  // OTP pages take part, and are protected, only as --otp selects them.
  host.SectorSelectAll(2, false);
  for (uint32_t k : spec.otpPages) {
    host.SectorSelect(1, kOtpFirstSector + k, true);
    host.SectorSelect(2, kOtpFirstSector + k, true);
  }
  // What the read operation read from the socket being read: one buffer,
  // written to that socket's read-out before the next socket is read.
  std::vector<uint8_t> otpBack;
  for (const FaultSpec& f : spec.faults) {
    if (f.kind == FaultSpec::StopAfter) host.StopAfterEvtChecks(f.count);
  }

  std::vector<uint8_t> readBack;

  sim::SimClock& clock = board.Clock();
  bool stopped = false;
  bool initialised = false;

  // ---- Progress: blocks done as the devices count them ----
  JobProgress progress(progressMode);
  std::function<uint32_t()> doneNow;
  uint32_t opTotal = 0;  // blocks of the operation under way, 0 outside one
  host.TickSet([&] {
    if (!host.StoppedIn().empty() && res.stoppedIn.empty()) {
      res.stoppedIn = host.StoppedIn();
      res.stoppedAtBlock = doneNow ? std::min(doneNow(), opTotal) : 0;
      res.stoppedOfBlocks = opTotal;
    }
    progress.Tick();
  });
  // Blocks an operation has done so far: the most any present device did
  // (blocks erased for erase, else whole blocks of pages programmed or read).
  auto deviceCounter = [&](Op op) {
    auto count = [op](const sim::NandStats& st) -> uint64_t {
      switch (op) {
        case Op::Erase:
          return st.blocks_erased + st.erase_failures;
        case Op::Program:
          return st.pages_programmed / sim::NandDevice::kPagesPerBlock;
        default:
          return st.pages_read / sim::NandDevice::kPagesPerBlock;
      }
    };
    std::array<uint64_t, kDuts> base{};
    for (int d = 0; d < kDuts; ++d) base[d] = count(board.Device(d).Stats());
    // Read goes socket by socket: its blocks add up over the devices.
    const bool sum = op == Op::Read;
    return std::function<uint32_t()>([&board, &res, base, count, sum] {
      uint64_t most = 0;
      for (int d = 0; d < kDuts; ++d) {
        if (!res.sockets[d].present) continue;
        const uint64_t n = count(board.Device(d).Stats()) - base[d];
        most = sum ? most + n : std::max(most, n);
      }
      return static_cast<uint32_t>(std::min<uint64_t>(most, 0xFFFFFFFFu));
    });
  };

  // Runs one phase and records its times, failures and raises. False when
  // the job must not go on.
  auto runPhase = [&](PhaseRecord& rec, const std::function<int()>& body) {
    host.PhaseSet(rec.name);
    rec.ran = true;
    rec.activeAtStart = ActiveDuts(board);
    const size_t failsBefore = host.FailReports().size();
    const size_t raisesBefore = host.Raises().size();
    const uint64_t t0 = clock.NowNs();
    const auto w0 = std::chrono::steady_clock::now();
    bool ok = true;
    bool raiseLeft = false;
    try {
      rec.result = body();
    } catch (const sim::HostRaise&) {
      rec.raised = true;
      raiseLeft = true;
      ok = false;
    } catch (const std::exception& e) {
      res.internalErrors.push_back(rec.name + ": " + e.what());
      rec.raised = true;
      ok = false;
    }
    rec.deviceNs = clock.NowNs() - t0;
    rec.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    for (size_t i = failsBefore; i < host.FailReports().size(); ++i)
      rec.failedDuts = static_cast<uint8_t>(rec.failedDuts | DutsOfMask(host.FailReports()[i].dutMask));
    // Only the phase's last raise can have left it; the module caught the
    // ones before it and went on, so they are notes, not errors.
    const size_t raisesAfter = host.Raises().size();
    for (size_t i = raisesBefore; i < raisesAfter; ++i) {
      const sim::HostRaise& r = host.Raises()[i];
      const bool left = raiseLeft && i + 1 == raisesAfter;
      (left ? res.raises : res.caughtRaises)
          .push_back(RaiseRecord{rec.name, r.code, r.line, r.file, r.message, r.hasMessage,
                                 RemedyFor(r.code, r.message)});
    }
    res.phases.push_back(rec);
    // A number setting that is not a number stops the job here.
    if (!host.Malformed().empty()) ok = false;
    return ok && rec.result == 0;
  };

  // ---- Load the module and take its algorithm object ----
  for (const FaultSpec& f : spec.faults) {
    if (f.kind == FaultSpec::MemFail) host.MemFailNth(f.count);
  }
  FlashAlg* alg = sim::ModuleLoader::Handshake(&host);
  if (!alg) {
    res.internalErrors.push_back("the module handed out no algorithm object");
  } else {
    AlgImagePaging* paging = FlashAlg64::FromHandle(alg)->ImagePaging();

    PhaseRecord init("initialize");
    initialised = runPhase(init, [&] {
      alg->Initialize();
      res.tidewaveUsed = paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, nullptr);
      return 0;
    });
    stopped = !initialised;

    PhaseRecord up("power-up");
    if (initialised) {
      BadBlockMgr* scheme = static_cast<StdNand*>(FlashAlg64::FromHandle(alg))->BBMgr();
      const uint32_t posts = scheme ? scheme->m_post_cnt : 0;
      stopped = !runPhase(up, [&] {
        alg->PowerUp();
        return 0;
      });
      // The bad blocks the scan found, as the scheme holds them: its lists
      // are complete once power-up passed them on (PostBadBlockInfo), also
      // when a later check of power-up raised.
      if (scheme && (!stopped || scheme->m_post_cnt != posts)) {
        for (int d = 0; d < kDuts; ++d) {
          if (!res.sockets[d].present) continue;
          std::vector<uint32_t> blocks;
          const BadBlockMgr::BadBlkTable* list = scheme->m_bad_blk_list[d];
          for (uint32_t i = 0; list && i < scheme->m_bad_blk_cnt[d]; ++i) blocks.push_back(list[i].dwBadBlk);
          res.sockets[d].scanBad = blocks;
          res.sockets[d].scanFound =
              std::max(scheme->m_bad_blk_found[d], static_cast<uint32_t>(blocks.size()));
        }
      }
    }

    // Program, verify and read go slice by slice. The module may write into
    // a slice (the streaming path does): each is its part of the image as
    // the file holds it, and what was written is dropped after it.
    // The image's pages are mapped on a helper thread a little ahead of
    // the slice the module works on, and unmapped behind it: the job's
    // thread takes no faults on them, and only a window of the image is
    // mapped at a time. The view is the one the module reads on the
    // accelerated and standard paths, the one the stream engine reads on
    // the streaming path.
    constexpr uint64_t kMappedAhead = uint64_t{64} << 20;
    auto hand = [&](Op op, ImagePageInfo& info) {
      if (op == Op::Program) return paging->Program(info);
      if (op == Op::Verify) return paging->Verify(info);
      return paging->Read(info);
    };
    // Program and verify cover the device's whole image area: past the
    // image's blocks the data are erased (FFh), and a slice there is handed
    // over only when the scheme selected one of its blocks (its own tables
    // and control blocks). Read covers the image's blocks.
    auto slices = [&](Op op) {
      std::vector<uint8_t> buf;
      const uint32_t area = op == Op::Read ? image.blocks : kDeviceBlocks;
      auto anySelected = [&](uint32_t first, uint32_t n) {
        for (uint32_t b = first; b < first + n; ++b)
          if (host.SectorSelected(1, b)) return true;
        return false;
      };
      const ImageBytes::View view = res.tidewaveUsed ? ImageBytes::View::Data : ImageBytes::View::Scratch;
      uint64_t asked = 0;  // image bytes the helper was asked to map
      for (uint32_t first = 0, n = 0; first < area; first += n) {
        // The image's slices end with its last block, the area's follow.
        n = std::min(spec.sliceBlocks, (first < image.blocks ? image.blocks : area) - first);
        if (first >= image.blocks && !anySelected(first, n)) continue;
        const uint64_t off = uint64_t{first} * kBlockBytes;
        const uint64_t len = uint64_t{n} * kBlockBytes;
        // The slice's bytes, lent for this slice only: what the module
        // writes into them is gone before the next operation sees them.
        std::optional<JobImage::Slice> lent;
        uint8_t* data;
        if (op == Op::Read) {
          data = readBack.data() + off;
        } else {
          const uint64_t ahead = std::min(image.bytes, off + len + kMappedAhead);
          if (image.store && ahead > asked) {
            image.store->Prefetch(view, asked, ahead - asked);
            asked = ahead;
          }
          lent.emplace(image.Lend(off, len, buf));
          data = lent->Data();
        }
        ImagePageInfo info{};
        info.beg_data_p = data;
        info.end_data_p = data + len - 1;
        info.data_offs_lo = static_cast<uint32_t>(off);
        info.data_offs_hi = static_cast<uint32_t>(off >> 32);
        info.first_sect = first;
        info.num_sects = n;
        info.xfer_mode = res.tidewaveUsed && op != Op::Read ? kXferModeStream : kXferModePaged;
        info.stream_offs = ~uint64_t{0};
        const int r = hand(op, info);
        if (op != Op::Read && image.store) {
          lent.reset();
          image.store->Release(ImageBytes::View::Scratch, off, len);
          image.store->Release(ImageBytes::View::Data, off, len);
        }
        progress.Tick();
        if (r != 0) return r;
      }
      if (spec.otpPages.empty()) return 0;
      // The OTP sectors follow the blocks, in one slice of their own.
      std::vector<uint8_t> otpBuf = image.otp;
      uint8_t* data = op == Op::Read ? otpBack.data() : otpBuf.data();
      ImagePageInfo info{};
      info.beg_data_p = data;
      info.end_data_p = data + image.otp.size() - 1;
      info.data_offs_lo = static_cast<uint32_t>(kOtpImageOffset);
      info.first_sect = kOtpFirstSector;
      info.num_sects = kOtpPages;
      info.xfer_mode = kXferModePaged;
      info.stream_offs = ~uint64_t{0};
      return hand(op, info);
    };

    // Read goes through the single-socket window: each active socket in
    // turn, the others switched off as the host does, its data written to
    // its read-out before the next is read (one buffer, whatever the number
    // of sockets). A socket reported failing meanwhile stays off.
    auto readEach = [&]() -> int {
      uint8_t wanted = ActiveDuts(board);
      int first = 0;
      for (int d = 0; d < kDuts; ++d) {
        if (!(wanted & (1u << d))) continue;
        for (int o = 0; o < kDuts; ++o)
          if (o != d) board.SocketStateSet(sim::kSocketOff, sim::SocketOfDut(o));
        readBack.assign(image.PaddedBytes(), 0xFF);
        otpBack.assign(image.otp.size(), 0xFF);
        const size_t failsBefore = host.FailReports().size();
        int r = 0;
        try {
          r = slices(Op::Read);
        } catch (...) {
          for (int o = 0; o < kDuts; ++o)
            if (wanted & (1u << o)) board.SocketStateSet(sim::kSocketOn, sim::SocketOfDut(o));
          throw;
        }
        // A setting refused as malformed leaves nothing written.
        std::string file = spec.readOut.empty() ? "" : ReadOutPath(spec.readOut, d);
        if (!file.empty() && !host.Malformed().empty()) file.clear();
        if (!file.empty() &&
            !WriteReadOut(file, readBack, image.bytes, spec.otpPages.empty() ? nullptr : &otpBack)) {
          res.internalErrors.push_back("cannot write " + file);
          file.clear();
        }
        res.readOuts.push_back(ReadOutRecord{d, r, file});
        if (r != 0 && first == 0) first = r;
        for (size_t i = failsBefore; i < host.FailReports().size(); ++i)
          wanted = static_cast<uint8_t>(wanted & ~DutsOfMask(host.FailReports()[i].dutMask));
        for (int o = 0; o < kDuts; ++o)
          if (wanted & (1u << o)) board.SocketStateSet(sim::kSocketOn, sim::SocketOfDut(o));
      }
      return first;
    };

    for (Op op : spec.ops) {
      PhaseRecord rec(OpName(op));
      rec.isOperation = true;
      if (stopped) {
        rec.skipReason = "not run: the job stopped";
        res.phases.push_back(rec);
        continue;
      }
      if (ActiveDuts(board) == 0) {
        rec.skipReason = "not run: no socket active";
        res.phases.push_back(rec);
        stopped = true;
        continue;
      }
      host.CurOpSet(CurOpCode(op));
      if (op == Op::Id) rec.isIdCheck = true;
      // Every operation that walks the device shows its progress: erase
      // the whole device, the others the image's blocks.
      uint32_t total = 0;
      if (op == Op::Erase) total = kDeviceBlocks;
      if (op == Op::Blank || op == Op::Program || op == Op::Verify) total = image.blocks;
      // Program and verify also do the blocks the scheme selected past the image.
      if (op == Op::Program || op == Op::Verify)
        for (uint32_t b = image.blocks; b < kDeviceBlocks; ++b) total += host.SectorSelected(1, b) ? 1 : 0;
      if (op == Op::Read) {
        const uint8_t active = ActiveDuts(board);
        for (int d = 0; d < kDuts; ++d) total += (active >> d) & 1u ? image.blocks : 0;
      }
      doneNow = total ? deviceCounter(op) : nullptr;
      if (total) progress.Start(OpName(op), total, doneNow);
      opTotal = total;
      const bool ok = runPhase(rec, [&]() -> int {
        switch (op) {
          case Op::Id:
            return alg->IDCheck() ? 0 : 1;
          case Op::Erase:
            return alg->Erase();
          case Op::Blank:
            return alg->BlankCheck();
          case Op::Protect:
            return alg->Protect();
          case Op::Read:
            return readEach();
          default:
            return slices(op);
        }
      });
      progress.Finish(ok);
      doneNow = nullptr;
      opTotal = 0;
      if (op == Op::Program && rec.ran && image.Data()) {
        // Image blocks the scheme deselected for programming never reach a
        // device; those holding data are reported. One pass over only those
        // blocks of the image the host already holds.
        for (uint32_t b = 0; b < image.blocks; ++b) {
          if (host.SectorSelected(1, b)) continue;
          const uint64_t off = uint64_t{b} * kBlockBytes;
          const uint8_t* p = image.Data() + off;
          const uint8_t* end = p + std::min<uint64_t>(kBlockBytes, image.bytes - off);
          if (std::all_of(p, end, [](uint8_t v) { return v == 0xFF; })) continue;
          if (res.imageBlocksNotProgrammedFirst.size() < kNotProgrammedListed)
            res.imageBlocksNotProgrammedFirst.push_back(b);
          ++res.imageBlocksNotProgrammed;
        }
      }
      if (op == Op::Program && ok) {
        // The image bytes of the blocks the scheme selected, up to its
        // program count: past it the image holds only FFh (the module
        // refuses anything else), and deselected blocks reach no device.
        BadBlockMgr* scheme = static_cast<StdNand*>(FlashAlg64::FromHandle(alg))->BBMgr();
        const uint32_t counted = scheme ? std::min(image.blocks, scheme->NumBlocksProgGet()) : image.blocks;
        uint64_t written = 0;
        for (uint32_t b = 0; b < counted; ++b) {
          if (!host.SectorSelected(1, b)) continue;
          const uint64_t off = uint64_t{b} * kBlockBytes;
          written += std::min<uint64_t>(kBlockBytes, image.bytes - off);
        }
        res.bytesProgrammed = written;
        res.programDeviceNs = res.phases.back().deviceNs;
      }
      if (!ok) stopped = true;
    }

    // Power-down frames the job whenever the algorithm was initialised,
    // also after a failure, so that the devices are left switched off.
    if (initialised) {
      PhaseRecord down("power-down");
      runPhase(down, [&] {
        alg->PowerDown();
        return 0;
      });
    }
    if (!sim::ModuleLoader::Destroy())
      res.internalErrors.push_back("the module did not answer the destroy request");
  }
  host.TickSet(nullptr);
  // A stop first seen outside an operation (no event check came after it).
  if (res.stoppedIn.empty() && !host.StoppedIn().empty()) res.stoppedIn = host.StoppedIn();

  for (size_t i = 0; i < host.FailReports().size(); ++i) {
    const sim::FailReport& f = host.FailReports()[i];
    std::string reason = host.FailReasons()[i];
    if (reason.empty()) reason = ReportReason(static_cast<uint32_t>(f.op), f.expected);
    res.failures.push_back(FailRecord{host.FailPhases()[i], static_cast<uint32_t>(f.op), f.dutMask, f.address,
                                      f.expected, reason});
  }
  res.eventLog = host.EventLog();
  for (const PhaseRecord& p : res.phases) res.deviceNs += p.deviceNs;
  res.boardFaultCount = board.FaultCount();
  for (const sim::BoardFault& f : board.Faults()) {
    if (res.boardFaults.size() == kBoardFaultsListed) break;
    char text[128];
    std::snprintf(text, sizeof text, "%s %s%s at 0x%08X (value 0x%08X) at %.6f s", sim::FaultKindName(f.kind),
                  f.width ? (f.write ? "write" : "read") : "cycle",
                  f.width ? (f.width == 16 ? "16" : "32") : "", f.addr, f.value,
                  static_cast<double>(f.timeNs) / 1e9);
    res.boardFaults.push_back(text);
  }

  res.lookups = host.Lookups();
  res.malformedSettings = host.Malformed();

  // ---- Outputs: device state, data read back ----
  if (!spec.stateDir.empty() && res.malformedSettings.empty()) {
    // The image the devices now hold: this job's when it programmed, none
    // when it only erased, else what the state recorded before.
    auto ran = [&res](const char* name) {
      return std::any_of(res.phases.begin(), res.phases.end(),
                         [name](const PhaseRecord& p) { return p.ran && p.name == name; });
    };
    if (ran("program")) {
      StateImage rec;
      rec.builtin = job.builtinJob;
      std::error_code ec;
      if (!rec.builtin) rec.source = std::filesystem::absolute(image.source, ec).string();
      rec.bytes = image.bytes;
      rec.blocks = image.blocks;
      if (digest.thread.joinable()) digest.thread.join();
      rec.digest = digest.value.empty() ? ImageDigest(image) : digest.value;
      state.ImageSet(rec);
    } else if (!ran("erase") && fromState) {
      state.ImageSet(state.ImageGet());
    }
    std::string why;
    res.stateSaved =
        state.Save({&board.Device(0), &board.Device(1), &board.Device(2), &board.Device(3)}, &why);
    if (!res.stateSaved) res.internalErrors.push_back(why);
  }
  bool failed =
      !res.raises.empty() || !res.internalErrors.empty() || !res.failures.empty() || res.boardFaultCount != 0;
  for (const PhaseRecord& p : res.phases)
    if (p.isOperation && (!p.ran || p.result != 0)) failed = true;
  res.exitStatus = failed ? 1 : 0;
  res.wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
  return res;
}

}  // namespace nandjob
