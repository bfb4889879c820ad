// Starts programs in turn under the current X display and measures, for each,
// the time from start to its first mapped window and its resident memory once
// shown. Interleaved runs; prints the medians and the first program's ratios
// to the second.
//   startup_probe RUNS PROGRAM [PROGRAM...]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

// Waits for the next window mapped on the root; false after the timeout.
bool WaitForMap(xcb_connection_t *connection, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
      const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
      std::free(event);
      if (mapped)
        return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(left));
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM [PROGRAM...]\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::vector<std::string> programs(argv + 2, argv + argc);
  int screenNumber = 0;
  xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  std::vector<std::vector<double>> times(programs.size()), memory(programs.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const auto start = Clock::now();
      const pid_t child = ::fork();
      if (child == 0) {
        ::execl(programs[p].c_str(), programs[p].c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
      }
      if (!WaitForMap(connection, 10000)) {
        std::fprintf(stderr, "%s showed no window\n", programs[p].c_str());
        ::kill(child, SIGKILL);
        return 1;
      }
      times[p].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(300)); // painted and settled
      memory[p].push_back(ResidentMiB(child));
      ::kill(child, SIGTERM);
      ::waitpid(child, nullptr, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        std::free(event);
    }
  }
  std::printf("%-40s %12s %12s\n", "program (median of runs)", "shown, ms", "RSS, MiB");
  for (std::size_t p = 0; p < programs.size(); ++p)
    std::printf("%-40s %12.1f %12.1f\n", programs[p].substr(programs[p].rfind('/') + 1).c_str(), Median(times[p]),
                Median(memory[p]));
  for (std::size_t p = 1; p < programs.size(); ++p)
    std::printf("ratio %s / %s: time %.2fx, memory %.2fx\n", programs[0].substr(programs[0].rfind('/') + 1).c_str(),
                programs[p].substr(programs[p].rfind('/') + 1).c_str(), Median(times[0]) / Median(times[p]),
                Median(memory[0]) / Median(memory[p]));
  xcb_disconnect(connection);
  return 0;
}
