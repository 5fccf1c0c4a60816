/*
 * Checks how settings pass between INI text and the typed GlobalSettings structure. Each test
 * parses text into an in-memory Profile, reads it into a structure, and compares fields or the
 * text produced by writing back. Together they pin down defaults, conversion and cutting of
 * values, the order of written keys, the keys that writing leaves alone, and the numbered lists.
 */
#include "settings.h"

#include <gtest/gtest.h>

#include "profile/profile.h"

namespace {

TEST(Settings, MissingKeysGiveTheTableDefaults) {
  Profile ini;
  GlobalSettings s;
  ReadTabSettings(ini, s);
  EXPECT_EQ(s.Flivo.KeyCompressType, 3);
  EXPECT_EQ(s.Flivo.NormalRate, "240000");
  EXPECT_EQ(s.Flivo.NormalErrorPerc, "30");
  EXPECT_EQ(s.FlivoMix.Track, 1);
  EXPECT_EQ(s.FlivoPlay.Tracks, 127);
  EXPECT_TRUE(s.FlivoMain.ShowHints);
  EXPECT_FALSE(s.Flivo.KeyFrames);
}

// Each kind read from a value, as the table's rules say.
TEST(Settings, KindsCutAndConvertValues) {
  Profile ini;
  ini.Parse(
      "[Flivo]\nNormalRate=1234567890\nFilter=300\nYScale=-1\nKeyFrames=7\nNormalFilePerc=12345\n"
      "StartNum=123456789\nKeyCompressType=abc\nRing=x\n"
      "[FlivoMain]\nX=-40\nY=99999999999\nShowHints=0\n"
      "[FlivoPlay]\nTracks= 12 \n");
  GlobalSettings s;
  // Set before reading because the fallback for Y is the value already in the structure; 77
  // surviving proves the oversized number was dropped, not clamped or zeroed.
  s.FlivoMain.Y = 77;
  ReadTabSettings(ini, s);
  EXPECT_EQ(s.Flivo.NormalRate, "123456789");
  // Byte fields keep the low eight bits: 300 - 256 = 44, and -1 becomes 255 in the next check.
  EXPECT_EQ(s.Flivo.Filter, 44);
  EXPECT_EQ(s.Flivo.YScale, 255);
  EXPECT_TRUE(s.Flivo.KeyFrames);
  EXPECT_EQ(s.Flivo.NormalFilePerc, "1234");
  EXPECT_EQ(s.Flivo.StartNum, "12345678");
  EXPECT_EQ(s.Flivo.KeyCompressType, 3);  // not a number: default
  EXPECT_FALSE(s.Flivo.Ring);
  EXPECT_EQ(s.FlivoMain.X, -40);
  EXPECT_EQ(s.FlivoMain.Y, 77);  // beyond 32 bits: default
  EXPECT_FALSE(s.FlivoMain.ShowHints);
  EXPECT_EQ(s.FlivoPlay.Tracks, 12);
}

// A cut counts UTF-8 characters; a byte that starts no character counts as one.
TEST(Settings, CutsCountUtf8Characters) {
  // The first value has 11 characters, of which 9 stay: two digits, four multi-byte characters and
  // three digits. Its literal is split because a hex escape would otherwise swallow the digits
  // after it.
  const struct {
    std::string value, expected;
  } cases[] = {
      {"12\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC" "56789", "12\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC" "567"},
      {"12" + std::string(5000, '\xA1'), "12" + std::string(7, '\xA1')},
      {"\xC3" + std::string(12, '1'), "\xC3" + std::string(8, '1')},
      {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80x"},
  };
  for (const auto& c : cases) {
    Profile ini;
    ini.Parse("[Flivo]\nNormalRate=" + c.value + "\n");
    GlobalSettings s;
    ReadTabSettings(ini, s);
    EXPECT_EQ(s.Flivo.NormalRate, c.expected) << c.value.size();
    // Nine characters of at most four bytes each bound the result at 36 bytes, even for the value
    // with 5000 stray bytes.
    EXPECT_LE(s.Flivo.NormalRate.size(), 9u * 4);
  }
}

TEST(Settings, WriteOrderAndKeysNeverWritten) {
  Profile ini;
  ini.Parse("[GraphicsProcessor]\nXOffsetNum=17\n");
  GlobalSettings s;
  ReadTabSettings(ini, s);
  s.GraphicsProcessor.XOffsetNum = "99";  // edited during a run: never written
  s.FlivoPlay.W = true;
  s.FlivoMain.Directory = "/elsewhere";
  WriteTabSettings(ini, s, 0);
  WriteTabSettings(ini, s, 1);
  // The profile keeps the 17 it was parsed with although the structure now holds 99.
  EXPECT_EQ(ini.ReadString("GraphicsProcessor", "XOffsetNum", ""), "17");
  EXPECT_FALSE(ini.HasKey("GraphicsProcessor", "XOffset"));
  EXPECT_FALSE(ini.HasKey("FlivoMain", "Directory"));
  EXPECT_FALSE(ini.HasKey("FlivoMain", "ShowHints"));
  EXPECT_EQ(ini.ReadString("FlivoPlay", "W", ""), "1");
  // The empty fallback tells a missing key from a written one, so this shows that an unset flag is
  // stored as 0 and not left out.
  EXPECT_EQ(ini.ReadString("FlivoPlay", "Y", ""), "0");
  const std::string text = ini.Text();
  // [Flivo] starts with the names and puts OutputType before the compress types.
  EXPECT_NE(text.find("[Flivo]\nFilename=\nDirectory=\nOutputName=\nOutputBasedOn=\nOutputType=0\n"
                      "RegularCompressType=0\nKeyCompressType=3\nNormalRate=240000\n"),
            std::string::npos);
  // [FlivoPlay] writes Simulate and ExtraMem before NoPause.
  EXPECT_LT(text.find("ExtraMem=0"), text.find("NoPause=0"));
  EXPECT_LT(text.find("[FlivoMain]"), text.find("[Flivo]\n"));
  EXPECT_LT(text.find("[Flivo]\n"), text.find("[FlivoMix]"));
}

TEST(Settings, IniListsReadTrimmedAndWriteFromZero) {
  Profile ini;
  ini.Parse("[FlivoRecentFiles]\nFile0=  a  \nFile2=\nFile3=c\nFile31=never\n");
  std::vector<std::string> list;
  // Gaps and blank entries are skipped without ending the list, and File31 lies past the limit of
  // 30.
  ReadIniList(ini, list, "FlivoRecentFiles", 30, "File");
  EXPECT_EQ(list, (std::vector<std::string>{"a", "c"}));
  WriteIniList(ini, list, "FlivoRecentFiles", "File");
  // Writing renumbers the entries without gaps and removes the old keys, including File31, which
  // was never read.
  EXPECT_EQ(ini.Text(), "[FlivoRecentFiles]\nFile0=a\nFile1=c\n");
}

}  // namespace
