// The scheme registry: what is registered and in which order, the listing
// on the debug port, the lookups and Construct's errors.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "badblock/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "tests/badblock/RegistryList.h"
#include "tests/schemes/SchemeHarness.h"

namespace {

// One registry entry as its query function describes it, copied into strings for comparison.
struct Registered {
  uint32_t id;
  std::string name;
  std::string file;
};

// Asks each registered query for its number, name and file. The checks are EXPECT and not ASSERT
// because a fatal gtest assertion needs a function returning void; after a failure the entry is
// still added, so positions stay aligned.
std::vector<Registered> Registry() {
  std::vector<Registered> out;
  for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
    BadBlockMgr::BBSchemeQuery q = BadBlockMgr::BBSchemeAt(i);
    // Preset to a number that stands out if the query leaves the id unanswered.
    Registered r{0xFFFFFFFFu, "", ""};
    const char* name = nullptr;
    const char* file = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetId(q, &r.id)) << "entry " << i;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name)) << "entry " << i;
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetFile(q, &file)) << "entry " << i;
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // one.
    r.name = name ? name : "";
    r.file = file ? file : "";
    out.push_back(r);
  }
  return out;
}

// The built schemes, in registry order.
std::vector<registry::Row> Expected() {
  // The set is used for membership alone; the order of the result comes from kAllSchemes.
  const std::set<uint32_t> built(std::begin(registry::kBuiltSchemes), std::end(registry::kBuiltSchemes));
  std::vector<registry::Row> rows;
  for (const registry::Row& r : registry::kAllSchemes) {
    if (built.count(r.id) != 0) rows.push_back(r);
  }
  return rows;
}

TEST(Registry, HoldsEveryBuiltSchemeOnceInRegistryOrder) {
  const std::vector<registry::Row> expected = Expected();
  // A built number without a row in kAllSchemes is silently dropped by Expected, and shows up here
  // as a shorter list.
  ASSERT_EQ(expected.size(), std::size(registry::kBuiltSchemes)) << "a built number is not a registry number";
  const std::vector<Registered> got = Registry();
  // Has to be fatal, because the loop below indexes got by the expected positions.
  ASSERT_EQ(got.size(), expected.size()) << "a scheme file is missing from the build or registers twice";
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].id, expected[i].id) << "position " << i;
    EXPECT_EQ(got[i].name, expected[i].name) << "position " << i;
    EXPECT_EQ(got[i].file, expected[i].file) << "position " << i;
  }
}

TEST(Registry, ListingPrintsEverySchemeInOrder) {
  plat::DebugPortClear();
  // The listing returns the number of entries as well as printing them.
  const int n = BadBlockMgr::GetAllBBSchemes();
  EXPECT_EQ(n, BadBlockMgr::BBSchemeCount());

  std::string expected = "Registered Bad Blocking schemes are:\n";
  char line[256];
  for (const registry::Row& r : Expected()) {
    // Must use the same widths as the listing: at least 30 characters for the name, 2 for the
    // hexadecimal number, 20 for the file. These are minimum widths, so longer values are printed
    // in full.
    snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", r.name, static_cast<unsigned>(r.id),
             r.file);
    expected += line;
  }
  EXPECT_EQ(plat::DebugPortText(), expected);
  // Two literal lines pin the padding: names and files padded, the number
  // padded to two characters with a space.
  EXPECT_NE(expected.find("    None                          \tID=0x 0  FileName=BBMgr_None          \n"),
            std::string::npos);
  // Number 278 is 0x116, three digits in a field of two, and the file name has 24 characters in a
  // field of 20. Neither is cut.
  EXPECT_NE(
      expected.find("    Skip With 3 ByteECC           \tID=0x116  FileName=BBMgr_Skip_With_3ByteECC\n"),
      std::string::npos);
}

// A query that fails one question, for the listing's error line and for
// Construct's errors.
bool NamelessQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
  if (q == BadBlockMgr::BB_QUERY_NAME) return false;
  return BadBlockMgr::BBSchemeQueryAnswer(q, a, "Nameless", "Nameless", 9001, nullptr);
}
// Answers each question, but with a null construct function: such a scheme can be listed and
// found, yet not built.
bool CtorlessQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
  return BadBlockMgr::BBSchemeQueryAnswer(q, a, "Ctorless", "Ctorless", 9002, nullptr);
}
// Differs from the query above in answering false to the construct question instead of giving a
// null function.
bool NoCtorAnswerQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** a) {
  if (q == BadBlockMgr::BB_QUERY_CTOR) return false;
  return BadBlockMgr::BBSchemeQueryAnswer(q, a, "NoCtorAnswer", "NoCtorAnswer", 9003, nullptr);
}

