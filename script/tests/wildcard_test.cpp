// DOS wildcards: target names built from patterns and names matched
// against patterns.
#include <gtest/gtest.h>

#include "wildcard.h"

namespace {

using namespace script;

TEST(Wildcard, TargetNamesFromPatterns) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* target;
  };
  const Case cases[] = {
      {"/d/A.TXT", "/e/*.BAK", "/e/A.BAK"},
      {"/d/ABC.TXT", "/e/X?Z.*", "/e/XBZ.TXT"},
      {"/d/a.txt", "/e/*.*", "/e/a.txt"},
      {"/d/readme", "/e/*.*", "/e/readme"},         // no '.' left behind
      {"/d/AB.TXT", "/e/????.?", "/e/AB.T"},        // '?' past the source's end ends the part
      {"/d/LONGNAME.C", "/e/X*.*", "/e/XONGNAME.C"},  // '*' takes the rest from its position
      {"/d/a.tar.gz", "/e/*.OLD", "/e/a.tar.OLD"},  // the last '.' splits
      {"/d/a.txt", "/e/b.txt", "/e/b.txt"},
      {"a.txt", "*.BAK", "a.BAK"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildTargetName(c.source, c.pattern), c.target) << c.source << " " << c.pattern;
  EXPECT_EQ(ApplyWildcardPart("ABC", "X?Z"), "XBZ");
  EXPECT_EQ(ApplyWildcardPart("", ".*"), ".");
}

TEST(Wildcard, Matching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "a.txt", true},     {"*.*", "readme", true},    {"*.*", ".hidden", true},
      {"*.", "readme", true},     {"*.", "a.txt", false},     {"*.TXT", "a.txt", true},
      {"*.TXT", "a.txt.bak", false}, {"X?Z.*", "xbz.c", true}, {"X?Z.*", "XZ.c", false},
      {"*", "a.b.c", true},       {"a*", "ABC", true},        {"a.txt", "A.TXT", false},  // exact names keep case
      {"a.txt", "a.txt", true},   {"*.t?t", "x.txt", true},   {"*.t?t", "x.tt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  EXPECT_TRUE(NamesMissingDrive("C:/x"));
  EXPECT_TRUE(NamesMissingDrive("z:"));
  EXPECT_FALSE(NamesMissingDrive("1:/x"));
  EXPECT_FALSE(NamesMissingDrive("ab:"));
}

}  // namespace
