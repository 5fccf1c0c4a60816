// Reading what the recording stand-in (standin.cpp) wrote, and a tool
// directory of stand-ins for the workbench's tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct StandInRun {
  std::string program, cwd, hint;
  std::vector<std::string> args;
};

inline std::vector<StandInRun> ReadStandInLog(const std::string& path) {
  std::vector<StandInRun> runs;
  std::ifstream in(path);
  std::string line;
  StandInRun run;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    const std::string key = line.substr(0, tab), value = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (key == "program") run = StandInRun{value, "", "", {}};
    else if (key == "arg") run.args.push_back(value);
    else if (key == "cwd") run.cwd = value;
    else if (key == "hint") run.hint = value;
    else if (key == "end") runs.push_back(run);
  }
  return runs;
}

// Makes dir a tool directory whose six tool programs are the stand-in.
inline void InstallStandIns(const std::string& dir, const std::string& standIn) {
  std::filesystem::create_directories(dir);
  for (const char* name : {"flivocw", "flivomiw", "flivoplw", "flivoscw", "pixtoolw", "wavtoolw"})
    std::filesystem::create_symlink(standIn, dir + "/" + name);
}