TEST(Registry, ListingShowsAnErrorLineForAFailingQueryAndGoesOn) {
  // The failing query goes in first, so the entry after it shows whether the listing went on.
  ASSERT_GT(BadBlockMgr::AddBBScheme(NamelessQuery), 0);
  ASSERT_GT(BadBlockMgr::AddBBScheme(CtorlessQuery), 0);
  plat::DebugPortClear();
  BadBlockMgr::GetAllBBSchemes();
  const std::string text = plat::DebugPortText();
  const size_t err = text.find("Error querying BadBlocking Scheme\n");
  ASSERT_NE(err, std::string::npos);
  EXPECT_NE(text.find("    Ctorless", err), std::string::npos) << "the listing stopped at the error";
}

TEST(Registry, ListingRaises32AtANullEntry) {
  harness::SchemeHarness h;
  ASSERT_GT(BadBlockMgr::AddBBScheme(nullptr), 0) << "the pointer is stored without a test";
  try {
    BadBlockMgr::GetAllBBSchemes();
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 32u);
    EXPECT_EQ(r.file, "BadBlockMgr");
    EXPECT_EQ(r.message, "assert failed: fpQuery!=NULL");
  }
  // Lookups pass over the null entry.
  BadBlockMgr::BBSchemeQuery q = nullptr;
  // No scheme has number 7, so the lookup has to walk the whole table, null entry included, before
  // it can answer false.
  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(7, &q));
}

TEST(Registry, LongListingLosesNoLineAtItsFlushes) {
  // Registering the same query repeatedly is accepted. A line for it takes 76 characters, so 60 of
  // them add 4560, well over the 3000 demanded below. The whole text is compared, so nothing else
  // may have been registered earlier in the process.
  for (int i = 0; i < 60; ++i) ASSERT_GT(BadBlockMgr::AddBBScheme(CtorlessQuery), 0);
  plat::DebugPortClear();
  BadBlockMgr::GetAllBBSchemes();
  std::string expected = "Registered Bad Blocking schemes are:\n";
  char line[256];
  for (const registry::Row& r : Expected()) {
    snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", r.name, static_cast<unsigned>(r.id),
             r.file);
    expected += line;
  }
  snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", "Ctorless", 9002u, "Ctorless");
  for (int i = 0; i < 60; ++i) expected += line;
  ASSERT_GT(expected.size(), 3000u) << "the listing must pass several flushes";
  EXPECT_EQ(plat::DebugPortText(), expected);
}

TEST(Registry, RefusesThe257thRegistrationAndKeepsTheFirst256) {
  const int before = BadBlockMgr::BBSchemeCount();
  for (int i = before; i < BadBlockMgr::MAX_BB_SCHEMES; ++i) {
    // A successful registration returns the new number of entries, so the entry stored at index i
    // answers i + 1.
    ASSERT_EQ(BadBlockMgr::AddBBScheme(CtorlessQuery), i + 1);
  }
  plat::DebugPortClear();
  // The refused call answers -1 and leaves the count at 256. The table stays full when the test
  // ends, so a later registration in the same process is refused too.
  EXPECT_EQ(BadBlockMgr::AddBBScheme(NamelessQuery), -1);
  EXPECT_EQ(plat::DebugPortText(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
  EXPECT_EQ(BadBlockMgr::BBSchemeCount(), 256);
  EXPECT_EQ(BadBlockMgr::BBSchemeAt(255), &CtorlessQuery);
  EXPECT_EQ(Registry()[0].id, 0u) << "earlier entries moved";
}

TEST(Registry, LookupsFindTheFirstEntryOfANumber) {
  // Starts non-null, so that the null after the failed lookup below is seen to be written by the
  // lookup.
  BadBlockMgr::BBSchemeQuery q = &CtorlessQuery;
  EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(278, &q));
  const char* name = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
  EXPECT_STREQ(name, "Skip With 3 ByteECC");

  EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(7, &q));
  EXPECT_EQ(q, nullptr);

  // A null construct function or a false answer: nothing is stored.
  ASSERT_GT(BadBlockMgr::AddBBScheme(CtorlessQuery), 0);
  // A marker address that is compared but not dereferenced. Finding it unchanged proves that
  // neither failed attempt wrote to the output pointer.
  BadBlockMgr* scheme = reinterpret_cast<BadBlockMgr*>(0x1);
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(CtorlessQuery, nullptr, &scheme));
  EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(NoCtorAnswerQuery, nullptr, &scheme));
  EXPECT_EQ(scheme, reinterpret_cast<BadBlockMgr*>(0x1));
  // The name still points to the text found above, so the null shows that a failed query clears
  // it.
  EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(NamelessQuery, &name));
  EXPECT_EQ(name, nullptr);
}

