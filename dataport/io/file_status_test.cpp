/*
 * Checks the status queries on a temporary folder holding a three-byte file, a folder, a symbolic
 * link to the file, a dangling link and a hard link, with the name "none" left unmade. Each test
 * gets a fresh folder from SetUp and loses it in TearDown.
 */
#include "dataport/io/file_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dataport::io {
namespace {

namespace fs = std::filesystem;

class FileStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "file_status_test.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so tmpl holds the new folder's name afterwards; a
    // null result stops the test before any entry is made.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The three bytes are the size the later checks expect.
    std::ofstream(path("f")) << "abc";
    fs::create_directory(path("d"));
    fs::create_symlink(path("f"), path("link"));
    // No case creates "none", so this link stays dangling.
    fs::create_symlink(path("none"), path("dangling"));
    fs::create_hard_link(path("f"), path("hard"));
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(FileStatusTest, KindsFollowLinksButEntryKindDoesNot) {
  struct Case {
    const char* name;
    FileKind kind;
    FileKind entry;
  };
  for (const Case& c : {Case{"f", FileKind::Regular, FileKind::Regular},
                        Case{"d", FileKind::Directory, FileKind::Directory},
                        Case{"link", FileKind::Regular, FileKind::Other},
                        Case{"dangling", FileKind::Missing, FileKind::Other},
                        Case{"none", FileKind::Missing, FileKind::Missing}}) {
    EXPECT_EQ(fileStatus(path(c.name)).kind, c.kind) << c.name;
    EXPECT_EQ(entryKind(path(c.name)), c.entry) << c.name;
  }
  EXPECT_EQ(fileStatus(path("f")).size, 3);
  EXPECT_EQ(fileStatus(path("none")).error, missingError());
}

TEST_F(FileStatusTest, LinksShareTheFileIdButNotTheEntry) {
  const FileId id = fileStatus(path("f")).id;
  EXPECT_EQ(fileStatus(path("link")).id, id);
  EXPECT_EQ(fileStatus(path("hard")).id, id);
  EXPECT_NE(fileStatus(path("d")).id, id);
  // The folder part "d/.." resolves to the test folder, so both names reach the entry f.
  EXPECT_TRUE(sameEntry(path("f"), (dir_ / "d" / ".." / "f").string()));
  EXPECT_FALSE(sameEntry(path("f"), path("hard")));
  EXPECT_FALSE(sameEntry(path("f"), path("link")));
}

// A write through a link to a file not made yet creates that file.
TEST_F(FileStatusTest, SameDestinationFollowsLinksAlsoToFilesNotYetMade) {
  const struct {
    const char* a;
    std::string b;
    bool same;
  } cases[] = {{"f", "hard", true},         {"f", "link", true},
               {"f", "d/../f", true},       {"dangling", "none", true},
               {"none", "d/../none", true}, {"f", "none", false},
               {"dangling", "f", false},    {"none", "d/none", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sameDestination(path(c.a), path(c.b)), c.same) << c.a << " " << c.b;
    // Each pair is also checked in reverse order, so that the answer does not depend on which name
    // comes first.
    EXPECT_EQ(sameDestination(path(c.b), path(c.a)), c.same) << c.b << " " << c.a;
  }
}

TEST_F(FileStatusTest, CreateNewRefusesEveryExistingNameAndRemoveTakesTheLinkOnly) {
  EXPECT_EQ(createNew(path("f")), EEXIST);
  EXPECT_EQ(createNew(path("dangling")), EEXIST) << "a dangling link is not followed";
  EXPECT_FALSE(fs::exists(path("none")));
  EXPECT_EQ(removeEntry(path("link")), 0);
  EXPECT_EQ(fileStatus(path("f")).size, 3);
  // Once the link is removed its name is free, so createNew makes a new empty file there while f
  // keeps its three bytes.
  EXPECT_EQ(createNew(path("link")), 0);
  EXPECT_EQ(fileStatus(path("link")).size, 0);
  EXPECT_EQ(removeEntry(path("gone")), missingError());
  EXPECT_EQ(errorText(isDirectoryError()), "Is a directory");
}

}  // namespace
}  // namespace dataport::io
