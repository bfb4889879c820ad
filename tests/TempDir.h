#pragma once

#include "platform/MachineConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#ifndef _WIN32
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace orvane::test {

// The machine configuration file under a folder given as XDG_CONFIG_DIRS.
inline std::filesystem::path MachineConfigFile(const std::filesystem::path &configDir) {
  return configDir / OrganisationName / (std::string(ApplicationKey) + ".conf");
}

// The line ending of a new settings file: the platform's own.
#ifdef _WIN32
inline const std::string NewLine = "\r\n";
#else
inline const std::string NewLine = "\n";
#endif

// A fresh folder per test, removed afterwards.
struct TempDir {
  std::filesystem::path path;

  TempDir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : name)
      if (c == '/')
        c = '_';
    path = std::filesystem::temp_directory_path() / ("orvane-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string operator/(const std::string &name) const { return (path / name).string(); }
};

inline std::string ReadAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteAll(const std::filesystem::path &p, const std::string &bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

#ifndef _WIN32
// While it lives, writes beyond the given size fail as on a full disk.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &Saved);
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = Saved;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
  rlimit Saved{};
  void (*OldHandler)(int) = nullptr;
};
#endif

#ifndef _WIN32
// The user that owns nothing, for checks that need file permissions enforced.
constexpr uid_t NobodyId = 65534;

// Runs the check as user nobody in a child process when the tests run as
// root, who is refused nothing; otherwise runs it here. The check returns what
// went wrong, or nothing.
inline std::string AsUnprivileged(const std::function<std::string()> &check) {
  if (::geteuid() != 0)
    return check();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string result = (::setgroups(0, nullptr) == 0 && ::setgid(NobodyId) == 0 && ::setuid(NobodyId) == 0)
                             ? check()
                             : "cannot become nobody";
    (void)!::write(pipeFds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string result;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0)
    result.append(chunk, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status))
    result += "the check's process died";
  return result;
}
#endif

} // namespace orvane::test
