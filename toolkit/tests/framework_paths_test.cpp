// Text, path, memory and temporary-name helpers of the tool framework.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "clock/clock.h"
#include "file/file.h"
#include "framework.h"
#include "status/status.h"

namespace fs = std::filesystem;

namespace {

// Calls the helpers in-process and compares their results with exact expected values, mostly from
// tables of cases. Checks that need only memory are plain tests; those that touch the disk, the
// current directory, the scripted answers or the clock run on this fixture. Its setup makes a
// fresh directory under /tmp and notes where the process stood, and its teardown undoes both.
// Paths are passed in caller-owned buffers with their size, and several helpers rewrite the buffer
// in place, so most cases copy their input into a local array first.
class FrameworkPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/framework_paths_XXXXXX";
    // mkdtemp overwrites the X characters in its argument, so the template must be a writable
    // array and not a string literal.
    dir_ = mkdtemp(templ);
    cwd_ = fs::current_path();
    setenv("FLIVO_STATUS", "plain", 1);
  }
  // The working directory goes back first: a test may have ended inside dir_, and deleting the
  // current directory would make current_path() throw in the next setup. The answers, clock and
  // cancel flag are process-wide and would otherwise carry over into later tests.
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(dir_);
    PlatformStatusScriptAnswers(nullptr);
    PlatformTestClockEnable(false);
    CancelFlag = false;
  }
  std::string File(const std::string& name, const std::string& body) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the body is flushed and the file closed before the path is
    // returned.
    std::ofstream(path) << body;
    return path;
  }
  std::string dir_;
  fs::path cwd_;
};

// The text keeps the two largest units and truncates: 59999 ms gives 59 seconds, and above an hour
// the seconds are dropped. The largest value, 4294967295 ms, is 1193 hours plus 167295 ms, hence 2
// minutes.
TEST(FrameworkText, ElapsedText) {
  struct Case {
    uint32_t ms;
    const char* want;
  } cases[] = {
      {0, "0 milliseconds"},         {1, "1 millisecond"},        {999, "999 milliseconds"},
      {1000, "1 second"},            {2000, "2 seconds"},         {59999, "59 seconds"},
      {60000, "1 minute 0 seconds"}, {65000, "1 minute 5 seconds"}, {121000, "2 minutes 1 second"},
      {3600000, "1 hour 0 minutes"}, {7260000, "2 hours 1 minute"}, {0xFFFFFFFFu, "1193 hours 2 minutes"},
  };
  for (const auto& c : cases) {
    char buf[48];
    EXPECT_STREQ(ElapsedText(c.ms, buf), c.want) << c.ms;
  }
}

