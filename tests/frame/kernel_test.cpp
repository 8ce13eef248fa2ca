// Kernel signals: selection lists, ordering, sender and sizes.
#include "platform/Kernel.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Kernel, SelectionLeavesOtherSignalsQueuedInOrder) {
  const kern::PROCESS self = kern::current_process();
  for (kern::SIGSELECT no : {5u, 3u, 9u, 3u}) {
    kern::Signal* s = kern::alloc(8, no);
    // The payload is the signal number times 100 plus the queue length before the send, so equal
    // numbers stay distinguishable: the first 3 finds one signal queued and carries 301, the
    // second carries 303.
    s->ptr = reinterpret_cast<void*>(uintptr_t{no} * 100 + kern::queued_signals(self));
    kern::send(&s, self);
    EXPECT_EQ(s, nullptr);
  }
  // A selection list starts with the count of the numbers that follow it.
  const kern::SIGSELECT only3[2] = {1, 3};
  kern::Signal* s = kern::receive(only3);
  EXPECT_EQ(s->ptr, reinterpret_cast<void*>(301));
  kern::free_buf(&s);
  const kern::SIGSELECT nineOrFive[3] = {2, 9, 5};
  s = kern::receive(nineOrFive);
  EXPECT_EQ(s->sigNo, 5u);  // the first queued that the list admits
  kern::free_buf(&s);
  // These are the signals both selective receives passed over, still in sending order.
  const kern::SIGSELECT expect[] = {9, 3};
  for (kern::SIGSELECT no : expect) {
    s = kern::receive(kern::kSelectAny);
    EXPECT_EQ(s->sigNo, no);
    EXPECT_EQ(kern::sender(&s), self);
    kern::free_buf(&s);
  }
  EXPECT_EQ(kern::receive_w_tmo(0, kern::kSelectAny), nullptr);
}

void Echo() {
  for (;;) {
    kern::Signal* s = kern::receive(kern::kSelectAny);
    // The sender must be read before the send, which gives the buffer away and nulls s. The same
    // buffer goes back with its number raised by one, so 40 returns as 41.
    const kern::PROCESS from = kern::sender(&s);
    s->sigNo += 1;
    kern::send(&s, from);
  }
}

TEST(Kernel, ProcessStartsOnlyWhenToldAndAnswersTheSender) {
  const kern::PROCESS echo = kern::create_process("echo", Echo, 4000, 13);
  kern::Signal* s = kern::alloc(2, 40);
  EXPECT_GE(kern::sigsize(&s), 2u);
  kern::send(&s, echo);
  EXPECT_EQ(kern::receive_w_tmo(20, kern::kSelectAny), nullptr);  // not started yet
  EXPECT_EQ(kern::queued_signals(echo), 1u);
  kern::start(echo);
  s = kern::receive_w_tmo(5000, kern::kSelectAny);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sigNo, 41u);
  EXPECT_EQ(kern::sender(&s), echo);
  kern::free_buf(&s);
  EXPECT_STREQ(kern::process_name(echo), "echo");
  // Back in its receive with nothing queued: blocked.
  EXPECT_TRUE(kern::wait_blocked(echo, 5000));
  EXPECT_FALSE(kern::wait_blocked(9999, 0));  // no such process
}

}  // namespace
