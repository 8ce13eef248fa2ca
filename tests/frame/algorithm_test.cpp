// The algorithm interface classes: defaults that raise 33, the support
// query, host registration by interface kind, power, and destruction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frame/FlashAlg.h"
#include "frame/LM_Phapi.h"
#include "platform/DebugPort.h"
#include "sim/host/SimHost.h"
#include "tests/frame/FrameFixture.h"

namespace {

using sim::HostRaise;

class Algorithm : public ::testing::Test {
 protected:
  // Registering a host works out the board type from the chip selects, so the fake registers are
  // filled before the bus is installed.
  void SetUp() override {
    bus.BoardType1(0x40);
    plat::RegBusInstall(&bus);
  }
  // The bus is a member of the fixture and dies with it, so the global pointer to it is taken back
  // here.
  void TearDown() override { plat::RegBusInstall(nullptr); }

  ft::FakeBoardBus bus;
  sim::SimHost host;
};

struct DefaultCase {
  const char* name;
  // One int signature lets void, bool and int methods share a table. The returned value is
  // ignored, because reaching a return at all means that the default did not raise.
  std::function<int(FlashAlg64&)> call;
};

// Kept at namespace scope so that the lambdas below can name it without a capture.
ImagePageInfo g_slice{};

// Every default of FlashAlg64, through its own object.
const DefaultCase kFlashAlg64Defaults[] = {
    {"PowerUp",
     [](FlashAlg64& a) {
       a.PowerUp();
       return -1;
     }},
    {"PowerDown",
     [](FlashAlg64& a) {
       a.PowerDown();
       return -1;
     }},
    {"IDCheck", [](FlashAlg64& a) { return a.IDCheck() ? 1 : 0; }},
    {"BlankCheck", [](FlashAlg64& a) { return a.BlankCheck(); }},
    {"Erase", [](FlashAlg64& a) { return a.Erase(); }},
    {"Program", [](FlashAlg64& a) { return a.Program(); }},
    {"Protect", [](FlashAlg64& a) { return a.Protect(); }},
    {"Verify", [](FlashAlg64& a) { return a.Verify(); }},
    {"Read", [](FlashAlg64& a) { return a.Read(); }},
    {"ProgramSlice", [](FlashAlg64& a) { return a.Program(g_slice); }},
    {"VerifySlice", [](FlashAlg64& a) { return a.Verify(g_slice); }},
    {"ReadSlice", [](FlashAlg64& a) { return a.Read(g_slice); }},
    {"VerifySecProt", [](FlashAlg64& a) { return a.VerifySecProt(); }},
    {"ReadSecProt", [](FlashAlg64& a) { return a.ReadSecProt(); }},
    {"Function1", [](FlashAlg64& a) { return a.Function1(nullptr, 0); }},
    {"Function3", [](FlashAlg64& a) { return a.Function3(nullptr, 0); }},
    {"Op2", [](FlashAlg64& a) { return a.Op2(nullptr, 0); }},
    {"EraseBlock", [](FlashAlg64& a) { return a.EraseBlock(1); }},
    {"ProgramBlock", [](FlashAlg64& a) { return a.ProgramBlock(1); }},
    {"ProtectBlock", [](FlashAlg64& a) { return a.ProtectBlock(1); }},
};

TEST_F(Algorithm, FlashAlg64DefaultsRaise33WithTheirFileName) {
  ft::ArenaAlg* alg = ft::ArenaAlg::CreateObj();
  FlashAlg* handle = alg;
  // The host has to be set first: it turns an error into a HostRaise exception, whereas without
  // one the default prints and returns.
  handle->ProgApiPtrSet(&host);
  for (const DefaultCase& c : kFlashAlg64Defaults) {
    SCOPED_TRACE(c.name);
    try {
      // Goes through the FlashAlg handle and back, as a holder of the bare handle would, so the
      // conversion is exercised with each call.
      c.call(*FlashAlg64::FromHandle(handle));
      // Reached only when the call came back normally. The catch is inside the loop, so one
      // failing case does not hide the ones after it.
      ADD_FAILURE() << "no raise";
    } catch (const HostRaise& r) {
      EXPECT_EQ(r.code, ALG_ERR_NOT_SUPPORTED);
      EXPECT_EQ(r.file, "FlashAlg64");
      EXPECT_FALSE(r.hasMessage);
      EXPECT_GT(r.line, 0);
    }
  }
  VelAlgorithm::AlgorithmDestruct(handle);
}

TEST_F(Algorithm, FlashAlgDefaultsRaise33WithTheirFileName) {
  ft::PlainFlashAlg alg;
  alg.ProgApiPtrSet(&host);
  const std::function<void()> calls[] = {
      [&] { alg.PowerUp(); }, [&] { alg.IDCheck(); },       [&] { alg.Erase(); },
      [&] { alg.Read(); },    [&] { alg.Op3(nullptr, 1); }, [&] { alg.ProtectBlock(2); },
  };
  // EXPECT_THROW swallows the exception, but the host also keeps a list of its raises, and the
  // code and file name are checked from that list afterwards.
  for (const auto& call : calls) EXPECT_THROW(call(), HostRaise);
  ASSERT_EQ(host.Raises().size(), 6u);
  for (const HostRaise& r : host.Raises()) {
    EXPECT_EQ(r.code, ALG_ERR_NOT_SUPPORTED);
    EXPECT_EQ(r.file, "FlashAlg");
  }
}

TEST(AlgorithmNoHost, DefaultsWithoutHostPrintAndGiveTheirDeclaredResult) {
  ft::PlainFlashAlg alg;
  // These results can be seen only without a host, since a raise would leave the method before its
  // return.
  EXPECT_EQ(alg.BlankCheck(), 2);
  EXPECT_FALSE(alg.IDCheck());
  EXPECT_EQ(alg.EraseBlock(3), 0);
  const std::string text = plat::DebugPortText();
  EXPECT_NE(text.find("Error at FlashAlg line "), std::string::npos) << text;
}

TEST_F(Algorithm, SupportQueryAndDeviceRecords) {
  ft::ArenaAlg* alg = ft::ArenaAlg::CreateObj();
  // Starts non-null so that the next check proves the query clears the pointer for an unsupported
  // kind.
  void* out = &host;
  // The qualified name calls AlgImagePaging's own version instead of dispatching to an override.
  EXPECT_FALSE(alg->AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_TW, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(alg->AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, nullptr));
  FlashAlg* handle = alg;
  EXPECT_EQ(handle->GetNumSectors(), 4u);
  EXPECT_EQ(handle->GetDevSectors(), ft::g_sectors);
  EXPECT_EQ(handle->GetDevParms(), &ft::g_parms);
  EXPECT_EQ(handle->GetDevPins(), ft::g_pins);
  EXPECT_EQ(handle->APITypeGet(), PROG_API_TYPE_FLASH);
  EXPECT_EQ(alg->GetDevSectorGroups(), nullptr);
  EXPECT_EQ(alg->GetDevParms64(), nullptr);
  VelAlgorithm::AlgorithmDestruct(handle);
}

TEST_F(Algorithm, HostRegisteredOnlyForTheFlashInterfaceKind) {
  ft::PlainFlashAlg plain(AlgorithmTypes::ALGO_TYPE_FLASH, PROG_API_TYPE_PROG);
  plain.ProgApiPtrSet(&host);
  EXPECT_EQ(plain.ProgApi(), &host);
  EXPECT_EQ(plain.FlashApiGet(), &host);
  // LM_Phapi's pointer is static, so this null check has to come before the flash kind below
  // registers the same host there. The PROG kind keeps the host in the object only.
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
  ft::PlainFlashAlg flash;
  flash.ProgApiPtrSet(&host);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
  EXPECT_TRUE(LM_Phapi::m_initialized);
}

TEST_F(Algorithm, VelAlgorithmInitializeAndPower) {
  // Deriving locally gives the test access to protected members without adding accessors to the
  // class.
  struct Plain : VelAlgorithm {
    Plain() : VelAlgorithm(&ft::g_parms, ft::g_pins) {}
    const BaseAddrPair& Pair(int i) const { return m_baseAddrPair[i]; }
    uint32_t CmpMask() const { return m_cmpMaskAddr; }
  } alg;
  EXPECT_EQ(alg.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_GENERIC);
  EXPECT_EQ(alg.APITypeGet(), PROG_API_TYPE_PROG);
  // The debug text checked below holds one "Initialized" line for two calls, which shows that this
  // one did nothing.
  alg.Initialize();  // no host yet: nothing
  alg.ProgApiPtrSet(&host);
  alg.Initialize();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(alg.Pair(i).devBase, sim::kFixedDevBase);
    EXPECT_EQ(alg.Pair(i).gangSktBase, sim::kFixedGangSktBase);
  }
  EXPECT_EQ(alg.CmpMask(), sim::kFixedCompareMask);
  EXPECT_EQ(plat::DebugPortText(), "VelAlgorithm Constructed\nVelAlgorithm Initialized\n");
  alg.PowerUp();
  // The three levels come from g_parms: 180, 800 and 170 for supplies 1 to 3.
  EXPECT_EQ(host.SupplyLevel(1), 180);
  EXPECT_EQ(host.SupplyLevel(2), 800);
  EXPECT_EQ(host.SupplyLevel(3), 170);
  alg.PowerDown();
  // The OR is zero only if all three supplies are off.
  EXPECT_EQ(host.SupplyLevel(1) | host.SupplyLevel(2) | host.SupplyLevel(3), 0);
}

