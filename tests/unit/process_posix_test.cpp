// The signals that end a run, held from a commit to the end of its run: held while any hold is
// in force, whatever order holds end in, and let through again after the last; and once a
// commit has begun, one that comes even after the last hold ends changes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// In a child of its own, as the program: `held` a hold begun and ended, then SIGTERM.
int EndingAfter(bool held) {
  pid_t pid = fork();
  if (pid == 0) {
    platform::prepare_process();
    if (held) {
      platform::signal_hold hold;
      hold.hold();
      hold.release();
    }
    (void)raise(SIGTERM);
    _exit(0);
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return status;
}

TEST(SignalHold, AfterTheCommitASignalChangesNoStatus) {
  int before = EndingAfter(false);
  EXPECT_TRUE(WIFSIGNALED(before) && WTERMSIG(before) == SIGTERM) << before;
  int after = EndingAfter(true);
  EXPECT_TRUE(WIFEXITED(after) && WEXITSTATUS(after) == 0) << after;
}

}  // namespace
