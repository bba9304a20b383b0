// The signals that end a run, held from a commit to the end of its run: held while any hold is
// in force, whatever order holds end in, and let through again after the last.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/process.h"

namespace {

bool Blocked(int sig) {
  sigset_t now;
  sigemptyset(&now);
  (void)sigprocmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST(SignalHold, HeldUntilTheLastHoldEnds) {
  for (bool first_ends_first : {true, false}) {
    SCOPED_TRACE(first_ends_first ? "in the order begun" : "in the other order");
    ASSERT_FALSE(Blocked(SIGINT));
    platform::signal_hold first;
    platform::signal_hold second;
    first.hold();
    second.hold();
    (first_ends_first ? first : second).release();
    EXPECT_TRUE(Blocked(SIGINT));
    EXPECT_TRUE(Blocked(SIGTERM));
    (first_ends_first ? second : first).release();
    EXPECT_FALSE(Blocked(SIGINT));
    EXPECT_FALSE(Blocked(SIGTERM));
  }
}

}  // namespace
