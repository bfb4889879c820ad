/*
 * Checks that WriteFileReplacing leaves exactly the given bytes under a name, or throws with a
 * precise message. Each test works in its own TempDir, reads the result back and, where a
 * temporary could be left behind, counts the folder's entries. On POSIX systems further tests
 * cover links, ownership, permissions and the file-size limit; some change owners or run code as
 * another user or in a child process. On Windows one skipped test stands in their place.
 */
#include "platform/SafeFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Returns the message of a failed save, or an empty string for success, so both outcomes can be
// compared as text. Exceptions not derived from std::runtime_error pass through and fail the test.
std::string SaveError(const std::string &path, const std::string &bytes) {
  try {
    WriteFileReplacing(path, bytes);
    return "";
  } catch (const std::runtime_error &e) {
    return e.what();
  }
}

// Counts files and folders directly in dir, without descending; the empty braces become the end
// iterator.
std::size_t EntriesIn(const fs::path &dir) { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

TEST(SafeFile, NewFileAndReplacedFileHoldExactlyTheBytes) {
  TempDir dir;
  // The length is given because a plain literal would end at the zero byte. The \r\n shows any
  // newline translation on the way to disk.
  const std::string bytes("a\0b\r\nc", 6);
  WriteFileReplacing(dir / "new.csv", bytes);
  EXPECT_EQ(ReadAll(dir / "new.csv"), bytes);
  // Far longer than its replacement, so a write that did not cut the file would leave a tail of
  // o's.
  WriteAll(dir / "old.csv", std::string(10000, 'o'));
  WriteFileReplacing(dir / "old.csv", "short");
  EXPECT_EQ(ReadAll(dir / "old.csv"), "short");
  EXPECT_EQ(EntriesIn(dir.path), 2u) << "no temporary left";
#ifdef _WIN32
  // The system's own words, which differ between versions.
  EXPECT_TRUE(SaveError(dir / "missing/x.csv", "x").starts_with("Cannot create file \"" + dir / "missing/x.csv" + "\". "));
  EXPECT_TRUE(SaveError(dir.path.string(), "x").starts_with("Cannot create file \"" + dir.path.string() + "\". "));
#else
  EXPECT_EQ(SaveError(dir / "missing/x.csv", "x"),
            "Cannot create file \"" + dir / "missing/x.csv" + "\". No such file or directory");
  EXPECT_EQ(SaveError(dir.path.string(), "x"), "Cannot create file \"" + dir.path.string() + "\". Is a directory");
#endif
}

#ifndef _WIN32
TEST(SafeFile, SymbolicLinkIsFollowedAndStays) {
  TempDir dir;
  fs::create_directories(dir.path / "synced");
  WriteAll(dir.path / "synced/Daily.csv", "old");
  // A relative target counts from the folder of the link, not from the working directory. The next
  // link has an absolute target, so a save through chain.csv must resolve both kinds in turn.
  fs::create_symlink("synced/Daily.csv", dir.path / "Daily.csv");
  fs::create_symlink(dir.path / "Daily.csv", dir.path / "chain.csv");
  WriteFileReplacing(dir / "chain.csv", "new");
  EXPECT_TRUE(fs::is_symlink(dir.path / "chain.csv"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "Daily.csv"));
  EXPECT_EQ(ReadAll(dir.path / "synced/Daily.csv"), "new");

  // A link to a file not yet there creates that file.
  fs::create_symlink("synced/Sample.csv", dir.path / "Sample.csv");
  WriteFileReplacing(dir / "Sample.csv", "made");
  EXPECT_TRUE(fs::is_symlink(dir.path / "Sample.csv"));
  EXPECT_EQ(ReadAll(dir.path / "synced/Sample.csv"), "made");

  // A link to itself never reaches a file, so resolving has to end with an error and not go on
  // forever.
  fs::create_symlink("loop.csv", dir.path / "loop.csv");
  EXPECT_EQ(SaveError(dir / "loop.csv", "x"),
            "Cannot create file \"" + dir / "loop.csv" + "\". Too many levels of symbolic links");
}

TEST(SafeFile, HardLinkedFileIsWrittenInPlaceSoEveryNameSeesIt) {
  TempDir dir;
  WriteAll(dir.path / "a.csv", "old contents");
  fs::create_hard_link(dir.path / "a.csv", dir.path / "b.csv");
  struct stat before {};
  ::stat((dir / "a.csv").c_str(), &before);
  WriteFileReplacing(dir / "a.csv", "new");
  struct stat after {};
  ::stat((dir / "a.csv").c_str(), &after);
  // Renaming a new file over a.csv would give that name another inode and leave b.csv with the old
  // contents. The same inode and a link count still at 2 rule that out.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadAll(dir.path / "b.csv"), "new");
  EXPECT_EQ(after.st_nlink, 2u);
}

TEST(SafeFile, ReplacedFileKeepsModeOwnerAndGroup) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another owner needs root";
  TempDir dir;
  const std::string file = dir / "shared.csv";
  WriteAll(file, "old");
  // The test runs as root, so a newly created replacement would belong to root unless owner and
  // group were carried over.
  ASSERT_EQ(::chown(file.c_str(), test::NobodyId, test::NobodyId), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  WriteFileReplacing(file, "new");
  struct stat info {};
  ::stat(file.c_str(), &info);
  EXPECT_EQ(info.st_uid, test::NobodyId);
  EXPECT_EQ(info.st_gid, test::NobodyId);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(file), "new");
}

