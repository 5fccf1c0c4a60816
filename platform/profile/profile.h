// INI profile files with the semantics of the Windows profile API.
//
// Section and key names compare without regard to ASCII case; the first
// section and the first key of a name win, later duplicates are kept but
// never read. Lines the reader does not understand (comments, text without
// "=", unknown sections) are kept as they are and written back in place.
// Values are trimmed of blanks and tabs at both ends and otherwise kept
// exactly (no quote stripping, so a value holding its own quotes survives).
// The file is only written by Save, through a temporary file in the same
// directory that is renamed over the old one when it was written whole.
#pragma once
#include <string>
#include <vector>

class Profile {
 public:
  // Reads the file. A missing file gives an empty profile and true; false
  // (with error() telling why) when it exists but cannot be read.
  bool Load(const std::string& path);
  // Replaces the content by text (lines ending in LF or CR LF).
  void Parse(const std::string& text);

  // Value of the first key of that name in the first section of that name,
  // or def when there is none.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  bool HasKey(const std::string& section, const std::string& key) const;
  // Replaces the value of the first key of that name; otherwise adds the key
  // after the section's last non-blank line, adding the section at the end
  // of the file when it is missing.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes every line of the first section of that name. The section keeps
  // its place: keys written to it afterwards land where it was; a section
  // left empty is left out of the text.
  void EraseSection(const std::string& section);

  // The whole file as it would be written, in the line ending it was read
  // with (CR LF or LF; LF for a new profile).
  std::string Text() const;
  // Writes Text() to path through a temporary file and a rename (a path
  // that is a symbolic link: to the file it points to). False (file
  // unchanged, error() telling why) on any failure.
  bool Save(const std::string& path);

  const std::string& error() const { return error_; }

 private:
  struct Section {
    std::string name;                // empty for the lines before the first section
    std::string header;              // the header line as read, or "[name]"
    std::vector<std::string> lines;  // the lines after the header
    bool erased = false;
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;

  std::vector<Section> sections_;
  std::string eol_ = "\n";
  std::string error_;
};

// True when a profile may be written under path: nothing exists there yet,
// or it is a regular file whose bytes hold no NUL (it reads as text). A
// file that cannot be read counts as not writable.
bool ProfileMayWrite(const std::string& path, std::string* why);
