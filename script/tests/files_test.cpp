// The file table: the three open modes, the first free slot, failures that
// leave the slot empty, and a full table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files.h"
#include "tool_run.h"

namespace {

using namespace script;
namespace fs = std::filesystem;

class FileTable : public convtest::ToolTest {};

TEST_F(FileTable, ModesSlotsAndFailures) {
  ScriptState s;
  const std::string a = P("a.txt");
  // Read and read-write need the file; create makes it.
  EXPECT_EQ(OpenScriptFile(s, a, OpenMode::Read), kNoSlot);
  EXPECT_EQ(OpenScriptFile(s, a, OpenMode::ReadWrite), kNoSlot);
  EXPECT_FALSE(s.files[0]);
  const uint8_t created = OpenScriptFile(s, a, OpenMode::Create);
  ASSERT_EQ(created, 0);
  s.files[created]->Write("hello", 5);
  CloseScriptFile(s, created);
  EXPECT_FALSE(s.files[0]);
  EXPECT_EQ(convtest::ReadAll(a).size(), 5u);

  // Create replaces; read-write keeps the contents; the first free slot is taken.
  const uint8_t r = OpenScriptFile(s, a, OpenMode::Read);
  const uint8_t rw = OpenScriptFile(s, a, OpenMode::ReadWrite);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(rw, 1);
  EXPECT_EQ(s.files[rw]->Size(), 5u);
  CloseScriptFile(s, r);
  EXPECT_EQ(OpenScriptFile(s, P("b.txt"), OpenMode::Create), 0);
  EXPECT_EQ(OpenScriptFile(s, P("nodir/c.txt"), OpenMode::Create), kNoSlot);
  EXPECT_EQ(OpenScriptFile(s, dir_, OpenMode::Read), kNoSlot);  // a directory is no script file

  // The debug slot forgets a file closed under it.
  s.debugSlot = 0;
  CloseScriptFile(s, 0);
  EXPECT_EQ(s.debugSlot, kNoSlot);

  for (int i = 0; i < 63; ++i) EXPECT_NE(OpenScriptFile(s, a, OpenMode::Read), kNoSlot);
  EXPECT_EQ(OpenScriptFile(s, a, OpenMode::Read), kNoSlot);  // all 64 taken
  CloseAllScriptFiles(s);
  for (const auto& f : s.files) EXPECT_FALSE(f);

  // Unattended runs open nothing.
  s.noFileEffects = true;
  EXPECT_EQ(OpenScriptFile(s, a, OpenMode::Read), kNoSlot);
}

}  // namespace
