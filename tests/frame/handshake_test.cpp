// The load module's start-up, handshake and destroy loop, driven as the host
// drives it: through the loader and kernel signals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "platform/DebugPort.h"
#include "platform/Kernel.h"
#include "sim/host/ModuleLoader.h"
#include "sim/host/SimHost.h"
#include "tests/frame/FrameFixture.h"

namespace {

using sim::ModuleLoader;

// The tests compare the whole debug text with these pieces joined together, so a missing, repeated
// or reordered message fails them.
constexpr const char* kCreated = "VelAlgorithm Constructed\n";
constexpr const char* kReceived = "LmAlgInit():  Received ptr to ProgAPI\n";
constexpr const char* kSent = "LmAlgInit():  Sent ptr to VelAlgorithm.\n";
constexpr const char* kUnableToCreate = "LmAlgInit():  Unable to create algorithm.\n";
constexpr const char* kUnknown = "LmAlgInit(): Received unknown signal\n";
constexpr const char* kDestroyed = "VelAlg Destruct: manual delete from LM_Phapi buffer\nArenaAlg: dtor\n";

class Handshake : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option register value 0x40 is what yields the 4 saved wait states checked in the first
    // test.
    bus.BoardType1(0x00000040);
    plat::RegBusInstall(&bus);
  }
  void TearDown() override { plat::RegBusInstall(nullptr); }

  // Next answer of any number, or 0 when none is waiting; its size in *size.
  static kern::SIGSELECT NextAnswerNo(kern::OSTIME ms = ModuleLoader::kAnswerTimeoutMs,
                                      size_t* size = nullptr) {
    // Takes whatever signal comes next, so a test can see the true order of answers and notice one
    // it did not expect. A timeout of 0 only looks at what is already queued.
    kern::Signal* s = kern::receive_w_tmo(ms, kern::kSelectAny);
    if (!s) return 0;
    kern::SIGSELECT no = s->sigNo;
    // The number and size are read before free_buf, which gives the buffer back.
    if (size) *size = kern::sigsize(&s);
    kern::free_buf(&s);
    return no;
  }

  ft::FakeBoardBus bus;
  sim::SimHost host;
};

TEST_F(Handshake, HandsOutObjectRegistersHostAndDestroysOnSignal4) {
  FlashAlg* alg = ModuleLoader::Handshake(&host);
  ASSERT_NE(alg, nullptr);
  // The algorithm process has finished its part before the host goes on.
  EXPECT_EQ(plat::DebugPortText(), std::string(kCreated) + kReceived + kSent);
  EXPECT_STREQ(kern::process_name(ModuleLoader::AlgProcess()), "lm_alg_main");
  EXPECT_EQ(alg->FlashApiGet(), &host);
  EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
  EXPECT_TRUE(LM_Phapi::m_initialized);
  EXPECT_EQ(theLM_Phapi.BoardTypeGet(), 1);
  // Read from the FPGA's option register when the host was registered.
  EXPECT_EQ(theLM_Phapi.SavedWaitStatesGet(), 4);
  EXPECT_EQ(pPSCurPtrNum, 1);
  // The handle is the flash-algorithm part of the object built in the arena.
  EXPECT_EQ(static_cast<void*>(FlashAlg64::FromHandle(alg)), static_cast<void*>(PsHeapBuff));

  ModuleLoader::Send(kSigDestroy, nullptr, 4);
  kern::Signal* ans = ModuleLoader::WaitAnswer(kSigDestroy);
  ASSERT_NE(ans, nullptr);
  EXPECT_EQ(kern::sigsize(&ans), 4u);
  kern::free_buf(&ans);
  // The answer is sent after the destruction, so the counters can be read as soon as it has
  // arrived.
  EXPECT_EQ(ft::ArenaAlg::s_dtors, 1);
  EXPECT_EQ(pPSCurPtrNum, 0);
  EXPECT_EQ(plat::DebugPortText(), std::string(kCreated) + kReceived + kSent + kDestroyed);
}

// The configuration text and the signature section are read by the loader
// and the host only; their layout is what those expect.
TEST(LoadModule, ConfigurationTextAndSignatureSection) {
  // The module's identity and its main name must be the same string, so both are built from id.
  const std::string config(lm_config_text);
  const std::string id = "NANDALG1";
  EXPECT_EQ(config, "OSE_LM_IDENTITY=" + id +
                        "\n"
                        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                        "OSE_LM_POOL_SIZE=0x8000\n"
                        "OSE_LM_SUPERVISOR_MODE=YES\n"
                        "OSE_LM_MAIN_NAME=" +
                        id +
                        "\n"
                        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                        "OSE_LM_MAIN_PRIORITY=20\n");

  // The explicit length keeps the zero padding in the comparison: 30 characters and 10 zeros make
  // up the 40 bytes of the title.
  const std::string title(lm_signature, kSignatureTitleLen);
  EXPECT_EQ(title, std::string("Korvanta Corporation Algorithm") + std::string(10, '\0'));
  // Without a length the string ends at the first zero byte, so it holds just the text lines.
  const std::string lines(lm_signature + kSignatureTitleLen);
  size_t at = 0;
  for (const char* key : {"OS=", "Compiler=", "Builddate=", "Encryption=", "Signature="}) {
    EXPECT_EQ(lines.compare(at, std::strlen(key), key), 0) << key << " at " << at << " in " << lines;
    // Moves to the start of the next line. If a newline were missing, find would give npos and the
    // + 1 would wrap to 0, so the next key or the final size check would fail.
    at = lines.find('\n', at) + 1;
  }
  EXPECT_EQ(at, lines.size());
  for (size_t i = kSignatureTitleLen + lines.size(); i < kSignatureSectionLen; ++i)
    ASSERT_EQ(lm_signature[i], '\0') << i;
}

