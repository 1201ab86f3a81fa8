// twinwatch's command line.
#include <gtest/gtest.h>

#include "watcher/watch_options.h"

namespace twin {

namespace {

TEST(WatchOptions, SecondsTakeUpToThreeDecimals) {
  // A dot needs digits on both sides, and a missing decimal place counts as zero: "1.5" is 1500
  // ms. "1.0001" is refused rather than rounded. The long last number is refused although its
  // milliseconds, about 1e17, would still fit in an int64_t.
  struct Case {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {{"2", 2000},     {"0", 0},           {"0.25", 250},       {"1.5", 1500},
               {"10.125", 10125}, {"1.0001", std::nullopt}, {"", std::nullopt}, {".5", std::nullopt},
               {"1.", std::nullopt}, {"-1", std::nullopt}, {"1e3", std::nullopt}, {"2 ", std::nullopt},
               {"99999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(c.ms, parseSeconds(c.text)) << c.text;
}

TEST(WatchOptions, LineGivesTheOptionsAndTheFolder) {
  // An empty line is valid and gives the defaults, with the current folder as the board.
  WatchOptions d = parseWatchOptions({});
  EXPECT_EQ(".", d.boardDir);
  EXPECT_EQ(2000, d.settleMs);
  EXPECT_EQ(5000, d.pollMs);
  EXPECT_EQ("", d.statePath);
  // 0 can stand for "not given" because --from accepts numbers from 1.
  EXPECT_EQ(0, d.from);
  EXPECT_EQ(300000, d.checkTimeoutMs);
  EXPECT_FALSE(d.allowRoot);
  WatchOptions t = parseWatchOptions({"--check-timeout", "2.5", "--allow-root"});
  EXPECT_EQ(2500, t.checkTimeoutMs);
  EXPECT_TRUE(t.allowRoot);
  // The folder stands between the options here, so its position must not matter.
  WatchOptions o = parseWatchOptions({"--settle", "0.5", "/srv/bbs", "--poll", "1", "--state", "s", "--from", "12"});
  EXPECT_EQ("/srv/bbs", o.boardDir);
  EXPECT_EQ(500, o.settleMs);
  EXPECT_EQ(1000, o.pollMs);
  EXPECT_EQ("s", o.statePath);
  EXPECT_EQ(12, o.from);
  EXPECT_TRUE(parseWatchOptions({"--prepare", "b"}).prepare);
  // --install-task takes the options of a normal run as well, since they are meant for the run
  // that the task starts.
  WatchOptions task = parseWatchOptions({"--install-task", "--settle", "1", "b"});
  EXPECT_TRUE(task.installTask);
  EXPECT_EQ("b", task.boardDir);
  EXPECT_EQ(1000, task.settleMs);
  EXPECT_TRUE(parseWatchOptions({"--remove-task", "b"}).removeTask);
  // "/?" starts with a slash as an absolute folder does, but must be read as a call for help.
  for (const char* help : {"--help", "-h", "-?", "/?"}) EXPECT_TRUE(parseWatchOptions({help}).help) << help;
  EXPECT_TRUE(parseWatchOptions({"--version"}).version);
}

TEST(WatchOptions, WrongLinesAreRefusedWithTheReason) {
  // The numbers sit just outside their ranges: 3601 is one above the limit, 0.05 is valid seconds
  // but below 0.1, and 2147483648 is one more than a signed 32-bit number holds. A following word
  // such as --prepare is not taken as a value, while -3 is taken and then refused as a number.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--settle"}, "--settle needs a value"},
      {{"--settle", "x"}, "--settle takes seconds from 0 to 3600, not \"x\""},
      {{"--settle", "3601"}, "--settle takes seconds from 0 to 3600, not \"3601\""},
      {{"--poll", "0"}, "--poll takes seconds from 0.1 to 3600, not \"0\""},
      {{"--poll", "0.05"}, "--poll takes seconds from 0.1 to 3600, not \"0.05\""},
      {{"--from", "0"}, "--from takes a user number from 1, not \"0\""},
      {{"--from", "-3"}, "--from takes a user number from 1, not \"-3\""},
      {{"--from", "2147483648"}, "--from takes a user number from 1, not \"2147483648\""},
      {{"--state", ""}, "--state needs a file name"},
      {{"--state", "--prepare", "b"}, "--state needs a value"},
      {{"--from", "--poll", "1"}, "--from needs a value"},
      {{"--check-timeout", "0"}, "--check-timeout takes seconds from 0.1 to 3600, not \"0\""},
      {{"--check-timeout"}, "--check-timeout needs a value"},
      {{"--quiet"}, "unknown option --quiet"},
      {{"a", "b"}, "one board folder only"},
      {{"--install-task", "--remove-task", "b"}, "one of --prepare, --install-task and --remove-task only"},
      {{"--prepare", "--install-task"}, "one of --prepare, --install-task and --remove-task only"},
      {{"--install-task", "--from", "3", "b"}, "--from is for one run, not for a task"},
  };
  for (const Case& c : cases) {
    try {
      parseWatchOptions(c.args);
      // Reached when no exception came, so a line that is wrongly accepted fails under the message
      // it should have given.
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(c.message, e.message);
    }
  }
}

}  // namespace

}  // namespace twin
