// Path, quoting and command-line text helpers of the workbench.
//
// Names are kept and compared exactly (file names are case-sensitive here);
// "/" is the separator. A command line is split into arguments at blanks
// outside double quotes, every double quote acting as a quote mark and being
// dropped, so a program receives what a shell would give it for the line.
#pragma once
#include <string>
#include <vector>

// The path with "/" appended unless it is empty or already ends in "/".
std::string AppendBackslash(const std::string& path);
// The path without a trailing "/", except "/" itself.
std::string RemoveBackslash(const std::string& path);
// Removes one pair of enclosing double quotes from a text longer than one
// character.
void Unquote(std::string& text);
// Directory part of a name without its trailing "/" ("" for a bare name,
// "/" for a name in the root).
std::string DirectoryPart(const std::string& name);
// The name after the last "/".
std::string FilePart(const std::string& name);
// The extension with its "." (after the last "/"), or "".
std::string ExtensionPart(const std::string& name);

// The name relative to directory when it lies directly in it, else the full
// name; trimmed; in double quotes when it holds a blank or "/".
std::string QuoteFileName(const std::string& name, const std::string& directory);
// True when the name can be written on a command line: it holds no double
// quote (there is no way to quote one).
bool NameFitsOnLine(const std::string& name);

// Splits rest into its first word and the remainder (algorithm of the
// runner): a word in double quotes ends at the closing quote (kept), any
// other at the first character up to blank. The remainder is kept whole.
void SplitFirstWord(std::string& first, std::string& rest);

// The arguments of a command line; false when a double quote is left open.
bool SplitCommandLine(const std::string& line, std::vector<std::string>* args);

// Output-name proposal of the tool tabs. outputText is the output edit's
// text, basedOn the input the last proposal came from, listDir the file
// list's directory and input the selected file (full name). Updates both.
void ProposeOutputName(const std::string& listDir, const std::string& input, std::string& basedOn,
                       std::string& outputText, const std::string& extension, const std::string& prefix);
