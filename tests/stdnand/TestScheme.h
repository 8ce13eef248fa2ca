// A test-only bad-block scheme (number 9900): one-to-one layout, the base's
// lists and reports, and knobs for what no shipped scheme drives yet: the
// PAGECHECK and TABLE scan styles, a special mark table, blocks to mark bad,
// on-chip ECC. It records what the algorithm tells it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "badblock/BadBlockMgr.h"

namespace core {

constexpr uint32_t kTestSchemeId = 9900;

struct TestSchemeKnobs {
  int style = 0;  // BB_QueryStyle
  // PAGECHECK: mark pages per block; the page's word at `markWord` is
  // compared with FFFFh, every other word is masked off.
  int markPages = 1;
  uint32_t markWord = 1024;
  uint32_t stopOnBlock = 0xFFFFFFFF;  // answer "stop" (bits 15..8) at this block
  // TABLE: the table page's place; word w of DUT d's page names a bad block
  // (FFFFh ends the DUT's list).
  int tableBlock = 5;
  int tablePage = 0;
  bool tableInfoFilled = true;  // BB_GetBadBlockInfo's answer
  // Special mark table; empty = none.
  std::vector<uint16_t> specialMarks;
  // Announce a special mark table but hand out none.
  bool specialWithoutTable = false;
  // Blocks to mark bad, per DUT, and the scheme's answer (2 = none).
  int markBadResult = 2;
  std::vector<uint32_t> markBad[4];
  int markBadPages = 2;
  int onChipEcc = 0;  // QueryExpOnChipECCState of every block
};

struct TestSchemeRecord {
  std::vector<std::pair<unsigned, uint32_t>> reports;  // ReportBadBlock(mask, block)
  std::vector<uint8_t> reportedInfo;                   // ReportBackBadBlock's array
  std::vector<std::string> calls;                      // operation names in order
  std::vector<uint16_t> tableWords[4];                 // first words of the table page per DUT
  std::vector<int> markQueries;                        // blocks asked in BB_MarkQueryPage
  int cleanUps = 0;
};

TestSchemeKnobs& Knobs();
TestSchemeRecord& Record();

}  // namespace core
