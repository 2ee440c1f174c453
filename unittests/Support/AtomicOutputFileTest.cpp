// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "vorn/AtomicOutputFile.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own directory, named from the process id and the test name, so that
// concurrent runs do not collide and entries() can be compared with an exact list.
class AtomicOutputFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("atomic-output-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id would add stray entries;
    // removing a path that does not exist is not an error.
    fs::remove_all(dir);
    fs::create_directories(dir);
    target = (dir / "out.txt").string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A file that cannot be opened reads as "", the same as an empty one, so entries() is what tells
  // them apart.
  static std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // this returns.
  static void write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
  // The names in the directory, the temporary files included.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  std::string target;
};

TEST_F(AtomicOutputFileTest, TargetChangesOnlyOnCommit) {
  write(target, "old");
  std::error_code error;
  auto file = vorn::AtomicOutputFile::create(target, error);
  ASSERT_TRUE(file) << error.message();
  file->os() << "new";
  // Without the flush, "new" could still sit in the stream's buffer and the old contents would
  // prove little.
  file->os().flush();
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(entries().size(), 2u); // the target and the temporary beside it
  // commit() returns an error code, so false means success.
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});
}

TEST_F(AtomicOutputFileTest, UncommittedFileLeavesNothing) {
  write(target, "old");
  {
    // The inner scope destroys the file uncommitted before the checks below run.
    std::error_code error;
    auto file = vorn::AtomicOutputFile::create(target, error);
    ASSERT_TRUE(file) << error.message();
    file->os() << "partial";
  }
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});
}

TEST_F(AtomicOutputFileTest, FailedRenameRemovesTemporary) {
  std::error_code error;
  auto file = vorn::AtomicOutputFile::create(target, error);
  ASSERT_TRUE(file) << error.message();
  file->os() << "data";
  // Something else takes the name meanwhile, and rename cannot replace it.
  fs::create_directories(fs::path(target) / "child");
  // Creating "child" made out.txt itself a directory. Error codes compare by category as well as
  // value, so commit() must report in the generic category.
  EXPECT_EQ(file->commit(), std::make_error_code(std::errc::is_a_directory));
  EXPECT_EQ(entries(), std::vector<std::string>{"out.txt"});
  EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(AtomicOutputFileTest, MissingDirectoryIsReported) {
  std::error_code error;
  EXPECT_FALSE(vorn::AtomicOutputFile::create((dir / "no-dir" / "out.txt").string(), error));
  EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
  // The explicit length keeps the embedded null; a plain literal would end at "a".
  EXPECT_FALSE(vorn::AtomicOutputFile::create(std::string_view("a\0b", 3), error));
  EXPECT_EQ(error, std::make_error_code(std::errc::no_such_file_or_directory));
}

} // namespace

// Writes small and large, some across the end of the stream's buffer, arrive
// whole and in order, through a file and through a growing buffer alike, and
// tell() counts every byte.
TEST_F(AtomicOutputFileTest, BufferedWritesArriveWholeAndInOrder) {
  std::string expected;
  std::error_code error;
  auto file = vorn::AtomicOutputFile::create(target, error);
  ASSERT_TRUE(file) << error.message();
  vorn::raw_growing_ostream growing;
  for (size_t size : {size_t(1), size_t(65535), size_t(3), size_t(200000), size_t(0), size_t(70000), size_t(7)}) {
    // The letter follows from the offset: the first piece starts at 0 and is 'a', the second
    // starts at 4, after "x42", and is 'e'. Misplaced pieces therefore show up.
    std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    expected += piece;
    file->os() << piece;
    growing << piece;
    file->os() << 'x' << 42u;
    growing << 'x' << 42u;
    expected += "x42";
    EXPECT_EQ(file->os().tell(), expected.size());
    EXPECT_EQ(growing.tell(), expected.size());
  }
  EXPECT_EQ(growing.str(), expected);
  // Nothing flushed the stream explicitly, so commit() has to write out what is still buffered.
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(contents(target), expected);
}
