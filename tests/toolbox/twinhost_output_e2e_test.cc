// twinhost's standard output carries its bytes as written on every
// platform: mail --raw gives a text's stored bytes, CR LF and lone LF alike.
#include <gtest/gtest.h>

#include "host/mail_base.h"
#include "support/board.h"

namespace twin::test {

namespace {

TEST(TwinhostOutput, RawMailGivesTheStoredBytes) {
  Board b = makeBoard();
  const std::string text = "line one\r\nline two\nend\r\n";
  MailHeader h;
  h.TextOffset = 1;
  h.TextLength = int32_t(text.size());
  writeFileBytes(b.mailDir + "/EMAIL.DAT", mailHeaderBytes(h));
  writeFileBytes(b.mailDir + "/EMAIL.BIN", text);
  // Standard output goes to a file, so --raw may write the stored bytes.
  RunResult r = runProgram(TWINHOST_EXE, {"mail", "--raw"}, b.root);
  ASSERT_EQ(0, r.exitCode) << r.errors;
  EXPECT_NE(std::string::npos, r.screen.find(text)) << r.screen;
  EXPECT_EQ(std::string::npos, r.screen.find('\r' + text)) << r.screen;
  EXPECT_EQ(std::string::npos, r.screen.find("\r\r\n")) << r.screen;
  removeBoard(b);
}

}  // namespace

}  // namespace twin::test