TEST_F(Handshake, DestroyQueuedBeforeHandshakeIsServedRightAfterIt) {
  // Queued first but answered second: the module completes the handshake before it serves a
  // destroy, and the early signal waits in the queue instead of being lost.
  ModuleLoader::Send(kSigDestroy, nullptr, 4);
  ModuleLoader::Send(kSigProgApi, static_cast<ProgAPI*>(&host));
  size_t size = 0;
  EXPECT_EQ(NextAnswerNo(ModuleLoader::kAnswerTimeoutMs, &size), kSigProgApi);
  // The two answers differ in size: 8 bytes for the handshake, and 4 for the destroy, the size it
  // was sent with.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(NextAnswerNo(ModuleLoader::kAnswerTimeoutMs, &size), kSigDestroy);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(ft::ArenaAlg::s_dtors, 1);
  EXPECT_EQ(plat::DebugPortText(), std::string(kCreated) + kReceived + kSent + kDestroyed);
}

TEST_F(Handshake, TwoDestroysGiveTwoAnswersAndOneDestruction) {
  ASSERT_NE(ModuleLoader::Handshake(&host), nullptr);
  ModuleLoader::Send(kSigDestroy, nullptr, 4);
  // The second request finds no object left. It is still answered, so a host that waits for it
  // does not hang, but the destructor count stays at 1.
  ModuleLoader::Send(kSigDestroy, nullptr, 4);
  EXPECT_EQ(NextAnswerNo(), kSigDestroy);
  EXPECT_EQ(NextAnswerNo(), kSigDestroy);
  EXPECT_EQ(ft::ArenaAlg::s_dtors, 1);
  EXPECT_EQ(pPSCurPtrNum, 0);
}

TEST_F(Handshake, Signal3AfterHandshakeIsUnknownAndUnanswered) {
  ASSERT_NE(ModuleLoader::Handshake(&host), nullptr);
  // The same signal that opens the handshake is no longer accepted once the handshake is done, and
  // is treated like the undefined number 7.
  ModuleLoader::Send(kSigProgApi, static_cast<ProgAPI*>(&host));
  ModuleLoader::Send(7, nullptr);
  // Serves as a barrier: signals are taken in order, so its answer means that the two before it
  // have been handled, and the check below needs no waiting time.
  ASSERT_TRUE(ModuleLoader::Destroy());
  // Everything before the destroy was served by now; nothing else answered.
  EXPECT_EQ(NextAnswerNo(0), 0u);
  EXPECT_EQ(plat::DebugPortText(),
            std::string(kCreated) + kReceived + kSent + kUnknown + kUnknown + kDestroyed);
}

TEST_F(Handshake, AnswerGoesToTheSenderOfTheRequest) {
  // Loads the module from this process, so that the loading process and the one that sends the
  // request differ.
  ModuleLoader::Load();
  kern::PROCESS other = kern::kNoProcess;
  FlashAlg* seen = nullptr;
  // Another host process performs the handshake; this one must get nothing.
  std::thread t([&] {
    other = kern::current_process();
    seen = ModuleLoader::Handshake(&host);
  });
  // Joining first makes the values the thread wrote to other and seen visible here.
  t.join();
  EXPECT_NE(seen, nullptr);
  EXPECT_NE(other, kern::current_process());
  ASSERT_TRUE(ModuleLoader::Destroy());
  EXPECT_EQ(NextAnswerNo(0), 0u);
}

TEST_F(Handshake, CreationFailureSkipsHandshakeAndStillServesDestroy) {
  // Set before any signal is sent, because the object is created ahead of the handshake, as
  // kCreated coming before kReceived shows.
  ft::g_algoCreateFails = true;
  ModuleLoader::Send(kSigProgApi, static_cast<ProgAPI*>(&host));
  ASSERT_TRUE(ModuleLoader::Destroy());
  EXPECT_EQ(NextAnswerNo(0), 0u);  // the signal 3 got no answer
  EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
  // With no object the handshake is skipped, so signal 3 reaches the destroy loop and counts as
  // unknown. No destructor text follows, as there is nothing to destroy.
  EXPECT_EQ(plat::DebugPortText(), std::string(kUnableToCreate) + kUnknown);
}

TEST_F(Handshake, BoardNotRecognisedEndsTheProcessWithoutAnswer) {
  // Cleared registers read 0, so the search for the board type fails on both chip selects.
  bus.regs.clear();  // neither chip select carries the FPGA
  ModuleLoader::Send(kSigProgApi, static_cast<ProgAPI*>(&host));
  // Nothing in the process catches the raise: the process ends with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The process ends on its own time, so the test polls for it, with a limit that turns a hang
  // into a failure. Waiting also ensures that the raise is recorded before the list is read.
  while (!kern::process_ended(ModuleLoader::AlgProcess()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(kern::process_ended(ModuleLoader::AlgProcess()));
  EXPECT_EQ(NextAnswerNo(0), 0u);
  ASSERT_EQ(host.Raises().size(), 1u);
  EXPECT_EQ(host.Raises()[0].code, ALG_ERR_BOARD_TYPE);
  EXPECT_EQ(host.Raises()[0].message, "unable to determine Controller Board type");
}

}  // namespace
