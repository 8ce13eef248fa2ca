/*
 * Implements a scheme whose answers come from one shared set of knobs and whose calls are noted in
 * one shared record. Tests set the knobs before the algorithm asks and read the record afterwards.
 * Scan results gather in found_, one byte per block with one bit per DUT: the initial handling
 * call sizes it, the page and table analysis set bits, and the info call copies it out. Several
 * overrides record the call and then pass it on to the base.
 */
#include "tests/stdnand/TestScheme.h"

#include <cstring>

#include "platform/DebugPort.h"

namespace core {

TestSchemeKnobs& Knobs() {
  static TestSchemeKnobs k;
  return k;
}
// Entries pile up for the life of the process; nothing in the scheme clears them.
TestSchemeRecord& Record() {
  static TestSchemeRecord r;
  return r;
}

namespace {

class TestScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<TestScheme>(p); }

  void BlockNumTranslate(uint32_t logical, uint32_t physical[4]) override {
    for (int d = 0; d < 4; ++d) physical[d] = logical;
  }
  uint32_t NumBlocksProgGet() override { return m_img_blocks; }
  uint32_t NumBlocksReadGet() override { return m_img_blocks; }

  int ReportBadBlock(unsigned short mask, uint32_t block) override {
    Record().reports.emplace_back(mask, block);
    return BadBlockMgr::ReportBadBlock(mask, block);
  }
  int ReportBackBadBlock(unsigned char* info) override {
    Record().calls.push_back("ReportBackBadBlock");
    // The array is read as one byte per device block, so it must hold at least m_dev_blocks bytes.
    Record().reportedInfo.assign(info, info + m_dev_blocks);
    return 0;
  }
  void NewDevicesNotify() override {
    Record().calls.push_back("NewDevicesNotify");
    BadBlockMgr::NewDevicesNotify();
  }
  void PostBadBlockInfo() override {
    Record().calls.push_back("PostBadBlockInfo");
    BadBlockMgr::PostBadBlockInfo();
  }
  bool BadBlocksReadNotify() override {
    Record().calls.push_back("BadBlocksReadNotify");
    return BadBlockMgr::BadBlocksReadNotify();
  }
  int GetBlocksToMarkBad(int* counts, uint32_t** lists, unsigned char* pageBuf, int* pages) override {
    Record().calls.push_back("GetBlocksToMarkBad");
    // With answer 2 the counts, lists, page buffer and page count are left untouched.
    if (Knobs().markBadResult == 2) return 2;
    for (int d = 0; d < 4; ++d) {
      counts[d] = static_cast<int>(Knobs().markBad[d].size());
      // The lists point straight into the knob vectors, so a test must not resize those while the
      // algorithm still uses the pointers.
      lists[d] = Knobs().markBad[d].data();
    }
    // The pages that mark a block: all zeros.
    std::memset(pageBuf, 0, m_pagebuf_sz_bytes);
    *pages = Knobs().markBadPages;
    return Knobs().markBadResult;
  }
  // Nothing is freed here, since the knob vectors own the list storage; only the caller's counts
  // and pointers are reset.
  void CleanUpGetBlocksToMarkBad(int* counts, uint32_t** lists) override {
    ++Record().cleanUps;
    for (int d = 0; d < 4; ++d) {
      counts[d] = 0;
      lists[d] = nullptr;
    }
  }
  // Either knob announces a table. With specialWithoutTable the announcement stands but the getter
  // returns null, which gives a test the mismatch case.
  int HasSpecialBBmark() override {
    return Knobs().specialMarks.empty() && !Knobs().specialWithoutTable ? 0 : 1;
  }
  unsigned short* GetSpecialBBmark() override {
    return Knobs().specialWithoutTable ? nullptr : Knobs().specialMarks.data();
  }
  int BB_QueryStyle() override { return Knobs().style; }
  int BB_InitialHandleBBMark() override {
    Record().calls.push_back("BB_InitialHandleBBMark");
    // This must come before any analysis call, because those index found_ by block number. It also
    // discards the results of an earlier scan.
    found_.assign(m_dev_blocks, 0);
    return 1;
  }
  int BB_MarkGetNumPages(int) override { return Knobs().markPages; }
  int BB_MarkQueryPage(int index, int block, int& page, unsigned short* data, unsigned short* mask) override {
    Record().markQueries.push_back(block);
    page = index;
    for (uint32_t w = 0; w < m_page_sz; ++w) {
      data[w] = 0xFFFF;
      mask[w] = w == Knobs().markWord ? 0 : 0xFFFF;
    }
    return 0;
  }
  uint32_t BB_MarkAnalyzePageResult(int, int block, unsigned short* results) override {
    uint32_t duts = 0;
    // Bits 0 to 3 of every result word are merged. Words 0x1 and 0x4 give 0x5, so DUTs 0 and 2 are
    // noted for the block; at the stop block the return value becomes 0xF05.
    for (uint32_t w = 0; w < m_page_sz; ++w) duts |= results[w] & 0x0Fu;
    found_[static_cast<uint32_t>(block)] |= static_cast<uint8_t>(duts);
    uint32_t r = duts;
    if (static_cast<uint32_t>(block) == Knobs().stopOnBlock) r |= 0x0F00;
    return r;
  }
  int BB_TableGetNumPages() override { return 1; }
  int BB_TableQueryPage(int, int& block, int& page) override {
    block = Knobs().tableBlock;
    page = Knobs().tablePage;
    return 1;
  }
  int BB_TableAnalyzeResult(int, unsigned short** data) override {
    for (int d = 0; d < 4; ++d) {
      Record().tableWords[d].assign(data[d], data[d] + 8);
      // At most eight words are used per DUT, ending early at FFFFh. Word 7 in DUT 2's page sets
      // bit 2 of found_[7]; numbers beyond the device are skipped.
      for (int w = 0; w < 8 && data[d][w] != 0xFFFF; ++w)
        if (data[d][w] < m_dev_blocks) found_[data[d][w]] |= static_cast<uint8_t>(1u << d);
    }
    return 0;
  }
  int BB_GetBadBlockInfo(unsigned char* info) override {
    Record().calls.push_back("BB_GetBadBlockInfo");
    // Answering 0 leaves the caller's array unwritten.
    if (!Knobs().tableInfoFilled) return 0;
    std::memcpy(info, found_.data(), m_dev_blocks);
    return 1;
  }
  int QueryExpOnChipECCState(int) override { return Knobs().onChipEcc; }
  ~TestScheme() override { plat::DebugPrintf("TestScheme: dtor\n"); }

 private:
  std::vector<uint8_t> found_;
};

bool QueryTestScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) {
  return BadBlockMgr::BBSchemeQueryAnswer(query, answer, "Test scheme", "TestScheme", kTestSchemeId,
                                          &TestScheme::Construct);
}

[[maybe_unused]] const int registered = BadBlockMgr::AddBBScheme(QueryTestScheme);

}  // namespace
}  // namespace core
