// Test-side model of the partition layouts: the settings a job gives, and
// what each DUT should end up with, computed the plain way (the n-th image
// block of a partition on the n-th good block from its start), so the
// scheme's walk is checked against an independent reading of the rule.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/host/HostRaise.h"
#include "sim/host/SimHost.h"
#include "tests/schemes/SchemeHarness.h"

namespace partmodel {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// One partition in blocks: [start, end] with len image blocks.
struct Part {
  uint32_t start;
  uint32_t end;
  uint32_t len;
};

// The 48 QMP settings; slots behind the given partitions get -1.
inline void SetQmp(sim::SimHost& host, const std::vector<Part>& parts) {
  for (uint32_t i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    const bool used = i < parts.size();
    host.SettingSet(n + " Start", used ? parts[i].start : kNone);
    host.SettingSet(n + " End", used ? parts[i].end : kNone);
    host.SettingSet(n + " Length", used ? parts[i].len : kNone);
  }
}

// The SMP settings in pages: Start and End at the partition's first and last
// page, Length as the image pages (lenPages, or whole blocks when 0).
inline void SetSmp(sim::SimHost& host, const std::vector<Part>& parts, uint32_t ppb,
                   const std::vector<uint32_t>& lenPages = {}) {
  host.SettingSet("SMP Partition Number", static_cast<uint32_t>(parts.size()));
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string n = "SMP Partition " + std::to_string(i + 1);
    host.SettingSet(n + " Start", parts[i].start * ppb);
    host.SettingSet(n + " End", parts[i].end * ppb + ppb - 1);
    const uint32_t len = i < lenPages.size() ? lenPages[i] : parts[i].len * ppb;
    host.SettingSet(n + " Length", len);
  }
}

// A DUT's list as the scheme keeps it after the power-up's check: a list
// beyond the limit is cut back to the limit.
inline std::vector<uint32_t> Listed(const std::vector<uint32_t>& bad, uint32_t max) {
  if (bad.size() <= max) return bad;
  return {bad.begin(), bad.begin() + max};
}

// The base's verdict on a DUT: too many bad blocks or a bad block 0.
inline bool BaseFails(const std::vector<uint32_t>& bad, uint32_t max) {
  return bad.size() > max || (!bad.empty() && bad.front() == 0);
}

// The expected layout of one DUT: the physical block of every image block
// (kNone where it has no good block inside its partition), and whether the
// DUT falls short in some partition. With a paired range, logical blocks of
// the range inside a partition holding all of it take two adjacent good
// blocks each.
struct DutLayout {
  std::vector<uint32_t> map;  // indexed by logical block
  bool shortOfBlocks = false;
  std::vector<uint32_t> shortParts;  // 0-based partitions that fell short
};

inline DutLayout ExpectedLayout(const std::vector<Part>& parts, const std::vector<uint32_t>& listed,
                                uint32_t devBlocks, bool paired = false, uint32_t pairStart = 0,
                                uint32_t pairEnd = 0) {
  DutLayout out;
  out.map.assign(devBlocks, kNone);
  const std::set<uint32_t> bad(listed.begin(), listed.end());
  auto good = [&](uint64_t b) { return bad.count(static_cast<uint32_t>(b)) == 0; };
  for (uint32_t j = 0; j < parts.size(); ++j) {
    const Part& p = parts[j];
    uint32_t inside = 0;
    for (uint32_t b : listed) inside += (b >= p.start && b <= p.end) ? 1 : 0;
    bool shortHere = int64_t{inside} > int64_t{p.end} - p.start + 1 - p.len;
    const bool pairs = paired && p.start <= pairStart && pairEnd <= p.end;
    uint64_t phys = p.start;
    for (uint64_t l = p.start; l < uint64_t{p.start} + p.len && l <= p.end;) {
      if (pairs && l >= pairStart && l < pairEnd) {
        while (!good(phys) || !good(phys + 1)) phys += 2;
        for (int k = 0; k < 2; ++k, ++l, ++phys) {
          const bool image = l < uint64_t{p.start} + p.len;
          if (image && phys <= p.end) out.map[l] = static_cast<uint32_t>(phys);
          if (image && phys > p.end) shortHere = true;
        }
        continue;
      }
      while (!good(phys)) ++phys;
      if (phys <= p.end) out.map[l] = static_cast<uint32_t>(phys);
      if (phys > p.end) shortHere = true;
      ++l;
      ++phys;
    }
    if (shortHere) {
      out.shortOfBlocks = true;
      out.shortParts.push_back(j);
    }
  }
  return out;
}

// Runs f and returns the raise it ended with; a test failure when it ends
// without one.
inline sim::HostRaise RaiseOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const sim::HostRaise& r) {
    return r;
  }
  ADD_FAILURE() << "no raise";
  return sim::HostRaise(0, 0, "", nullptr);
}

}  // namespace partmodel