TEST(SafeFile, PermissionsAreThoseOfAPlainWrite) {
  TempDir dir;
  // nobody may enter the folder and owns the files, but may not create files in it.
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string readOnly = dir / "read-only.csv", writable = dir / "writable.csv", absent = dir / "absent.csv";
  WriteAll(readOnly, "keep me");
  WriteAll(writable, "old");
  for (const auto &file : {readOnly, writable})
    ASSERT_EQ(::chown(file.c_str(), test::NobodyId, test::NobodyId), 0);
  ::chmod(readOnly.c_str(), 0444);
  ::chmod(writable.c_str(), 0644);

  // Problems are gathered in a string and handed back as the result, so the single check after the
  // call shows all of them at once.
  const std::string result = test::AsUnprivileged([&]() -> std::string {
    std::string problems;
    const std::string refused = SaveError(readOnly, "new");
    if (refused != "Cannot create file \"" + readOnly + "\". Permission denied")
      problems += "read-only file: [" + refused + "] ";
    if (ReadAll(readOnly) != "keep me")
      problems += "read-only file changed ";
    // No temporary can be created in this folder, so the save can only succeed by writing into the
    // existing file.
    if (const std::string e = SaveError(writable, "new"); !e.empty())
      problems += "writable file in a closed folder: [" + e + "] ";
    if (ReadAll(writable) != "new")
      problems += "writable file not written ";
    // Creating a name needs write permission on the folder itself, which this user lacks.
    if (SaveError(absent, "x") != "Cannot create file \"" + absent + "\". Permission denied")
      problems += "a new file in a closed folder was not refused ";
    return problems;
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(EntriesIn(dir.path), 2u) << "no temporary left";
}

TEST(SafeFile, FileSizeLimitGivesStreamWriteErrorInsteadOfEndingTheProgram) {
  TempDir dir;
  const std::string file = dir / "Daily.csv";
  WriteAll(file, "old");
  // In a child: the limit's signal would end the whole test program otherwise.
  const pid_t child = ::fork();
  if (child == 0) {
    // The default action, ending the process, is restored first. Otherwise a disposition inherited
    // from the parent could hide that IgnoreFileSizeSignal had no effect.
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    // The limit binds only the child. The 100 bytes exceed its 16, so the write fails partway, and
    // the exit code tells the parent whether the message was right.
    rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(SaveError(file, std::string(100, 'x')) == "Stream write error" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // False if a signal ended the child, as an unhandled SIGXFSZ would.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed save must leave the old contents whole, not cut or partly overwritten.
  EXPECT_EQ(ReadAll(file), "old");
  EXPECT_EQ(EntriesIn(dir.path), 1u) << "no temporary left";
}
#else
TEST(SafeFile, PosixLinksOwnersAndLimits) {
  GTEST_SKIP() << "symbolic links, owners, permissions checked as another user and file-size limits are POSIX's; "
                  "the Windows rules are in WindowsFiles";
}
#endif

} // namespace
} // namespace orvane
