// The built help set against the script player's own keyword table: every
// command has its anchor on the Scriptor tab's page, and the help lookup of
// Ctrl+F1 ("FlivoScript: " + command) lands on that command's anchor.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "keywords.h"
#include "scripted_host.h"
#include "workbench.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HelpKeywords, EveryScriptCommandHasItsAnchor) {
  ScriptedHost host;
  Workbench wb(host);
  wb.toolDir = std::string(TOOL_DIR) + "/";
  const std::string page = ReadFile(wb.toolDir + "help/1080.html");
  ASSERT_FALSE(page.empty());
  for (size_t i = 0; i < script::kKeywordCount; ++i) {
    const std::string name = script::KeywordAt(static_cast<uint8_t>(i)).name;
    EXPECT_NE(page.find("<a name=\"" + name + "\">"), std::string::npos) << name;
    EXPECT_EQ(wb.HelpTopicPage("FlivoScript: " + name), wb.toolDir + "help/1080.html#" + name);
  }
  // A word that is no command opens the index.
  EXPECT_EQ(wb.HelpTopicPage("FlivoScript: NOSUCHWORD"), wb.toolDir + "help/index.html");
}

}  // namespace