TEST_F(Algorithm, DestructOfArenaObjectEmptiesTheArena) {
  LM_Phapi::LMRegisterAPI(&host);
  FlashAlg* handle = ft::ArenaAlg::CreateObj();
  EXPECT_EQ(pPSCurPtrNum, 1);
  // Drops the constructor's text so that the final comparison sees the destruction alone: the
  // arena message first, then the destructor's.
  plat::DebugPortClear();
  VelAlgorithm::AlgorithmDestruct(handle);
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(ft::ArenaAlg::s_dtors, 1);
  EXPECT_EQ(plat::DebugPortText(), "VelAlg Destruct: manual delete from LM_Phapi buffer\nArenaAlg: dtor\n");
}

TEST(AlgorithmNoHost, DestructByKind) {
  // Heap objects of the destroyable kinds are deleted (the sanitizer build
  // checks the memory); other kinds and null are left alone.
  struct HeapPaging : FlashAlg64 {
    HeapPaging() : FlashAlg64(&ft::g_parms, ft::g_pins, ft::g_sectors, AlgorithmTypes::ALGO_TYPE_6) {}
    // A local class cannot have static data members, so the count goes to ArenaAlg's.
    ~HeapPaging() override { ++ft::ArenaAlg::s_dtors; }
  };
  VelAlgorithm::AlgorithmDestruct(nullptr);
  // Deleting through the FlashAlg part relies on virtual destructors to reach HeapPaging's own.
  VelAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(new HeapPaging));
  EXPECT_EQ(ft::ArenaAlg::s_dtors, 1);
  VelAlgorithm::AlgorithmDestruct(new ft::PlainFlashAlg(AlgorithmTypes::ALGO_TYPE_3));
  EXPECT_EQ(ft::PlainFlashAlg::s_dtors, 1);
  // A kind 2 object survives AlgorithmDestruct, as the unchanged count shows, so ownership stays
  // with the test and it deletes the object itself.
  ft::PlainFlashAlg* keep = new ft::PlainFlashAlg(AlgorithmTypes::ALGO_TYPE_FLASH);
  VelAlgorithm::AlgorithmDestruct(keep);
  EXPECT_EQ(ft::PlainFlashAlg::s_dtors, 1);
  delete keep;
  // A bare root-class object (kind 1) is not a flash algorithm: left alone.
  struct Root : VelAlgorithm {
    Root() : VelAlgorithm(&ft::g_parms, ft::g_pins) {}
  } root;
  // This object is on the stack, so a delete here would be fatal. The virtual call afterwards
  // shows that it is still alive.
  VelAlgorithm::AlgorithmDestruct(&root);
  EXPECT_EQ(root.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_GENERIC);
}

}  // namespace
