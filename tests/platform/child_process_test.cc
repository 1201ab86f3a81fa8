// A check run as a child: its arguments as given, its time limit, the
// orderly stop it holds over a post, and the kill that ends it with the
// children it started.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "platform/child_process.h"
#include "support/board.h"

namespace twin::test {

namespace {

using Clock = std::chrono::steady_clock;

SignalMask noMask() {
  SignalMask m{};
#ifndef _WIN32
  sigemptyset(&m);
#endif
  return m;
}

// True when a stop can reach a child: always on POSIX; on Windows only
// with a console to send the Ctrl-Break on (Wine gives a program run with
// its standard handles on pipes none).
bool stopsReachChildren() {
#ifdef _WIN32
  DWORD ids[1];
  return GetConsoleProcessList(ids, 1) != 0;
#else
  return true;
#endif
}

Child startStandIn(const std::vector<std::string>& args) {
  return startChild(TWIN_CHILD_STAND_IN_EXE, args, ".", noMask());
}

// Waits up to 20 s for the file to hold text.
bool waitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (readFileBytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits for the end of a child that was asked to end; it must come soon.
void expectEndsSoon(Child& c) {
  EXPECT_EQ(ChildWake::Ended, waitChild(c, 5000, nullptr));
  if (!c.ended) {
    signalChild(c, ChildSignal::Kill);
    waitChild(c, 5000, nullptr);
  }
}

struct ChildRun : ::testing::Test {
  std::string work = makeBoard("", "/tmp").root;
  std::string marker = work + "/marker";
  ~ChildRun() override { std::filesystem::remove_all(work); }
};

}  // namespace

// Arguments with spaces, quotes, backslashes (also before a quote and at
// the end) and empty ones reach the child one for one.
TEST_F(ChildRun, ArgumentsReachTheChildAsGiven) {
  const std::vector<std::string> args = {"5", "two words", "", "say \"hi\"", "C:\\VBBS\\DATA\\", "a\\\\\"b",
                                         "tab\there", "-x", "%PATH%"};
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), args.begin(), args.end());
  Child c = startStandIn(all);
  ASSERT_TRUE(c.outcome.started) << c.outcome.startError;
  ASSERT_EQ(ChildWake::Ended, waitChild(c, 10000, nullptr));
  std::string want;
  for (const std::string& a : args) want += a + "\n";
#ifdef _WIN32
  // The C runtime writes its standard error in text mode.
  std::string got;
  for (char ch : c.outcome.errors)
    if (ch != '\r') got += ch;
  EXPECT_EQ(want, got);
#else
  EXPECT_EQ(want, c.outcome.errors);
#endif
  EXPECT_EQ(7, c.outcome.exitCode);
  EXPECT_EQ(0, c.outcome.signal);
}

TEST_F(ChildRun, AProgramThatIsNotThereDoesNotStart) {
  Child c = startChild(work + "/no-such-program.exe", {"1"}, ".", noMask());
  EXPECT_FALSE(c.outcome.started);
  EXPECT_NE(0, c.outcome.startError);
}

// The wait gives up at its time limit with the child still running; a
// kill then ends it at once.
TEST_F(ChildRun, WaitEndsAtItsTimeLimitAndAKillEndsTheChild) {
  Child c = startStandIn({"sleep", "20000"});
  ASSERT_TRUE(c.outcome.started);
  auto t0 = Clock::now();
  EXPECT_EQ(ChildWake::Timeout, waitChild(c, 400, nullptr));
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(390));
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000));
  EXPECT_FALSE(c.ended);
  EXPECT_FALSE(childHoldsStopSignals(c));
  t0 = Clock::now();
  signalChild(c, ChildSignal::Kill);
  expectEndsSoon(c);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000));
  EXPECT_EQ(9, c.outcome.signal);
}

// Asked to stop outside a held section, the child ends by the stop.
TEST_F(ChildRun, StopEndsAChildThatHoldsNothing) {
  if (!stopsReachChildren()) GTEST_SKIP() << "no console to send the stop on";
  Child c = startStandIn({"sleep", "20000"});
  ASSERT_TRUE(c.outcome.started);
  EXPECT_EQ(ChildWake::Timeout, waitChild(c, 300, nullptr));
  signalChild(c, ChildSignal::Stop);
  signalChild(c, ChildSignal::Continue);
  expectEndsSoon(c);
#ifdef _WIN32
  EXPECT_EQ(SIGBREAK, c.outcome.signal);
#else
  EXPECT_EQ(SIGTERM, c.outcome.signal);
#endif
}

// A child that holds its stop signals (as over a mail post) is seen to
// hold them, finishes the section when asked to stop, and then stops
// (where the stop can reach it).
TEST_F(ChildRun, StopIsHeldUntilTheSectionIsWhole) {
  Child c = startStandIn({"hold", "1500", marker});
  ASSERT_TRUE(c.outcome.started);
  ASSERT_TRUE(waitForText(marker, "began\n"));
  EXPECT_TRUE(childHoldsStopSignals(c));
  signalChild(c, ChildSignal::Stop);
  signalChild(c, ChildSignal::Continue);
  EXPECT_EQ(ChildWake::Timeout, waitChild(c, 300, nullptr));
  EXPECT_TRUE(childHoldsStopSignals(c));
  expectEndsSoon(c);
  EXPECT_EQ("began\nwhole\n", readFileBytes(marker));
#ifdef _WIN32
  EXPECT_EQ(stopsReachChildren() ? 128 + SIGBREAK : 0, c.outcome.exitCode);
#else
  EXPECT_EQ(128 + SIGTERM, c.outcome.exitCode);
#endif
}

// A kill ends what the child started as well: nothing of the check runs on.
TEST_F(ChildRun, KillEndsTheChildsOwnChildren) {
  Child c = startStandIn({"spawn", "1500", marker});
  ASSERT_TRUE(c.outcome.started);
  ASSERT_TRUE(waitForText(marker, "started\n"));
  signalChild(c, ChildSignal::Kill);
  expectEndsSoon(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ("started\n", readFileBytes(marker));
}

}  // namespace twin::test
