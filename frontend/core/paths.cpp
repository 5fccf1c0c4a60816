/*
 * Splits, joins and quotes names by plain string work, cuts words off command lines and proposes
 * output names. ProposeOutputName is built on the directory, file and extension splitters; apart
 * from it, the functions keep no link between calls. Its caller holds basedOn and outputText and
 * hands both back on the next selection.
 */
#include "paths.h"

#include "spawn/spawn.h"

#include "fileid/fileid.h"
#include "settings.h"

std::string AppendBackslash(const std::string& path) {
  // An empty path stays empty, so joining a name to it gives a bare name and not one in the root.
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

std::string RemoveBackslash(const std::string& path) {
  if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
  return path;
}

void Unquote(std::string& text) {
  // A lone quote mark is both front and back; without the length test, size() - 2 would wrap
  // around.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
}

std::string DirectoryPart(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string FilePart(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string ExtensionPart(const std::string& name) {
  const std::string file = FilePart(name);
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? "" : file.substr(dot);
}

std::string QuoteFileName(const std::string& name, const std::string& directory) {
  std::string result = name;
  // Both sides go through AppendBackslash, so "/v" and "/v/" count as the same directory.
  if (AppendBackslash(DirectoryPart(name)) == AppendBackslash(directory)) result = FilePart(name);
  result = TrimText(result);
  if (result.find_first_of(" /") != std::string::npos) result = "\"" + result + "\"";
  return result;
}

bool NameFitsOnLine(const std::string& name) { return name.find('"') == std::string::npos; }

void SplitFirstWord(std::string& first, std::string& rest) {
  rest = TrimText(rest);
  if (rest.empty()) {
    first.clear();
    return;
  }
  size_t end;
  if (rest[0] == '"') {
    // Without a closing quote the whole text becomes the first word and the remainder ends up
    // empty.
    const size_t close = rest.find('"', 1);
    end = close == std::string::npos ? rest.size() : close + 1;
  } else {
    end = 0;
    while (end < rest.size() && static_cast<unsigned char>(rest[end]) > 32) ++end;
  }
  first = TrimText(rest.substr(0, end));
  rest = TrimText(rest.substr(end));
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>* args) {
  return SpawnSplitCommandLine(line, args);
}

void ProposeOutputName(const std::string& listDir, const std::string& input, std::string& basedOn,
                       std::string& outputText, const std::string& extension, const std::string& prefix) {
  // Taken before anything is overwritten: a directory or extension of the output that differs from
  // that of the last input counts as chosen by the user and is carried over. With output
  // "/out/a.xyz", basedOn "/in/a.avi" and new input "/in/b.avi", the proposal is "/out/b.xyz".
  const std::string eDir = DirectoryPart(outputText), eExt = ExtensionPart(outputText);
  const std::string bDir = DirectoryPart(basedOn), bExt = ExtensionPart(basedOn);
  const std::string dir = AppendBackslash(!eDir.empty() && !bDir.empty() && eDir != bDir ? eDir : listDir);
  const std::string& inputName = input;
  std::string proposal = dir + FilePart(inputName);
  const std::string oldExt = ExtensionPart(proposal);
  proposal = proposal.substr(0, proposal.size() - oldExt.size()) +
             (!eExt.empty() && !bExt.empty() && eExt != bExt ? eExt : "." + extension);
  // The same file under another spelling counts as equal too.
  if (proposal == inputName || PlatformSameFile(proposal.c_str(), inputName.c_str())) {
    const std::string inExt = ExtensionPart(inputName);
    const std::string file = FilePart(inputName);
    const std::string stem = file.substr(0, file.size() - inExt.size());
    // The prefix keeps the output off its own input: "/in/b.fvo" with prefix "Mix_" becomes
    // "/in/Mix_b.fvo", shortened below to "Mix_b.fvo".
    proposal = AppendBackslash(DirectoryPart(inputName)) + prefix + stem + inExt;
  }
  if (DirectoryPart(proposal) == DirectoryPart(inputName)) proposal = FilePart(proposal);
  // The input the proposal was made for (never the proposal itself), so
  // that the same input keeps the name shown and another input, such as
  // that proposal's own file, gets a new one.
  basedOn = inputName;
  outputText = proposal;
}