// ---- Construct's errors -------------------------------------------------------

struct ConstructError {
  const char* name;
  bool present;      // the setting exists
  uint32_t value;    // its value
  const char* text;  // the raise's message
};
void PrintTo(const ConstructError& c, std::ostream* os) {
  *os << c.name;
}

class ConstructErrors : public ::testing::TestWithParam<ConstructError> {};

TEST_P(ConstructErrors, Raise553WithTheExactText) {
  // Runs again for each parameter. When the cases share a process the queries are registered
  // repeatedly, which does not matter here because a lookup takes the first entry with the number.
  BadBlockMgr::AddBBScheme(NamelessQuery);
  BadBlockMgr::AddBBScheme(CtorlessQuery);
  BadBlockMgr::AddBBScheme(NoCtorAnswerQuery);
  harness::SchemeHarness h;
  const ConstructError& c = GetParam();
  if (c.present) h.Host().SettingSet("Bad block handling type", c.value);

  BadBlockMgr::BB_SCHEME_PARAMS p{};
  p.dev_blocks = 4096;
  p.img_blocks = 4096;
  p.pages_per_blk = 64;
  p.blk_bad_max = 80;
  p.mainarea_sz = 1024;
  p.spare_sz = 32;
  p.flashapi_p = &h.Host();
  p.data_width = 16;
  try {
    // A null setting name makes Construct read "Bad block handling type".
    BadBlockMgr::Construct(&p, nullptr);
    FAIL() << "no raise";
  } catch (const sim::HostRaise& r) {
    EXPECT_EQ(r.code, 553u);
    EXPECT_EQ(r.file, "BadBlockMgr");
    EXPECT_EQ(r.message, c.text);
  }
  // The raise must not cost arena memory: whether the error comes before or during construction,
  // the counter has to be 0.
  EXPECT_EQ(pPSCurPtrNum, 0) << "an arena block was left behind";
}

// Number 7 is padded to two characters and 1B fills them. 9001 lacks a construct function as well
// as a name, yet gives the querying error, so the name is asked for before the scheme is built. A
// null function and a refused answer end in the same text.
INSTANTIATE_TEST_SUITE_P(
    Registry, ConstructErrors,
    ::testing::Values(ConstructError{"MissingSetting", false, 0,
                                     "Missing parameter: Bad block handling type"},
                      ConstructError{"Unknown7", true, 7, "Unsupported Bad block handling type ID=0x 7"},
                      ConstructError{"Unknown1B", true, 0x1B, "Unsupported Bad block handling type ID=0x1B"},
                      ConstructError{"NoName", true, 9001, "Error querying BadBlocking Scheme"},
                      ConstructError{"NullCtor", true, 9002, "Error constructing BadBlocking Scheme"},
                      ConstructError{"NoCtorAnswer", true, 9003, "Error constructing BadBlocking Scheme"}),
    [](const ::testing::TestParamInfo<ConstructError>& i) { return std::string(i.param.name); });

TEST(Registry, ConstructReadsTheNamedSettingAndLogsTheScheme) {
  harness::SchemeHarness h;
  // The default setting is left out on purpose: had Construct read that one, it would have raised
  // for a missing parameter.
  h.Host().SettingSet("Other scheme setting", 278);
  BadBlockMgr::BB_SCHEME_PARAMS p{};
  p.dev_blocks = 4096;
  p.img_blocks = 4096;
  p.pages_per_blk = 64;
  p.blk_bad_max = 80;
  p.mainarea_sz = 1024;
  p.spare_sz = 32;
  p.flashapi_p = &h.Host();
  p.data_width = 16;
  char setting[] = "Other scheme setting";
  BadBlockMgr* s = BadBlockMgr::Construct(&p, setting);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(h.LogHas("Bad blocking scheme = Skip With 3 ByteECC"));
  // The finished scheme occupies one arena block, which DeleteObj gives back.
  EXPECT_EQ(pPSCurPtrNum, 1);
  s->DeleteObj();
  EXPECT_EQ(pPSCurPtrNum, 0);
}

}  // namespace