TEST(FrameworkText, IntToTextAndTrims) {
  // Twelve bytes are exactly enough for the longest result, the 11 characters of -2147483648 and
  // the NUL.
  char buf[12];
  struct Case {
    int32_t v;
    const char* want;
  } cases[] = {{0, "0"}, {-5, "-5"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    char* end = IntToText(c.v, buf);
    EXPECT_STREQ(buf, c.want);
    // The return value points at the terminating NUL, so a caller can append there without
    // measuring the text.
    EXPECT_EQ(end, buf + std::strlen(c.want));
    EXPECT_EQ(*end, 0);
  }
  // Control characters count as blanks at both ends, while the blank between a and b stays.
  char t[] = "\x01\t  a b \x20\x1f";
  TrimBlanks(t);
  EXPECT_STREQ(t, "a b");
  char l[] = "  a b  ";
  TrimLeftBlanks(l);
  EXPECT_STREQ(l, "a b  ");
}

// The value is written as eight letters, lowest hex digit first, with A for 0: 0x12345678 gives
// IHGFEDCB. A prefix covers the leading letters, so "fvo" hides the lowest three digits and leaves
// fvoFEDCB; a prefix longer than eight characters is cut.
TEST(FrameworkText, MakeTempName) {
  struct Case {
    uint32_t value;
    const char* prefix;
    const char* dir;
    const char* want;
  } cases[] = {
      {0, "pal", "", "palAAAAA.AAA"},
      {0x12345678, "", "", "IHGFEDCB.AAA"},
      {0x12345678, "fvo", "/tmp/out/", "/tmp/out/fvoFEDCB.AAA"},
      {0xFFFFFFFF, "longerprefix", "", "longerpr.AAA"},
  };
  for (const auto& c : cases) {
    char out[64];
    EXPECT_STREQ(MakeTempName(c.value, c.prefix, c.dir, out, sizeof out), c.want);
  }
  // A name takes 8 + 1 + 3 characters and a NUL, 13 bytes, so 12 is one too few.
  char tiny[12];
  EXPECT_EQ(MakeTempName(0, "pal", "", tiny, sizeof tiny), nullptr);
}

TEST(FrameworkText, AlignedAlloc) {
  EXPECT_EQ(AlignedAlloc(0), nullptr);
  // Adding room for alignment to this size would overflow 32 bits; the result must be null, not a
  // tiny block.
  EXPECT_EQ(AlignedAlloc(0xFFFFFFFFu), nullptr);
  for (uint32_t size : {1u, 15u, 16u, 17u, 1000u, 65536u}) {
    auto* p = static_cast<uint8_t*>(AlignedAlloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The byte just before the block belongs to the allocation and holds 1 to 16, so even an
    // already aligned block has room in front.
    EXPECT_GE(p[-1], 1);
    EXPECT_LE(p[-1], 16);
    p[size - 1] = 0xAA;
    AlignedFree(p);
  }
  AlignedFree(nullptr);
}

// Only a dot after the last slash counts, the last such dot wins, and the result includes the dot.
TEST(FrameworkText, FindExtension) {
  struct Case {
    const char* path;
    const char* ext;  // null: none
  } cases[] = {{"movie.fvo", ".fvo"}, {"/a.b/movie", nullptr}, {"/a/b.tar.gz", ".gz"},
               {"noext", nullptr},    {"dir.d/", nullptr},     {"c:name.x", ".x"}};
  for (const auto& c : cases) {
    const char* got = FindExtension(c.path);
    if (c.ext) {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_STREQ(got, c.ext);
    } else {
      EXPECT_EQ(got, nullptr) << c.path;
    }
  }
}

// The names are resolved as text, since x/y.fvo does not exist here. A trailing slash survives,
// and ".." at the root stays at the root.
TEST_F(FrameworkPaths, MakeFullPathAndAddBackslash) {
  fs::current_path(dir_);
  struct Case {
    const char* in;
    std::string want;
  } cases[] = {
      {"/a/./b/../c", "/a/c"},  {"/a//b/", "/a/b/"},       {"/..", "/"},
      {"x/y.fvo", dir_ + "/x/y.fvo"}, {"./", dir_ + "/"}, {"../", fs::path(dir_).parent_path().string() + "/"},
  };
  for (const auto& c : cases) {
    char path[kMaxPath];
    std::snprintf(path, sizeof path, "%s", c.in);
    ASSERT_TRUE(MakeFullPath(path, sizeof path)) << c.in;
    EXPECT_EQ(path, c.want) << c.in;
  }
  char empty[8] = "";
  EXPECT_FALSE(MakeFullPath(empty, sizeof empty));
  // "abc" fits by itself, but not with the current directory in front; on failure the buffer keeps
  // its old text.
  char small[8] = "abc";
  EXPECT_FALSE(MakeFullPath(small, sizeof small));
  EXPECT_STREQ(small, "abc");

  char a[16] = " /tmp ";
  EXPECT_TRUE(AddBackslash(a, sizeof a));
  EXPECT_STREQ(a, "/tmp/");
  EXPECT_TRUE(AddBackslash(a, sizeof a));
  EXPECT_STREQ(a, "/tmp/");
  char e[4] = "";
  EXPECT_TRUE(AddBackslash(e, sizeof e));
  EXPECT_STREQ(e, "");
  // Three characters and the NUL fill the buffer, leaving no room for the slash.
  char full[4] = "abc";
  EXPECT_FALSE(AddBackslash(full, sizeof full));
}

// On success the path is rewritten to its full form; the first argument decides whether the
// process stays in that directory.
TEST_F(FrameworkPaths, IsDirectoryRestoresOrStays) {
  fs::create_directory(dir_ + "/sub");
  File("f.txt", "x");
  fs::current_path(dir_);
  char path[kMaxPath] = "sub";
  EXPECT_TRUE(IsDirectory(false, path, sizeof path));
  EXPECT_EQ(std::string(path), dir_ + "/sub");
  EXPECT_EQ(fs::current_path(), fs::path(dir_));

  char root[kMaxPath] = "/";
  EXPECT_TRUE(IsDirectory(false, root, sizeof root));
  EXPECT_STREQ(root, "/");

  char file[kMaxPath] = "f.txt";
  EXPECT_FALSE(IsDirectory(false, file, sizeof file));
  char missing[kMaxPath] = "nope/";
  EXPECT_FALSE(IsDirectory(false, missing, sizeof missing));
  EXPECT_EQ(fs::current_path(), fs::path(dir_));

  char stay[kMaxPath] = "sub";
  EXPECT_TRUE(IsDirectory(true, stay, sizeof stay));
  EXPECT_EQ(fs::current_path(), fs::path(dir_ + "/sub"));
}

// The three flags choose which parts are kept. An existing directory counts wholly as directory
// part, so sub.d does not yield the extension ".d".
TEST_F(FrameworkPaths, SplitPathParts) {
  fs::create_directory(dir_ + "/sub.d");
  struct Case {
    bool ext, name, dir;
    std::string in, want;
  } cases[] = {
      {false, false, true, dir_ + "/out.fvo", dir_ + "/"},
      {false, true, false, dir_ + "/out.fvo", "out"},
      {true, false, false, dir_ + "/out.fvo", ".fvo"},
      {true, true, true, dir_ + "/./x/../out.fvo", dir_ + "/out.fvo"},
      {true, true, true, dir_ + "/sub.d", dir_ + "/sub.d/"},  // a directory keeps no name
      {true, true, false, dir_ + "/sub.d", ""},
      {true, true, true, "  ", ""},
  };
  for (const auto& c : cases) {
    char path[kMaxPath];
    std::snprintf(path, sizeof path, "%s", c.in.c_str());
    SplitPathParts(c.ext, c.name, c.dir, true, path, sizeof path);
    EXPECT_EQ(path, c.want) << c.in;
  }
}

TEST_F(FrameworkPaths, FileSizeByName) {
  std::string f = File("five", "12345");
  EXPECT_EQ(FileSizeByName(f.c_str()), 5u);
  chmod(f.c_str(), 0);
  EXPECT_EQ(FileSizeByName(f.c_str()), 5u);  // no read right needed
  // Zero also stands for a missing file or a directory, so it does not prove that an empty file
  // exists.
  EXPECT_EQ(FileSizeByName((dir_ + "/missing").c_str()), 0u);
  EXPECT_EQ(FileSizeByName(dir_.c_str()), 0u);
}

TEST_F(FrameworkPaths, AskOverwrite) {
  std::string missing = dir_ + "/new.fvo";
  PlatformStatusScriptAnswers("yes");
  EXPECT_TRUE(AskOverwrite(missing.c_str()));  // nothing asked: the answer stays unused
  std::string existing = File("old.fvo", "data");
  EXPECT_TRUE(AskOverwrite(existing.c_str()));
  PlatformStatusScriptAnswers("no");
  EXPECT_FALSE(AskOverwrite(existing.c_str()));
  // A file we may not read, and a link to nothing, still exist.
  chmod(existing.c_str(), 0);
  PlatformStatusScriptAnswers("no");
  EXPECT_FALSE(AskOverwrite(existing.c_str()));
  std::string dangling = dir_ + "/link.fvo";
  // A check that follows links would find nothing here and skip the question.
  fs::create_symlink(dir_ + "/nowhere", dangling);
  PlatformStatusScriptAnswers("no");
  EXPECT_FALSE(AskOverwrite(dangling.c_str()));
  // No scripted answer left: the plain back end takes the default, No.
  PlatformStatusScriptAnswers("");
  EXPECT_FALSE(AskOverwrite(existing.c_str()));
}

TEST_F(FrameworkPaths, TempFilesAreCreatedExclusively) {
  // The prefix hides the low three hex digits, so the name shows 2, 1, 0, 0, 0 as CBAAA. A retry
  // has to change a higher digit to get a different name.
  PlatformTestClockEnable(true, 0x00012000);
  std::string d = dir_ + "/";
  char first[kMaxPath], second[kMaxPath];
  int a = CreateTempFile("fvo", d.c_str(), first, sizeof first);
  ASSERT_NE(a, kNoFile);
  EXPECT_EQ(std::string(first), d + "fvoCBAAA.AAA");
  // Same clock value: the first name is taken, so another is made.
  int b = CreateTempFile("fvo", d.c_str(), second, sizeof second);
  ASSERT_NE(b, kNoFile);
  EXPECT_STRNE(first, second);
  struct stat st;
  ASSERT_EQ(stat(first, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  PlatformFileClose(a);
  PlatformFileClose(b);

  // A link planted under the next name is neither followed nor replaced.
  PlatformTestClockSet(0x00777000);
  char planted[kMaxPath];
  MakeTempName(0x00777000, "pal", d.c_str(), planted, sizeof planted);
  std::string target = dir_ + "/target";
  // The target does not exist, so an open that followed the link would create it, which the check
  // on target below would reveal.
  fs::create_symlink(target, planted);
  char third[kMaxPath];
  int c = CreateTempFile("pal", d.c_str(), third, sizeof third);
  ASSERT_NE(c, kNoFile);
  EXPECT_STRNE(third, planted);
  EXPECT_FALSE(fs::exists(target));
  PlatformFileClose(c);

  char nodir[kMaxPath];
  EXPECT_EQ(CreateTempFile("fvo", (dir_ + "/missing/").c_str(), nodir, sizeof nodir), kNoFile);
}

}  // namespace
