// The built help set against the script player's own keyword table: every
// command has its anchor on the Scriptor tab's page, and the help lookup of
// Ctrl+F1 ("FlivoScript: " + command) lands on that command's anchor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  wb.helpDir = wb.toolDir + "help/";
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

// Every page a window opens with F1 says what the window does, its controls
// and its keys: none is a bare title or a line.
TEST(HelpPages, EveryTopicHasContent) {
  const std::filesystem::path dir = std::filesystem::path(TOOL_DIR) / "help";
  std::vector<int> contexts = {1070, 1117};
  for (int c = 1077; c <= 1110; ++c) contexts.push_back(c);
  for (int context : contexts) {
    const std::string page = ReadFile((dir / (std::to_string(context) + ".html")).string());
    ASSERT_FALSE(page.empty()) << context;
    // The body's words, tags and the title and index link left out.
    std::string text = page.substr(page.find("</h1>") + 5);
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    std::istringstream words(text);
    int count = 0;
    for (std::string w; words >> w;) ++count;
    EXPECT_GE(count, 40) << context << ".html has " << count << " words";
  }
}

}  // namespace
