// Times whole processes for the benchmark: runs each command RUNS times, taking turns so
// that a noisy moment on a shared machine hits all of them alike, and prints per command
//
//   LABEL median_ms min_ms max_ms peak_rss_kib median_cpu_ms median_ratio
//
// where median_ratio is the median, over the rounds, of the command's time in a round divided
// by the first command's time in the same round (1 for the first command itself).
//   measure RUNS DIR LABEL OUT PROGRAM ARGS... [--- LABEL OUT PROGRAM ARGS...]...
//
// Each run starts in DIR with standard output to OUT (a path, truncated each run) and standard
// input from /dev/null; the program is executed directly, with no shell around it. One round
// before the timed ones warms the caches. The peak resident memory is the largest any timed
// run of that command reached, and the CPU time user plus system, as wait4 reports them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string label;
  std::string out;
  std::vector<char*> argv;  // NULL-ended
  std::vector<double> ms;
  std::vector<double> cpu_ms;
  long peak_kib = 0;
};

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool RunOnce(Command& c, const char* dir, bool timed) {
  double start = Now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int to = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || to < 0 || chdir(dir) != 0) _exit(127);
    dup2(in, 0);
    dup2(to, 1);
    execvp(c.argv[0], c.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  if (timed) {
    c.ms.push_back(Now() - start);
    c.cpu_ms.push_back(Ms(usage.ru_utime) + Ms(usage.ru_stime));
    c.peak_kib = std::max(c.peak_kib, usage.ru_maxrss);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measure: %s ended with status %d\n", c.label.c_str(), status);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fputs("usage: measure RUNS DIR LABEL OUT PROGRAM ARGS... [--- LABEL OUT PROGRAM ...]\n",
               stderr);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  const char* dir = argv[2];
  std::vector<Command> commands(1);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "---") == 0) {
      commands.emplace_back();
    } else if (commands.back().label.empty()) {
      commands.back().label = argv[i];
    } else if (commands.back().out.empty()) {
      commands.back().out = argv[i];
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (auto& c : commands) {
    if (c.argv.empty()) {
      std::fprintf(stderr, "measure: no program for %s\n", c.label.c_str());
      return 2;
    }
    c.argv.push_back(nullptr);
  }

  for (int r = 0; r <= runs; ++r) {
    for (auto& c : commands) {
      if (!RunOnce(c, dir, r > 0)) return 1;
    }
  }
  const std::vector<double> first = commands.front().ms;
  for (auto& c : commands) {
    std::vector<double> ratios;
    for (std::size_t r = 0; r < c.ms.size(); ++r) ratios.push_back(c.ms[r] / first[r]);
    double median = Median(c.ms);
    std::printf("%s %.3f %.3f %.3f %ld %.3f %.3f\n", c.label.c_str(), median, c.ms.front(),
                c.ms.back(), c.peak_kib, Median(c.cpu_ms), Median(ratios));
  }
  return 0;
}
