// twinhost under a memory limit: listing and importing go in blocks, so a
// large user file or CSV file needs no more memory than a small one, and
// an allocation that still fails ends the command with a message, never
// with an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "host/mail_base.h"
#include "support/board.h"
#include "support/memory_limit.h"

namespace twin::test {

namespace {

constexpr rlim_t kLimit = 48u << 20;

}  // namespace

TEST(TwinhostMemory, LargeFilesAreListedAndImportedWithinALimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  Board b = makeBoard();
  // 200,000 accounts (200 MB, sparse) and a CSV file of 60,000 accounts.
  ASSERT_EQ(0, truncate((b.dataDir + "/USERFILE.DAT").c_str(), off_t(200000) * 1048));
  std::string csv;
  for (int i = 0; i < 60000; ++i) csv += "Caller" + std::to_string(i) + ",A Name,555-0100,555-0101,secret,10\n";
  writeFileBytes(b.root + "/big.csv", csv);

  RunResult list = runWithMemoryLimit(TWINHOST_EXE, {"users", b.root}, b.root, kLimit);
  EXPECT_EQ(0, list.exitCode) << list.errors;
  RunResult imp = runWithMemoryLimit(TWINHOST_EXE, {"import", b.root, b.root + "/big.csv"}, b.root, kLimit);
  EXPECT_EQ(0, imp.exitCode) << imp.errors;
  EXPECT_EQ(uint64_t(260000) * 1048, readFileBytes(b.dataDir + "/USERFILE.DAT").size());
  removeBoard(b);
}

// RESTRICT.CBV is read whole to be listed; one of 100 MB cannot be held
// under the limit, and the listing says so instead of aborting.
TEST(TwinhostMemory, AnAllocationThatFailsIsAMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  Board b = makeBoard();
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "");
  ASSERT_EQ(0, truncate((b.dataDir + "/RESTRICT.CBV").c_str(), off_t(100000000)));
  RunResult r = runWithMemoryLimit(TWINHOST_EXE, {"restrict", b.root}, b.root, kLimit);
  EXPECT_EQ(1, r.exitCode) << r.errors;
  EXPECT_EQ("twinhost: out of memory\n", r.errors);
  removeBoard(b);
}

// 200 MB of local texts and a 100 MB spool text are listed in blocks, in
// every output form.
TEST(TwinhostMemory, ALargeMailBaseIsListedWithinALimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  Board b = makeBoard();
  MailHeader h;
  h.TextOffset = 1;
  h.TextLength = 100000000;
  MailHeader h2 = h;
  h2.TextOffset = 1 + h.TextLength;
  writeFileBytes(b.mailDir + "/EMAIL.DAT", mailHeaderBytes(h) + mailHeaderBytes(h2));
  ASSERT_EQ(0, truncate((b.mailDir + "/EMAIL.BIN").c_str(), off_t(2) * h.TextLength));
  MailHeader net = h;
  net.TextOffset = int32_t(kMailHeaderSize);
  writeFileBytes(b.dataDir + "/SPOOL.NET", mailHeaderBytes(net));
  ASSERT_EQ(0, truncate((b.dataDir + "/SPOOL.NET").c_str(), off_t(kMailHeaderSize) + net.TextLength));
  for (const char* form : {"", "--raw"}) {
    std::vector<std::string> args{"mail", b.root};
    if (*form) args.push_back(form);
    RunResult r = runWithMemoryLimit(TWINHOST_EXE, args, b.root, kLimit);
    EXPECT_EQ(0, r.exitCode) << form << " " << r.errors;
    EXPECT_EQ("", r.errors) << form;
  }
  removeBoard(b);
}

}  // namespace twin::test
