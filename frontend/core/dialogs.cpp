/*
 * Completes a typed output name and then decides whether it can be accepted, needs an overwrite
 * question or is refused; it shows nothing itself and leaves the question or error text to the
 * caller.
 */
#include "dialogs.h"

#include <filesystem>

#include "fileops.h"
#include "paths.h"

namespace fs = std::filesystem;

OutputNameDecision CheckOutputName(const std::string& text, const std::string& listDir,
                                   const std::string& initialName, int mode) {
  OutputNameDecision d;
  std::string name = FullName(listDir, text);
  if (text.empty()) name = RemoveBackslash(listDir);
  // A directory gets the initial file name, a name without extension the
  // initial name's extension.
  if (IsDirName(name)) name = AppendBackslash(name) + FilePart(initialName);
  else if (ExtensionPart(name).empty()) name += ExtensionPart(initialName);
  d.name = name;
  std::error_code ec;
  // Looks at the name itself, so a link whose target is gone still counts as existing. A name that
  // is free is accepted in every mode.
  const fs::file_status st = fs::symlink_status(name, ec);
  if (!fs::exists(st)) return d;
  if (mode == kOutMustNotExist) {
    d.kind = OutputNameDecision::Refuse;
    d.text = "Error: output filename must not already exist.";
  } else if (mode == kOutAskOverwrite) {
    // kOutAcceptExisting enters neither branch and stays at Accept. Here the link is followed, so
    // a link to a regular file can be overwritten.
    const int attributes = GetAttributes(name);
    const bool normal = fs::is_regular_file(fs::status(name, ec)) && attributes >= 0 &&
                        !(attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory));
    d.kind = normal ? OutputNameDecision::Ask : OutputNameDecision::Refuse;
    d.text = normal ? "Overwrite " + FilePart(name) + " ?"
                    : "Error: output filename must be a normal file (not read-only, hidden, etc).";
  }
  return d;
}
