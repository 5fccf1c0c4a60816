#include "spawn/spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class Spawn : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/spawn_XXXXXX";
    dir_ = std::string(mkdtemp(templ)) + "/a b;$x";
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(fs::path(dir_).parent_path()); }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// Arguments full of shell characters arrive one by one and untouched, in
// the given working directory.
TEST_F(Spawn, ArgumentsReachTheProgramAsGiven) {
  SpawnedChild child;
  std::string error;
  ASSERT_TRUE(SpawnProgram({"sh", "-c", "pwd > out; printf '%s\\n' \"$@\" >> out", "sh", "x y;$(id)", "`z`'", "*"},
                           dir_, true, &child, &error))
      << error;
  int code = -1;
  ASSERT_TRUE(WaitChild(child, 60000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read("out"), dir_ + "\nx y;$(id)\n`z`'\n*\n");
  EXPECT_EQ(child.pid, -1);
}

TEST_F(Spawn, FailedStartsAreReported) {
  std::string error;
  SpawnedChild child;
  EXPECT_FALSE(SpawnProgram({"no-such-program-here"}, dir_, true, &child, &error));
  EXPECT_NE(error.find("no-such-program-here"), std::string::npos);
  EXPECT_FALSE(SpawnProgram({"/bin/true"}, dir_ + "/missing", false, &child, &error));
  // A bare name without PATH search is a file of the working directory only.
  EXPECT_FALSE(SpawnProgram({"true"}, dir_, false, &child, &error));
  std::ofstream(dir_ + "/plain") << "not a program\n";
  EXPECT_FALSE(SpawnProgram({dir_ + "/plain"}, "", false, &child, &error));
}

TEST_F(Spawn, ExitCodesAndSignals) {
  SpawnedChild child;
  ASSERT_TRUE(SpawnProgram({"/bin/sh", "-c", "exit 3"}, "", false, &child, nullptr));
  EXPECT_GE(child.pidfd, 0);
  int code = -1;
  ASSERT_TRUE(WaitChild(child, 60000, &code));
  EXPECT_EQ(code, 3);
  ASSERT_TRUE(SpawnProgram({"/bin/sh", "-c", "kill -TERM $$"}, "", false, &child, nullptr));
  ASSERT_TRUE(WaitChild(child, 60000, &code));
  EXPECT_EQ(code, 128 + 15);
  // A running child is not reaped by a non-blocking look.
  // (It runs until we end it, however slowly the machine gets to the look.)
  ASSERT_TRUE(SpawnProgram({"/bin/sleep", "600"}, "", false, &child, nullptr));
  EXPECT_FALSE(ReapChild(child, &code));
  kill(child.pid, SIGTERM);
  EXPECT_TRUE(WaitChild(child, 60000, &code));
  EXPECT_EQ(code, 128 + 15);
}

}  // namespace
