// Recording stand-in for the tool programs: installed under a tool's name
// in a test tool directory, it appends what it was started with (program
// name, every argument, working directory and the content of a /@ file) to
// the file named by FLIVO_STANDIN_LOG, then reports to the window of "/#N"
// as a tool does. The argument "standin:sleep=MS" makes it wait that long
// before its report, "standin:waitfor=FILE" until FILE exists (so that a
// test decides when the tool ends; two minutes at most, a hang guard), and
// "standin:noreport" makes it end without one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "notify/notify.h"

int main(int argc, char** argv) {
  std::ostringstream record;
  const std::string self = argv[0];
  const std::string name = self.substr(self.find_last_of('/') + 1);
  record << "program\t" << name << "\n";
  uint32_t notify = 0;
  int sleepMs = 0;
  std::string waitFor;
  bool reports = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    record << "arg\t" << a << "\n";
    if (a.rfind("standin:sleep=", 0) == 0) sleepMs = std::atoi(a.c_str() + 14);
    if (a.rfind("standin:waitfor=", 0) == 0) waitFor = a.substr(16);
    if (a == "standin:noreport") reports = false;
    if (a.rfind("/#", 0) == 0) notify = static_cast<uint32_t>(std::strtoul(a.c_str() + 2, nullptr, 10));
    // The hint switch may follow other switches glued to it.
    if (const size_t at = a.find("/@"); at != std::string::npos) {
      std::string file = a.substr(at + 2);
      if (!file.empty() && file[0] == '*') file.erase(0, 1);
      std::ifstream in(file);
      std::string content((std::istreambuf_iterator<char>(in)), {});
      for (auto& c : content)
        if (c == '\n') c = '|';
      record << "hint\t" << (in ? content : "(unreadable)") << "\n";
    }
  }
  char cwd[4096];
  record << "cwd\t" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\nend\n";
  if (const char* log = std::getenv("FLIVO_STANDIN_LOG")) std::ofstream(log, std::ios::app) << record.str();

  const std::string report = "StandIn - " + name + "\r\n  Recorded " + std::to_string(argc - 1) + " arguments.";
  if (sleepMs > 0) usleep(useconds_t(sleepMs) * 1000);
  for (int i = 0; !waitFor.empty() && access(waitFor.c_str(), F_OK) != 0 && i < 12000; ++i) usleep(10000);
  if (notify != 0 && reports) NotifyRequest(notify, kNotifyCopyData, 0x1234, report.c_str(), uint32_t(report.size() + 1), nullptr);
  return 0;
}
