// Reads arbitrary bytes as an INI file, loads the workbench's settings and
// lists from it and writes them back. Writing the text out and reading it
// again changes nothing, and a written key reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "profile/profile.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Profile ini;
  ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
  GlobalSettings s;
  ReadTabSettings(ini, s);
  std::vector<std::string> frames;
  ReadIniList(ini, frames, "FlivoFrameSpecific", 256, "Frame");
  if (s.Flivo.Filter < 0 || s.Flivo.Filter > 255 || s.Flivo.NormalRate.size() > 9 * 4) abort();

  const std::string once = ini.Text();
  Profile again;
  again.Parse(once);
  if (again.Text() != once) abort();

  WriteTabSettings(ini, s, 0);
  WriteIniList(ini, frames, "FlivoFrameSpecific", "Frame");
  WriteTabSettings(ini, s, 1);
  ini.WriteString("FlivoCommand", "Directory", "/a b");
  if (ini.ReadString("flivocommand", "directory", "") != "/a b") abort();
  GlobalSettings back;
  ReadTabSettings(ini, back);
  if (back.Flivo.Filename != s.Flivo.Filename || back.FlivoPlay.Tracks != s.FlivoPlay.Tracks) abort();
  return 0;
}
