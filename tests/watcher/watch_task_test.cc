// The logon task of a board: its name, its arguments and its XML, which
// is also the template shipped for importing by hand.
#include <gtest/gtest.h>

#include "support/board.h"
#include "watcher/watch_task.h"

namespace twin {

namespace {

// The template in the Windows download is the XML written for its example.
TEST(WatchTask, ShippedTemplateIsTheXmlOfItsExample) {
  TaskSpec t{"C:\\twinward\\twinwatch.exe", {"C:\\VBBS"}, "C:\\VBBS", ""};
  EXPECT_EQ(test::readFileBytes(std::string(TWIN_SOURCE_DIR) + "/packaging/twinwatch-task.xml"), taskXml(t, "UTF-8"));
}

// Paths and a user with XML's own characters stay text; arguments with
// spaces and a trailing backslash are quoted as the C runtime reads them.
TEST(WatchTask, XmlKeepsEveryPathAndUserAsText) {
  TaskSpec t{"C:\\Prog <1>\\twinwatch.exe", {"--state", "C:\\a & b\\s", "D:\\"}, "D:\\", "PC\\Ann & \"Bo\""};
  std::string xml = taskXml(t, "UTF-16");
  EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"));
  for (const char* line : {"      <Command>C:\\Prog &lt;1&gt;\\twinwatch.exe</Command>\r\n",
                           "      <Arguments>--state &quot;C:\\a &amp; b\\s&quot; D:\\</Arguments>\r\n",
                           "      <WorkingDirectory>D:\\</WorkingDirectory>\r\n",
                           "    <LogonTrigger>\r\n      <Enabled>true</Enabled>\r\n"
                           "      <UserId>PC\\Ann &amp; &quot;Bo&quot;</UserId>\r\n"})
    EXPECT_NE(std::string::npos, xml.find(line)) << line << "\n" << xml;
  EXPECT_EQ(2, [&] {
    int n = 0;
    for (size_t at = 0; (at = xml.find("<UserId>", at)) != std::string::npos; ++at) ++n;
    return n;
  }());
}

// One folder has one name however it is written; other folders others;
// the name holds nothing a task name may not.
TEST(WatchTask, NameFollowsTheFolder) {
  EXPECT_EQ(taskName("C:\\VBBS"), taskName("c:/vbbs/"));
  EXPECT_EQ(0u, taskName("C:\\VBBS").find("twinwatch-VBBS-"));
  EXPECT_NE(taskName("C:\\VBBS"), taskName("D:\\VBBS"));
  EXPECT_NE(taskName("C:\\A B"), taskName("C:\\A_B"));
  for (const char* dir : {"C:\\", "C:\\a b\\c:d*?", "\\\\server\\share\\bbs"}) {
    std::string name = taskName(dir);
    EXPECT_EQ(std::string::npos, name.find_first_of("\\/:*?\"<>| ")) << dir << " -> " << name;
    EXPECT_EQ(0u, name.find("twinwatch-")) << name;
  }
}

// The task's run takes the options that differ from the defaults.
TEST(WatchTask, ArgumentsCarryTheOptionsGiven) {
  struct Case {
    std::vector<std::string> line;
    std::string state;
    std::vector<std::string> args;
  } cases[] = {
      {{"--install-task", "b"}, "", {"C:\\B"}},
      {{"--install-task", "--settle", "0.25", "--poll", "10", "--check-timeout", "60", "--allow-root", "b"},
       "C:\\s.state",
       {"--settle", "0.25", "--poll", "10", "--check-timeout", "60", "--state", "C:\\s.state", "--allow-root", "C:\\B"}},
      {{"--install-task", "--settle", "2", "--check-timeout", "1.5", "b"}, "", {"--check-timeout", "1.5", "C:\\B"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.args, taskArguments(parseWatchOptions(c.line), "C:\\B", c.state));
}

}  // namespace

}  // namespace twin
