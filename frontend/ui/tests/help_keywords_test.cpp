// The built help set against the script player's own keyword table: every
// command has its anchor on the Scriptor tab's page with what the script
// guide says it does, and the help lookup of Ctrl+F1 ("FlivoScript: " +
// command) lands on that command's anchor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// A table cell of the guide as plain text: code spans kept as they stand,
// emphasis marks dropped outside them, "\\|" read as "|".
std::string PlainCell(const std::string& cell) {
  std::string text;
  bool code = false;
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] == '`') code = !code;
    else if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') text += cell[++i];
    else if (code || cell[i] != '*') text += cell[i];
  }
  return text;
}

// The text of an HTML fragment: tags dropped, entities read.
std::string PlainHtml(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#42;", "*"},
                                                             {"&amp;", "&"}};
  for (const auto& [entity, c] : entities) text = std::regex_replace(text, std::regex(entity), c);
  return text;
}

// Each command's help, which Ctrl+F1 and the index open, holds what the
// script guide's tables say the command does, not only its parameters.
TEST(HelpKeywords, EveryScriptCommandCarriesTheGuidesDescription) {
  std::map<std::string, std::string> described;
  std::ifstream docs(SCRIPT_DOCS);
  const std::regex row(R"(^\| ([^|]*) \| [^|]* \| (.*) \|$)"), name("`([A-Z0-9]+)`");
  for (std::string line; std::getline(docs, line);) {
    std::smatch m;
    if (line.rfind("| `", 0) != 0 || !std::regex_match(line, m, row)) continue;
    const std::string names = m[1], text = PlainCell(m[2]);
    for (std::sregex_iterator it(names.begin(), names.end(), name), end; it != end; ++it) described[(*it)[1]] = text;
  }
  const std::string page = ReadFile(std::string(TOOL_DIR) + "/help/1080.html");
  for (size_t i = 0; i < script::kKeywordCount; ++i) {
    const std::string command = script::KeywordAt(static_cast<uint8_t>(i)).name;
    ASSERT_FALSE(described[command].empty()) << command << " has no row in the guide";
    const size_t at = page.find("<a name=\"" + command + "\">");
    ASSERT_NE(at, std::string::npos) << command;
    const std::string help = PlainHtml(page.substr(at, page.find("</p>", at) - at));
    EXPECT_NE(help.find(described[command]), std::string::npos) << command << ": " << help;
  }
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
// and its keys: none is a bare title or a line; and each has a title of its
// own, so that pages are told apart by their titles.
TEST(HelpPages, EveryTopicHasContentAndItsOwnTitle) {
  const std::filesystem::path dir = std::filesystem::path(TOOL_DIR) / "help";
  std::vector<int> contexts = {1070, 1117};
  for (int c = 1077; c <= 1110; ++c) contexts.push_back(c);
  std::map<std::string, int> titles;
  for (int context : contexts) {
    const std::string page = ReadFile((dir / (std::to_string(context) + ".html")).string());
    ASSERT_FALSE(page.empty()) << context;
    std::smatch title;
    ASSERT_TRUE(std::regex_search(page, title, std::regex("<title>([^<]*)</title>"))) << context;
    const auto [seen, fresh] = titles.emplace(title[1], context);
    EXPECT_TRUE(fresh) << context << " and " << seen->second << " are both titled " << title[1];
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
