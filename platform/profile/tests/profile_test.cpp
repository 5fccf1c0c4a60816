#include "profile/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A file as Windows writes it: CR LF, names in other cases, a duplicate key
// and a duplicate section, comments and lines the reader does not know.
const char kWindowsIni[] =
    "; made on Windows\r\n"
    "[flivomain]\r\n"
    "x=10\r\n"
    "X=99\r\n"
    "  Y = 20  \r\n"
    "stray line\r\n"
    "\r\n"
    "[Other]\r\n"
    "keep=me\r\n"
    "\r\n"
    "[FLIVOMAIN]\r\n"
    "Z=never read\r\n";

TEST(Profile, ReadsWindowsFileWithItsRules) {
  Profile p;
  p.Parse(kWindowsIni);
  EXPECT_EQ(p.ReadString("FlivoMain", "X", "d"), "10");  // first key wins
  EXPECT_EQ(p.ReadString("FLIVOMAIN", "y", "d"), "20");  // trimmed, any case
  EXPECT_EQ(p.ReadString("FlivoMain", "Z", "d"), "d");   // second section never read
  EXPECT_EQ(p.ReadString("Missing", "X", "d"), "d");
  EXPECT_TRUE(p.HasKey("other", "KEEP"));
  EXPECT_FALSE(p.HasKey("FlivoMain", "stray line"));
}

TEST(Profile, WritesInPlaceAndKeepsUnknownLines) {
  Profile p;
  p.Parse(kWindowsIni);
  p.WriteString("FlivoMain", "X", "5");
  p.WriteString("FlivoMain", "New", "v");
  p.WriteString("Added", "K", "\"a b\" c");
  EXPECT_EQ(p.Text(),
            "; made on Windows\r\n[flivomain]\r\nx=5\r\nX=99\r\n  Y = 20  \r\nstray line\r\nNew=v\r\n\r\n"
            "[Other]\r\nkeep=me\r\n\r\n[FLIVOMAIN]\r\nZ=never read\r\n[Added]\r\nK=\"a b\" c\r\n");
  EXPECT_EQ(p.ReadString("added", "k", ""), "\"a b\" c");  // quotes kept
}

TEST(Profile, ErasedSectionKeepsItsPlaceOrVanishes) {
  Profile p;
  p.Parse("[A]\nk=1\n[List]\nFile0=x\nFile1=y\n[B]\nk=2\n[Gone]\nq=1\n");
  p.EraseSection("list");
  p.WriteString("List", "File0", "z");
  p.EraseSection("gone");
  EXPECT_EQ(p.Text(), "[A]\nk=1\n[List]\nFile0=z\n[B]\nk=2\n");
}

class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/profile_XXXXXX";
    dir_ = mkdtemp(templ);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ProfileFile, SaveReplacesThroughTemporaryFile) {
  const std::string path = dir_ + "/Test.INI";
  Profile p;
  ASSERT_TRUE(p.Load(path));  // missing: empty
  p.WriteString("S", "k", "v");
  ASSERT_TRUE(p.Save(path));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[S]\nk=v\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  // Through a link the file it points to is written and the link stays.
  fs::create_symlink(path, dir_ + "/link.ini");
  p.WriteString("S", "k", "linked");
  ASSERT_TRUE(p.Save(dir_ + "/link.ini"));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/link.ini"));
  Profile linked;
  ASSERT_TRUE(linked.Load(path));
  EXPECT_EQ(linked.ReadString("S", "k", ""), "linked");
  fs::remove(dir_ + "/link.ini");

  // A failed rename (a directory is in the way) leaves no temporary file behind.
  fs::create_directories(dir_ + "/sub/inner");
  EXPECT_FALSE(p.Save(dir_ + "/sub"));
  EXPECT_FALSE(p.error().empty());
  EXPECT_FALSE(p.Save(dir_ + "/missing/Test.INI"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(ProfileFile, MayWriteOnlyNewOrTextFiles) {
  const std::string text = dir_ + "/a.ini", binary = dir_ + "/clip.fvo";
  std::ofstream(text) << "[S]\nk=v\n";
  std::ofstream(binary, std::ios::binary).write("FVO2\0\0\1", 7);
  std::string why;
  EXPECT_TRUE(ProfileMayWrite(dir_ + "/new.ini", &why));
  EXPECT_TRUE(ProfileMayWrite(text, &why));
  EXPECT_FALSE(ProfileMayWrite(binary, &why));
  EXPECT_NE(why.find("binary"), std::string::npos);
  EXPECT_FALSE(ProfileMayWrite(dir_, &why));
}

}  // namespace
