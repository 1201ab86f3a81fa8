/*
 * Holds the sample settings text to three rules: read back as a configuration it gives the
 * built-in defaults, it mentions the keys listed here, and its lines fit a terminal in printable
 * ASCII. Both tests start from sampleConfigText(); the first sends it through the same line
 * splitter and setting reader as a settings file, the second searches the raw text and then walks
 * sampleConfigLines().
 */
#include "toolbox/sample_config.h"

#include <gtest/gtest.h>

#include "config/board_settings.h"
#include "support/board.h"

namespace twin {

TEST(SampleConfig, ReadsAsTheDefaults) {
  ConfigLines lines = splitConfigLines(sampleConfigText());
  BoardSettings config;
  // The lines are applied over a default-built object, so a sample setting that differs from its
  // default shows up as a mismatch with the untouched defaults below.
  applyConfigLines(ConfigReader::Checker, lines, config);
  BoardSettings defaults;
  EXPECT_EQ(defaults.checkHandles, config.checkHandles);
  EXPECT_EQ(defaults.checkNames, config.checkNames);
  EXPECT_EQ(defaults.checkPhones, config.checkPhones);
  EXPECT_EQ(defaults.checkPasswords, config.checkPasswords);
  EXPECT_EQ(defaults.restrictThreshold, config.restrictThreshold);
  EXPECT_EQ(defaults.twitHandles, config.twitHandles);
  EXPECT_EQ(defaults.twitNames, config.twitNames);
  EXPECT_EQ(defaults.twitPhone, config.twitPhone);
  EXPECT_EQ(defaults.twitPasswords, config.twitPasswords);
  EXPECT_EQ(defaults.twitAll, config.twitAll);
  EXPECT_EQ(defaults.twitExemptLevel, config.twitExemptLevel);
  EXPECT_EQ(defaults.allowedPhones, config.allowedPhones);
  EXPECT_EQ(defaults.sysopMailOnly, config.sysopMailOnly);
  EXPECT_EQ(defaults.useMailingList, config.useMailingList);

  // Twitting with the sample changes nothing in a record.
  TwitParse twit = parseTwitActions(lines);
  EXPECT_EQ(0, twit.badLine);
  EXPECT_TRUE(twit.actions.empty());
}

TEST(SampleConfig, ExplainsEveryKey) {
  std::string text = sampleConfigText();
  for (const char* key : {"HANDLES=", "NAMES=", "PHONE=", "PASSWORDS=", "ALLOWPHONE=", "RESTRICT=",
                          "SYSOPMAILONLY=", "TWITHANDLES=", "TWITNAMES=", "TWITPHONE=", "TWITPASSWORDS=",
                          "TWITALL=", "TWITEXEMPTSL=", "SETTWITSL=", "SETTWITCREDITS=", "SETEXTRA1=",
                          "SETEXTRA8=", "SETTWITFLAGON=", "SETTWITFLAGOFF=", "SIMILAR="}) {
    // Each key stands on its own (not as the tail of a longer key), as a
    // setting, a commented example or in the explanation.
    bool listed = false;
    // In "TWITPHONE=" the search for "PHONE=" hits right after a T, so that hit is not counted and
    // the search goes on one byte later.
    for (size_t at = text.find(key); at != std::string::npos && !listed; at = text.find(key, at + 1))
      listed = at == 0 || !(text[at - 1] >= 'A' && text[at - 1] <= 'Z');
    EXPECT_TRUE(listed) << key;
  }
  for (std::string_view line : sampleConfigLines()) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) EXPECT_TRUE(c >= ' ' && c <= '~') << line;
  }
}

}  // namespace twin
