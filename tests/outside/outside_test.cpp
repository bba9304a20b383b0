// The real program met from outside, as users, shells and the system meet it: signalled at
// chosen points, run side by side with itself in one folder, started with standard descriptors
// closed, on a terminal, under a file-size limit, over FIFOs, long names and a bind mount, and
// with calls of its own made to fail. Whatever happens a run is all or nothing: either the three
// new data files are in place, or the old ones stand byte for byte and nothing of the run is
// left behind (but for a SIGKILL, whose leftovers the next run clears).
//
// velkran4-hooked stops itself just before a chosen call, so a signal meets the run at that
// very point rather than wherever timing luck puts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;

constexpr const char* kProgram = VELKRAN4_PROGRAM;
constexpr const char* kHooked = VELKRAN4_HOOKED;
constexpr const char* kExamples = VELKRAN4_EXAMPLES;

// Long enough for a loaded machine running every test at once; a run takes milliseconds.
constexpr auto kDeadline = 60s;

constexpr const char* kCreated =
    "The output file KEPS.DAT has been successfully created.\n"
    "The output file ATTS.DAT has been successfully created.\n"
    "The output file RXTX.DAT has been successfully created.\n";

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// --- Inputs --------------------------------------------------------------------------------

std::string ExampleCfg() { return Slurp(fs::path(kExamples) / "velkran4.cfg"); }

// The example's element sets, three lines each.
std::vector<std::string> ExampleSets() {
  std::ifstream in(fs::path(kExamples) / "elements.txt", std::ios::binary);
  std::vector<std::string> sets;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    if (n % 3 == 0) sets.emplace_back();
    sets.back() += line + "\n";
  }
  return sets;
}

std::string FirstSets(std::size_t count) {
  std::string text;
  for (const std::string& set : ExampleSets()) {
    if (count-- == 0) break;
    text += set;
  }
  return text;
}

std::string AllSets() { return FirstSets(SIZE_MAX); }

std::string Repeated(const std::string& sets, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += sets;
  return text;
}

// 330 copies give keps.dat some 300 KiB: several writes of the program's 64 KiB blocks.
std::string RepeatedSets(int times) { return Repeated(AllSets(), times); }
constexpr int kBigRepeats = 330;

// Larger than one read of the program's, and one configured set over and over: a byte taken
// out at the start, or where a read of 4, 8 or 64 KiB ends, changes the data files.
std::string EveryByteCounts() { return Repeated(FirstSets(1), 600); }

// The example's records and more, up to 100: the program warns and waits for a key. The added
// names are in no element file, so the data files come out as the example's own.
std::string ManyRecordsCfg() {
  std::string cfg = ExampleCfg();
  auto record = [](int number, const std::string& name) {
    return std::to_string(number) + "\n" + name +
           "\n0\n0\n1\n2\n145.950\n29.500\n2\n1\n1\n432.150\n145.900\n3\n1\n1\n"
           "-------------------------\n";
  };
  for (int n = 9; n <= 99; ++n) cfg += record(n, "GEN-" + std::to_string(n));
  return cfg + record(0, "GEN-0");  // the hundredth record; number 0 is never searched
}

Files OldDataFiles() {
  return {{"keps.dat", "2\r\n101\r\n100\r\n"},
          {"atts.dat", "3\r\n101\r\n100\r\n"},
          {"rxtx.dat", "4\r\n101\r\n100\r\n"}};
}

// A station folder's starting files: its configuration, the element file and old data files.
Files Station(const std::string& cfg, const std::string& sets, bool old_files = true) {
  Files files = {{"velkran4.cfg", cfg}, {"sets.txt", sets}};
  if (old_files) files.merge(OldDataFiles());
  return files;
}

// --- Folders -------------------------------------------------------------------------------

// A fresh folder holding the given files; removed with all in it at the end.
class Scratch {
 public:
  explicit Scratch(const Files& files = {}) {
    std::string tmpl = fs::temp_directory_path() / "velkran4-outside-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    dir_ = tmpl;
    for (const auto& [name, text] : files) Put(dir_ / name, text);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

  // Every entry with its bytes, or what it is if no plain file: a temporary file left behind
  // shows as an extra name, a link or FIFO replaced by a file as a changed entry.
  Files Contents() const {
    Files all;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename();
      if (e.is_symlink()) {
        all[name] = "(link to " + fs::read_symlink(e.path()).string() + ")";
      } else if (e.is_fifo()) {
        all[name] = "(FIFO)";
      } else {
        all[name] = e.is_regular_file() ? Slurp(e.path()) : "(neither file, link nor FIFO)";
      }
    }
    return all;
  }

 private:
  fs::path dir_;
};

// Where two folders' contents part, in a few words rather than a dump of every byte.
std::string Diff(const Files& got, const Files& want) {
  std::string diff;
  for (const auto& [name, bytes] : got) {
    auto it = want.find(name);
    if (it == want.end()) {
      diff += "extra " + name + " (" + std::to_string(bytes.size()) + " bytes); ";
    } else if (it->second != bytes) {
      diff += name + " differs (" + std::to_string(bytes.size()) + " bytes, expected " +
              std::to_string(it->second.size()) + "); ";
    }
  }
  for (const auto& [name, bytes] : want) {
    if (got.count(name) == 0) diff += "missing " + name + "; ";
  }
  return diff;
}

// `files` with the data files that `trio` holds in their place.
Files Replaced(Files files, const Files& trio) {
  for (const auto& [name, bytes] : trio) files[name] = bytes;
  return files;
}

// The temporary and backup names the program writes beside a data file:
// NAME.<digits>.<digits>.tmp, NAME being a data file's; and its journal, velkran4.<digits>.jnl.
bool IsOurTemporary(std::string_view name) {
  auto digits = [&name] {
    std::size_t n = name.find_first_not_of("0123456789");
    if (n == 0 || n == std::string_view::npos || name[n] != '.') return false;
    name.remove_prefix(n + 1);
    return true;
  };
  if (name.substr(0, 9) == "velkran4.") {
    name.remove_prefix(9);
    return digits() && name == "jnl";
  }
  for (std::string_view data : {"keps.dat.", "atts.dat.", "rxtx.dat."}) {
    if (name.substr(0, data.size()) != data) continue;
    name.remove_prefix(data.size());
    return digits() && digits() && name == "tmp";
  }
  return false;
}

bool HasTemporaries(const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (IsOurTemporary(name)) return true;
  }
  return false;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A pseudo-terminal: a program gets its slave side as its terminal, the test reads the master.
struct Pty {
  Fd master;
  Fd slave;
  bool Open() {
    int m = -1, sl = -1;
    if (openpty(&m, &sl, nullptr, nullptr, nullptr) != 0) return false;
    master.Reset(m);
    slave.Reset(sl);
    (void)fcntl(m, F_SETFD, FD_CLOEXEC);
    (void)fcntl(sl, F_SETFD, FD_CLOEXEC);
    return true;
  }
};

// --- Processes -----------------------------------------------------------------------------

constexpr int kDevNull = -1;  // a standard descriptor on /dev/null
constexpr int kClosed = -2;   // a standard descriptor closed when the program starts
constexpr int kCapture = -3;  // a standard descriptor the test reads

struct Launch {
  std::vector<std::string> argv;  // argv[0] is the file executed
  fs::path dir;
  std::string hooks;  // VELKRAN4_HOOKS; empty: unset
  std::string trace;  // VELKRAN4_HOOKS_TRACE; empty: unset
  int in = kDevNull;  // or a descriptor to give as standard input
  int out = kCapture;
  int err = kCapture;
  rlim_t file_size = RLIM_INFINITY;
  bool terminal = false;  // `in` becomes the controlling terminal of a new session
};

Launch Velkran4(const Scratch& station, const std::string& hooks = "",
                const std::string& sets = "sets.txt") {
  Launch l;
  l.argv = {hooks.empty() ? kProgram : kHooked, sets};
  l.dir = station.dir();
  l.hooks = hooks;
  return l;
}

struct Ending {
  bool ended = false;
  int wstatus = 0;
  std::string out, err;
};

std::string Exit(int status) { return "exit " + std::to_string(status); }
std::string Killed(int sig) { return std::string("killed by SIG") + sigabbrev_np(sig); }
std::string How(const Ending& e) {
  if (!e.ended) return "not ended";
  if (WIFEXITED(e.wstatus)) return Exit(WEXITSTATUS(e.wstatus));
  if (WIFSIGNALED(e.wstatus)) return Killed(WTERMSIG(e.wstatus));
  return "wait status " + std::to_string(e.wstatus);
}

constexpr int kCannotStart = 126;

// One started program. Whatever becomes of the test, it is killed if still there and reaped.
class Child {
 public:
  explicit Child(const Launch& l) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "VELKRAN4_HOOKS", 14) != 0) env.emplace_back(*e);
    }
    if (!l.hooks.empty()) env.push_back("VELKRAN4_HOOKS=" + l.hooks);
    if (!l.trace.empty()) env.push_back("VELKRAN4_HOOKS_TRACE=" + l.trace);
    std::vector<char*> argv_p, env_p;
    for (const std::string& a : l.argv) argv_p.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) env_p.push_back(const_cast<char*>(e.c_str()));
    argv_p.push_back(nullptr);
    env_p.push_back(nullptr);
    const std::string dir = l.dir.string();

    const int given[3] = {l.in, l.out, l.err};
    int src[3] = {l.in, l.out, l.err};
    for (int i = 1; i < 3; ++i) {
      int p[2];
      if (src[i] != kCapture) continue;
      if (pipe2(p, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        if (i == 2 && given[1] == kCapture) ::close(src[1]);
        return;
      }
      sources_.push_back({p[0], true, i == 1 ? &out_ : &err_});
      src[i] = p[1];
    }
    (void)std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) Exec(l, src, argv_p.data(), env_p.data(), dir.c_str());
    for (int i = 1; i < 3; ++i) {
      if (given[i] == kCapture) ::close(src[i]);  // the child's end
    }
    if (pid_ < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
    } else {
      state_ = State::running;
    }
  }
  ~Child() {
    Kill();
    for (Source& s : sources_) {
      if (s.owned && s.fd >= 0) ::close(s.fd);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Bytes that arrive on `fd` (a terminal's master side, a FIFO) are collected while waiting,
  // into what the child printed unless `into` says otherwise.
  void Watch(int fd, std::string* into = nullptr) {
    sources_.push_back({fd, false, into != nullptr ? into : &out_});
  }

  void Signal(int sig) {
    if (state_ == State::ended) return;
    (void)kill(pid_, sig);
    // Any other signal waits, as the program does, for the SIGCONT.
    if (sig == SIGCONT || sig == SIGKILL) state_ = State::running;
  }

  // True once the program has stopped itself at its hook.
  bool Stopped(std::chrono::milliseconds limit = kDeadline) {
    return Until([this] { return state_ == State::stopped; }, limit);
  }
  // True if it neither ended nor stopped within `span`.
  bool RunningAfter(std::chrono::milliseconds span) {
    Until([] { return false; }, span);
    return state_ == State::running;
  }
  bool Printed(const std::string& text, std::chrono::milliseconds limit = kDeadline) {
    return Until([&] { return out_.find(text) != std::string::npos; }, limit);
  }
  // Reads what the program prints until `done` holds or the program ends; false if it did not.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
      Poll();
      if (done()) return true;
      if (state_ == State::ended || Clock::now() >= until) return false;
      Drain(10);
    }
  }

  Ending Wait(std::chrono::milliseconds limit = kDeadline) {
    if (!Until([this] { return state_ != State::running; }, limit)) {
      ADD_FAILURE() << "pid " << pid_ << " still running after " << limit.count() << " ms: killed";
    } else if (state_ == State::stopped) {
      ADD_FAILURE() << "pid " << pid_ << " stopped where no stop was expected: killed";
    }
    Kill();
    // The pipes end once the program is gone (or, at worst, whatever it left holding them).
    const auto until = Clock::now() + 5s;
    while (Clock::now() < until && OwnedOpen()) Drain(10);
    Drain(0);
    return {true, wstatus_, out_, err_};
  }

  std::string Report() const {
    std::string how = state_ == State::ended     ? How({true, wstatus_, {}, {}})
                      : state_ == State::stopped ? "stopped"
                                                 : "running";
    return how + "; printed: " + out_.substr(out_.size() > 2000 ? out_.size() - 2000 : 0) +
           "; on stderr: " + err_;
  }

 private:
  enum class State { running, stopped, ended };
  struct Source {
    int fd;
    bool owned;
    std::string* into;
  };

  [[noreturn]] static void Exec(const Launch& l, int (&src)[3], char** argv, char** env,
                                const char* dir) {
    if (l.terminal && setsid() < 0) _exit(kCannotStart);
    // Any descriptor handed down may be 0 to 2 itself (a test run with them closed), so all
    // are moved out of the way before the standard three are laid.
    int moved[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
      int fd = src[i];
      if (fd == kDevNull) fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
      if (fd >= 0) moved[i] = fcntl(fd, F_DUPFD, 10);
      if (src[i] != kClosed && moved[i] < 0) _exit(kCannotStart);
    }
    for (int i = 0; i < 3; ++i) {
      if (moved[i] >= 0 && dup2(moved[i], i) != i) _exit(kCannotStart);
    }
    (void)close_range(3, UINT_MAX, 0);
    for (int i = 0; i < 3; ++i) {
      if (src[i] == kClosed) ::close(i);
    }
    if (l.terminal && ioctl(0, TIOCSCTTY, 0) != 0) _exit(kCannotStart);
    // The program must see the signals as a fresh shell gives them, whatever this test
    // inherited (a background job ignores SIGINT and SIGQUIT, for one).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
      (void)sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    (void)sigprocmask(SIG_SETMASK, &none, nullptr);
    // A SIGQUIT would otherwise leave a core file in the station folder.
    rlimit no_core{0, 0};
    rlimit size{l.file_size, l.file_size};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0 ||
        chdir(dir) != 0) {
      _exit(kCannotStart);
    }
    execve(argv[0], argv, env);
    _exit(kCannotStart + 1);
  }

  void Poll() {
    if (state_ == State::ended) return;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG | WUNTRACED) != pid_) return;
    if (WIFSTOPPED(st)) {
      state_ = State::stopped;
    } else {
      wstatus_ = st;
      state_ = State::ended;
    }
  }

  void Kill() {
    if (state_ == State::ended) return;
    (void)kill(pid_, SIGKILL);
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    wstatus_ = st;
    state_ = State::ended;
  }

  bool OwnedOpen() const {
    for (const Source& s : sources_) {
      if (s.owned && s.fd >= 0) return true;
    }
    return false;
  }

  void Drain(int timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<Source*> of;
    for (Source& s : sources_) {
      if (s.fd < 0) continue;
      fds.push_back({s.fd, POLLIN, 0});
      of.push_back(&s);
    }
    if (poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout_ms) <= 0) return;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Source& s = *of[i];
      char buf[65536];
      ssize_t n = ::read(s.fd, buf, sizeof buf);
      if (n > 0) {
        s.into->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (s.owned) ::close(s.fd);
        s.fd = -1;
      }
    }
  }

  pid_t pid_ = -1;
  State state_ = State::ended;  // running only once there is a child: never a kill of pid -1
  int wstatus_ = 0;
  std::string out_, err_;
  std::vector<Source> sources_;
};

Ending RunToEnd(const Launch& l) {
  Child c(l);
  return c.Wait();
}

// The data files a clean run of the real program writes from these inputs, alone in a folder
// of its own: what every good run under a fault must leave.
void CleanRun(const std::string& cfg, const std::string& sets, Files* trio) {
  Scratch s(Station(cfg, sets, false));
  Ending e = RunToEnd(Velkran4(s));
  ASSERT_EQ(How(e), Exit(0)) << e.out << e.err;
  Files all = s.Contents();
  for (const char* name : {"keps.dat", "atts.dat", "rxtx.dat"}) {
    ASSERT_EQ(all.count(name), 1U) << name;
    (*trio)[name] = all[name];
  }
}

void ExpectSucceeded(const Ending& e, const Scratch& s, const Files& want) {
  EXPECT_EQ(How(e), Exit(0)) << e.out << e.err;
  EXPECT_TRUE(EndsWith(e.out, kCreated)) << e.out;
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(Diff(s.Contents(), want), "");
}

// What a run said, with the process id in its files' names as PPPPPPP.
std::string WithoutPid(std::string said) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t at = 0; at + 9 <= said.size(); ++at) {
    if (said[at] != '.' || said[at + 8] != '.') continue;
    if (std::all_of(said.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    said.begin() + static_cast<std::ptrdiff_t>(at) + 8, digit)) {
      said.replace(at + 1, 7, "PPPPPPP");
    }
  }
  return said;
}

// `err`: what standard error must say, which file failed and why, where the commit failed.
void ExpectFailed(const Ending& e, const Scratch& s, const Files& before, const char* message,
                  const char* err = "") {
  EXPECT_EQ(How(e), Exit(1)) << e.out << e.err;
  EXPECT_TRUE(EndsWith(e.out, message)) << e.out;
  EXPECT_EQ(e.out.find("successfully created"), std::string::npos) << e.out;
  EXPECT_EQ(e.err, err);
  EXPECT_EQ(Diff(s.Contents(), before), "");
}

// --- Signals -------------------------------------------------------------------------------

struct SignalPoint {
  const char* where;
  const char* hook;
  bool big;          // an element file that takes several writes of each data file
  bool temporaries;  // the run's files are there when the signal comes
  bool committed;    // the commit has begun: the run must finish and report it
};
// clang-format off
const SignalPoint kSignalPoints[] = {
    {"before the lock is taken",              "flock:1:stop",              false, false, false},
    {"before keps.dat is opened",             "open@keps.dat:1:stop",      false, false, false},
    {"with keps.dat and atts.dat begun",      "open@rxtx.dat:1:stop",      false, true,  false},
    {"between two writes of keps.dat",        "write@keps.dat:2:stop",     true,  true,  false},
    {"all written, before the commit",        "fdatasync@rxtx.dat:1:stop", false, true,  false},
    {"at the first rename",                   "rename:1:stop",             false, true,  true},
    {"at the last rename",                    "rename@rxtx.dat:1:stop",    false, true,  true},
};
// clang-format on
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

TEST(Signals, EndTheRunBeforeTheCommitAndWaitAfterIt) {
  Files small, big;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &small));
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), RepeatedSets(kBigRepeats), &big));
  for (const SignalPoint& p : kSignalPoints) {
    for (int sig : kEndingSignals) {
      SCOPED_TRACE(std::string("SIG") + sigabbrev_np(sig) + " " + p.where + " (" + p.hook + ")");
      Scratch s(Station(ExampleCfg(), p.big ? RepeatedSets(kBigRepeats) : AllSets()));
      const Files before = s.Contents();
      Child c(Velkran4(s, p.hook));
      ASSERT_TRUE(c.Stopped()) << c.Report();
      // Otherwise "no temporary left" would prove nothing.
      if (p.temporaries) {
        ASSERT_TRUE(HasTemporaries(s.Contents())) << "the signal would meet no file of the run";
      }
      c.Signal(sig);
      c.Signal(SIGCONT);
      Ending e = c.Wait();
      if (p.committed) {
        ExpectSucceeded(e, s, Replaced(before, p.big ? big : small));
      } else {
        EXPECT_EQ(How(e), Killed(sig)) << e.out << e.err;
        EXPECT_EQ(e.out.find("successfully created"), std::string::npos) << e.out;
        EXPECT_EQ(Diff(s.Contents(), before), "");
      }
    }
  }
}

// Names beside the data files that are not the program's own and must outlive any run.
Files Unrelated() {
  return {{"keps.dat.bak", "a user's copy\n"},
          {"notes.tmp", "a user's notes\n"},
          {"keps.dat.tmp", "no number\n"},
          {"atts.dat.12.tmp", "one number only\n"},
          {"rxtx.dat.0000001.00.tmp.keep", "more after it\n"},
          {"velkran4.cfg.0000001.00.tmp", "not a data file's\n"}};
}

struct KillPoint {
  const char* where;
  const char* hook;  // nullptr: no run is killed; stale files of an earlier one are planted
  bool keps_new;     // keps.dat was renamed in before the kill
  const char* said;  // what the next run says first of what it found
};
constexpr const char* kPutInPlace = "velkran4: an interrupted run's data files were put in place\n";
// clang-format off
const KillPoint kKillPoints[] = {
    // Before the commit point: the old files stand, and the leftovers go without a word.
    {"killed at the first rename",             "rename:1:stop", false, ""},
    // atts.dat and rxtx.dat stay old until the next run, which completes the killed one's set.
    {"killed at the second rename",            "rename:2:stop", true,  kPutInPlace},
    {"stale files of a run killed long ago",   nullptr,         false, ""},
};
// clang-format on

TEST(Signals, KillLeavesStaleFilesThatTheNextRunClears) {
  Files all, three;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &all));
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), FirstSets(3), &three));
  for (const KillPoint& p : kKillPoints) {
    SCOPED_TRACE(p.where);
    Files start = Station(ExampleCfg(), AllSets());
    start.merge(Unrelated());
    start["three.txt"] = FirstSets(3);
    if (p.hook == nullptr) {
      start["keps.dat.0000001.00.tmp"] = "half a keps.dat";
      start["atts.dat.1234567.99.tmp"] = "3\r\n101\r\n";
      start["rxtx.dat.0000042.03.tmp"] = "";
    }
    Scratch s(start);
    const Files before = s.Contents();
    if (p.hook != nullptr) {
      Child c(Velkran4(s, p.hook));
      ASSERT_TRUE(c.Stopped()) << c.Report();
      c.Signal(SIGKILL);
      EXPECT_EQ(How(c.Wait()), Killed(SIGKILL));
      Files killed = s.Contents();
      Files expected = before;
      if (p.keps_new) expected["keps.dat"] = all["keps.dat"];
      for (const char* name : {"keps.dat", "atts.dat", "rxtx.dat"}) {
        EXPECT_EQ(killed[name], expected[name]) << name;
      }
      EXPECT_TRUE(HasTemporaries(killed)) << "nothing stale for the next run to clear";
      for (const auto& [name, bytes] : killed) {
        EXPECT_TRUE(before.count(name) == 1 || IsOurTemporary(name)) << name;
      }
    }
    // The next run, over other sets, must give one consistent trio and clear only our own.
    Ending e = RunToEnd(Velkran4(s, "", "three.txt"));
    Files want = Station(ExampleCfg(), AllSets());
    want.merge(Unrelated());
    want["three.txt"] = FirstSets(3);
    ExpectSucceeded(e, s, Replaced(want, three));
    EXPECT_EQ(e.out.substr(0, std::strlen(p.said)), p.said) << e.out;
    EXPECT_EQ(e.out.find("velkran4: "), *p.said ? 0 : std::string::npos) << e.out;
  }
}

TEST(Signals, FileSizeLimitIsAFailedWrite) {
  // Above every old data file, below what the new keps.dat grows to.
  constexpr rlim_t kLimit = 4096;
  Scratch s(Station(ExampleCfg(), RepeatedSets(10)));
  const Files before = s.Contents();
  Launch l = Velkran4(s);
  l.file_size = kLimit;
  Ending e = RunToEnd(l);
  e.err = WithoutPid(e.err);
  ExpectFailed(e, s, before, "Can't write KEPS.DAT file\n",
               "velkran4: cannot write keps.dat.PPPPPPP.00.tmp: File too large\n");
}

struct ReaderGone {
  const char* why;
  const char* hook;  // where the run stops while its reader goes; nullptr: gone at the start
};
// Off a terminal the progress lines go out in blocks of 64 KiB: the first has, and the last has
// not, when every record is written.
// clang-format off
const ReaderGone kReadersGone[] = {
    {"standard output a pipe nobody reads",                nullptr},
    {"the reader takes one byte and goes during the run",  "fdatasync@rxtx.dat:1:stop"},
};
// clang-format on

TEST(Signals, ReaderOfStandardOutputGone) {
  Files big;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), RepeatedSets(kBigRepeats), &big));
  for (const ReaderGone& t : kReadersGone) {
    SCOPED_TRACE(t.why);
    Scratch s(Station(ExampleCfg(), RepeatedSets(kBigRepeats)));
    const Files before = s.Contents();
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    Fd reader(p[0]);
    Fd writer(p[1]);
    Launch l = Velkran4(s, t.hook != nullptr ? t.hook : "");
    l.out = writer.get();
    if (t.hook == nullptr) reader.Close();
    Child c(l);
    writer.Close();
    if (t.hook != nullptr) {
      ASSERT_TRUE(c.Stopped()) << c.Report();
      pollfd one{reader.get(), POLLIN, 0};
      ASSERT_EQ(poll(&one, 1, 10000), 1) << "nothing printed before the stop";
      char byte = 0;
      ASSERT_EQ(::read(reader.get(), &byte, 1), 1);
      reader.Close();
      c.Signal(SIGCONT);
    }
    Ending e = c.Wait();
    EXPECT_EQ(How(e), Exit(0)) << e.err;
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(Diff(s.Contents(), Replaced(before, big)), "");
  }
}

// --- Descriptors ---------------------------------------------------------------------------

struct ClosedCase {
  const char* why;
  bool in, out, err;  // closed at the start
  bool pause;         // a configuration that makes the program wait for a key
};
// clang-format off
const ClosedCase kClosedCases[] = {
    // Were the element file opened as descriptor 0, the key would be its first byte.
    {"standard input closed, with the key pause",  true,  false, false, true},
    {"standard output closed",                     false, true,  false, false},
    {"standard error closed",                      false, false, true,  false},
    {"all three closed, with the key pause",       true,  true,  true,  true},
};
// clang-format on

TEST(Descriptors, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
  for (const ClosedCase& t : kClosedCases) {
    SCOPED_TRACE(t.why);
    const std::string cfg = t.pause ? ManyRecordsCfg() : ExampleCfg();
    Files trio;  // stdin on /dev/null: the pause meets the end of the input
    ASSERT_NO_FATAL_FAILURE(CleanRun(cfg, EveryByteCounts(), &trio));
    Scratch s(Station(cfg, EveryByteCounts()));
    const Files before = s.Contents();
    Launch l = Velkran4(s);
    if (t.in) l.in = kClosed;
    if (t.out) l.out = kClosed;
    if (t.err) l.err = kClosed;
    Ending e = RunToEnd(l);
    EXPECT_EQ(How(e), Exit(0)) << e.out << e.err;
    if (!t.out) {
      EXPECT_TRUE(EndsWith(e.out, kCreated)) << e.out;
    }
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(Diff(s.Contents(), Replaced(before, trio)), "");
  }
}

// --- Terminal ------------------------------------------------------------------------------

struct KeyCase {
  const char* why;
  int sig;             // sent during the pause; 0: none
  const char* typed;   // written to the terminal during the pause; nullptr: nothing
  std::string ending;  // how the run must end
};

TEST(Terminal, ThePauseForAKey) {
  // clang-format off
  const KeyCase cases[] = {
      {"SIGTERM during the pause", SIGTERM, nullptr, Killed(SIGTERM)},
      {"Ctrl-C is no key",         0,       "\x03",  Killed(SIGINT)},
      {"a key goes on",            0,       "x",     Exit(0)},
  };
  // clang-format on
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ManyRecordsCfg(), AllSets(), &trio));
  for (const KeyCase& t : cases) {
    SCOPED_TRACE(t.why);
    Pty pty;
    if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    const int m = pty.master.get();
    const int sl = pty.slave.get();
    termios start{};
    ASSERT_EQ(tcgetattr(sl, &start), 0);
    ASSERT_NE(start.c_lflag & ECHO, 0U);
    ASSERT_NE(start.c_lflag & ICANON, 0U);

    Scratch s(Station(ManyRecordsCfg(), AllSets()));
    const Files before = s.Contents();
    Launch l = Velkran4(s);
    l.in = sl;
    l.out = sl;
    l.terminal = true;
    Child c(l);
    c.Watch(m);
    ASSERT_TRUE(c.Printed("Press any key to continue")) << c.Report();
    // Once the program has put the terminal in its key mode, so that restoring it is tested.
    termios now{};
    ASSERT_TRUE(
        c.Until([&] { return tcgetattr(sl, &now) == 0 && (now.c_lflag & ECHO) == 0; }, kDeadline))
        << c.Report();
    if (t.sig != 0) c.Signal(t.sig);
    if (t.typed != nullptr) {
      ASSERT_EQ(::write(m, t.typed, std::strlen(t.typed)), std::ssize(std::string(t.typed)));
    }
    Ending e = c.Wait();
    EXPECT_EQ(How(e), t.ending) << e.out << e.err;
    EXPECT_EQ(e.err, "");
    termios after{};
    ASSERT_EQ(tcgetattr(sl, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0U) << "echo left off";
    EXPECT_NE(after.c_lflag & ICANON, 0U) << "line mode left off";
    EXPECT_NE(after.c_lflag & ISIG, 0U) << "signal keys left off";
    if (t.ending == Exit(0)) {
      EXPECT_NE(e.out.find("The output file RXTX.DAT has been successfully created."),
                std::string::npos)
          << e.out;
      EXPECT_EQ(Diff(s.Contents(), Replaced(before, trio)), "");
    } else {
      EXPECT_EQ(Diff(s.Contents(), before), "");
    }
  }
}

// An element file's name line reaches the screen in two messages, "Line 1 not present ..." and
// the dry run's findings. On a terminal no byte of it may act as a control; through a pipe the
// run's message keeps its bytes, which callers read, and the dry run escapes them anywhere.
struct NameBytes {
  const char* why;
  const char* name;       // the name line, without its line end
  const char* on_screen;  // as a terminal must show it
};
// clang-format off
const NameBytes kNameBytes[] = {
    {"a title set, then a bell",      "\x1b]0;pwned\x07",    "\\x1b]0;pwned\\x07"},
    {"the screen cleared",            "\x1b[2J",             "\\x1b[2J"},
    {"a backspace over a letter",     "AO-0\b8",             "AO-0\\x088"},
    {"a CR, which the reader drops",  "AO\r-07",             "AO-07"},
    {"DEL",                           "AO-07\x7f",           "AO-07\\x7f"},
    {"a C1 control, one-byte CSI",    "AO\x9b" "2J",         "AO\\x9b2J"},
    {"a lone UTF-8 lead byte passes", "AO-\xc3",             "AO-\xc3"},
    {"UTF-8 passes",                  "\xc3\xa9t\xc3\xa9",    "\xc3\xa9t\xc3\xa9"},
    {"a backslash, doubled",          "AO\\07",             "AO\\\\07"},
};
// clang-format on

// What a terminal shows of what the program wrote: each line end as CR LF.
std::string AsTerminalShows(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(Terminal, BytesOfAFileNeverActOnIt) {
  for (const NameBytes& t : kNameBytes) {
    SCOPED_TRACE(t.why);
    const std::string sets = std::string(t.name) + "\nnot line 1\nnot line 2\n";
    std::string name = t.name;
    name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
    const std::string message = "Line 1 not present for satellite ";

    Scratch s(Station(ExampleCfg(), sets));
    const Files before = s.Contents();
    Ending piped = RunToEnd(Velkran4(s));
    EXPECT_EQ(How(piped), Exit(255));
    EXPECT_EQ(piped.out, message + name + "\n");
    Launch check = Velkran4(s);
    check.argv = {kProgram, "--check", "sets.txt"};
    Ending checked = RunToEnd(check);
    EXPECT_EQ(How(checked), Exit(1));
    EXPECT_NE(checked.out.find(t.on_screen), std::string::npos) << checked.out;

    for (Launch l : {Velkran4(s), check}) {
      Pty pty;
      if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
      l.in = pty.slave.get();
      l.out = pty.slave.get();
      l.terminal = true;
      Child c(l);
      c.Watch(pty.master.get());
      Ending e = c.Wait();
      if (l.argv.size() == 2) {
        EXPECT_EQ(How(e), Exit(255));
        EXPECT_EQ(e.out, "\x1b[H\x1b[2J" + AsTerminalShows(message + t.on_screen + "\n"));
      } else {
        EXPECT_EQ(How(e), Exit(1));
        EXPECT_EQ(e.out, AsTerminalShows(checked.out));
      }
      // Past the program's own clearing of the screen, no control but the line end.
      std::string shown = e.out.substr(e.out.rfind("\x1b[2J") == 3 ? 7 : 0);
      for (char ch : shown) {
        auto b = static_cast<unsigned char>(ch);
        EXPECT_TRUE(ch == '\r' || ch == '\n' || (b >= 0x20 && b != 0x7F && (b < 0x80 || b > 0x9F)))
            << "byte " << static_cast<int>(b) << " in " << e.out;
      }
    }
    EXPECT_EQ(Diff(s.Contents(), before), "");
  }
}

// --- Files that are not plain files --------------------------------------------------------

enum class Reader { none, stays, goes };  // the program at the FIFO's other end

struct FifoCase {
  const char* why;
  const char* name;  // the data file that is a FIFO
  Reader reader;
  const char* message;  // nullptr: the run succeeds
  const char* err;      // on standard error: the write that failed, if one did
};
// clang-format off
const FifoCase kFifoCases[] = {
    {"rxtx.dat a FIFO nobody reads",       "rxtx.dat", Reader::none,  "Can't write RXTX.DAT file\n", ""},
    {"keps.dat a FIFO nobody reads",       "keps.dat", Reader::none,  "Can't write KEPS.DAT file\n", ""},
    {"rxtx.dat a FIFO with a reader",      "rxtx.dat", Reader::stays, nullptr, ""},
    {"keps.dat a FIFO with a reader",      "keps.dat", Reader::stays, nullptr, ""},
    // A write error like any other, not a SIGPIPE that would end the run with its files about.
    {"rxtx.dat a FIFO whose reader goes",  "rxtx.dat", Reader::goes,  "Can't write RXTX.DAT file\n",
     "velkran4: cannot write rxtx.dat: Broken pipe\n"},
};
// clang-format on

TEST(SpecialFiles, FifoIsWrittenDirectlyOrFailsAtOnce) {
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  for (const FifoCase& t : kFifoCases) {
    SCOPED_TRACE(t.why);
    Scratch s(Station(ExampleCfg(), AllSets()));
    fs::remove(s / t.name);
    ASSERT_EQ(mkfifo((s / t.name).c_str(), 0644), 0) << std::strerror(errno);
    const Files before = s.Contents();
    Fd reader;
    if (t.reader != Reader::none) {
      reader.Reset(::open((s / t.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_GE(reader.get(), 0) << std::strerror(errno);
    }
    const std::string first_write = std::string("write@") + t.name + ":1:stop";
    Child c(Velkran4(s, t.reader == Reader::goes ? first_write : ""));
    std::string received;
    if (t.reader == Reader::stays) c.Watch(reader.get(), &received);
    if (t.reader == Reader::goes) {
      ASSERT_TRUE(c.Stopped()) << c.Report();
      reader.Close();
      c.Signal(SIGCONT);
    }
    // A writer that waits for a reader never coming would hang here until the deadline.
    Ending e = c.Wait(20s);
    if (t.message != nullptr) {
      ExpectFailed(e, s, before, t.message, t.err);
      continue;
    }
    Files want = Replaced(before, trio);
    want[t.name] = "(FIFO)";
    ExpectSucceeded(e, s, want);
    EXPECT_EQ(received, trio[t.name]);
  }
}

struct LongName {
  const char* why;
  const char* name;  // the data file that is a link
  std::size_t length;
};
// clang-format off
const LongName kLongNames[] = {
    {"keps.dat a link to a 250-character name",       "keps.dat", 250},
    {"rxtx.dat a link to a name as long as may be",   "rxtx.dat", NAME_MAX},
};
// clang-format on

TEST(SpecialFiles, LinkToALongNameIsFollowedAndKept) {
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  for (const LongName& t : kLongNames) {
    SCOPED_TRACE(t.why);
    Scratch s(Station(ExampleCfg(), AllSets()));
    const std::string target(t.length, 'n');
    fs::rename(s / t.name, s / target);
    fs::create_symlink(target, s / t.name);
    const Files before = s.Contents();
    Ending e = RunToEnd(Velkran4(s));
    Files want = Replaced(before, trio);
    want[t.name] = before.at(t.name);
    want[target] = trio[t.name];
    ExpectSucceeded(e, s, want);
  }
}

std::string OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    fs::path p = fs::path(dirs.substr(at, end - at)) / tool;
    if (access(p.c_str(), X_OK) == 0) return p;
    at = end + 1;
  }
  return {};
}

TEST(SpecialFiles, BindMountedDataFileIsWrittenInPlace) {
  const std::string unshare = OnPath("unshare");
  if (geteuid() != 0 || unshare.empty()) {
    GTEST_SKIP() << "a bind mount needs root and unshare(1)";
  }
  // sh -c SCRIPT sh SOURCE PROGRAM: the mount lives and dies with the run's own namespace.
  auto in_namespace = [&](const Scratch& dir, const std::string& script, const fs::path& source,
                          const std::string& program) {
    Launch l;
    l.argv = {unshare, "-m", "/bin/sh", "-c", script, "sh", source.string(), program};
    l.dir = dir.dir();
    return l;
  };
  {
    Scratch probe({{"source", ""}, {"target", ""}});
    Ending e = RunToEnd(in_namespace(probe, "mount --bind \"$1\" target", probe / "source", ""));
    if (How(e) != Exit(0)) {
      GTEST_SKIP() << "no private mount namespace here: " << How(e) << ": " << e.err;
    }
  }
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  Scratch elsewhere({{"rxtx.dat", OldDataFiles().at("rxtx.dat")}});
  Files start = Station(ExampleCfg(), AllSets());
  start["rxtx.dat"] = "under the mount\r\n";
  Scratch s(start);
  const Files before = s.Contents();
  Ending e = RunToEnd(in_namespace(s, "mount --bind \"$1\" rxtx.dat && exec \"$2\" sets.txt",
                                   elsewhere / "rxtx.dat", kProgram));
  Files want = Replaced(before, trio);
  want["rxtx.dat"] = before.at("rxtx.dat");  // seen from outside the namespace
  ExpectSucceeded(e, s, want);
  EXPECT_EQ(Slurp(elsewhere / "rxtx.dat"), trio["rxtx.dat"]);
}

// --- Calls of the commit that fail ---------------------------------------------------------

struct CommitFault {
  const char* why;
  const char* hooks;
  const char* message;  // nullptr: the run succeeds all the same
  const char* err;      // on standard error: the file and the reason
};
// clang-format off
const CommitFault kCommitFaults[] = {
    {"the first rename fails",   "rename@keps.dat:1:EACCES", "Can't write KEPS.DAT file\n",
     "velkran4: cannot rename keps.dat.PPPPPPP.00.tmp over keps.dat: Permission denied\n"},
    {"the second rename fails",  "rename@atts.dat:1:EBUSY",  "Can't write ATTS.DAT file\n",
     "velkran4: cannot rename atts.dat.PPPPPPP.00.tmp over atts.dat: Device or resource busy\n"},
    {"the third rename fails",   "rename@rxtx.dat:1:EBUSY",  "Can't write RXTX.DAT file\n",
     "velkran4: cannot rename rxtx.dat.PPPPPPP.00.tmp over rxtx.dat: Device or resource busy\n"},
    // The folder's, flushed for keps.dat first: the first file it holds is named.
    {"the folder's fsync fails", "fsync:1:EIO",              "Can't write KEPS.DAT file\n",
     "velkran4: cannot flush the folder .: Input/output error\n"},
    // Before the commit: a temporary's write, or its flush at the close, said as it failed.
    {"a write of keps.dat fails", "write@keps.dat:1:ENOSPC", "Can't write KEPS.DAT file\n",
     "velkran4: cannot write keps.dat.PPPPPPP.00.tmp: No space left on device\n"},
    {"the flush of atts.dat fails", "fdatasync@atts.dat:1:EROFS", "Can't write ATTS.DAT file\n",
     "velkran4: cannot write atts.dat.PPPPPPP.00.tmp: Read-only file system\n"},
    {"the close of rxtx.dat fails", "close@rxtx.dat:1:EIO", "Can't write RXTX.DAT file\n",
     "velkran4: cannot write rxtx.dat.PPPPPPP.00.tmp: Input/output error\n"},
    // The folder turned read-only or full before a temporary could be made beside its target.
    {"atts.dat's temporary cannot be made", "open@atts.dat:1:EROFS", "Can't write ATTS.DAT file\n",
     "velkran4: cannot make atts.dat's temporary in .: Read-only file system\n"},
    // A file system without hard links: no backup, but nothing lost by that alone.
    {"a backup link fails",      "link:1:EPERM",             nullptr, ""},
    {"every backup link fails",  "link:1:EPERM,link:2:EPERM,link:3:EPERM", nullptr, ""},
};
// clang-format on

TEST(CommitFaults, AFailedStepPutsTheOldFilesBack) {
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  for (const CommitFault& t : kCommitFaults) {
    SCOPED_TRACE(std::string(t.why) + " (" + t.hooks + ")");
    Scratch s(Station(ExampleCfg(), AllSets()));
    const Files before = s.Contents();
    Ending e = RunToEnd(Velkran4(s, t.hooks));
    e.err = WithoutPid(e.err);
    if (t.message != nullptr) {
      ExpectFailed(e, s, before, t.message, t.err);
    } else {
      ExpectSucceeded(e, s, Replaced(before, trio));
    }
  }
}

// --- Runs side by side ---------------------------------------------------------------------

TEST(Lock, RunsAtOnceLeaveOneRunsFiles) {
  // Counts of the example's sets that give trios all different from one another.
  constexpr std::size_t kCounts[] = {0, 1, 3, 4, 5, 6, 8};
  constexpr int kRounds = 4;
  Files start = {{"velkran4.cfg", ExampleCfg()}};
  std::vector<Files> trios;
  for (std::size_t n : kCounts) {
    start["sets-" + std::to_string(n) + ".txt"] = FirstSets(n);
    Files trio;
    ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), FirstSets(n), &trio));
    for (const Files& other : trios) ASSERT_NE(trio, other) << n << " sets";
    trios.push_back(trio);
  }
  Scratch s(start);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<Child>> runs;
    for (std::size_t i = 0; i < std::size(kCounts); ++i) {
      std::size_t n = kCounts[(i + static_cast<std::size_t>(round)) % std::size(kCounts)];
      runs.push_back(
          std::make_unique<Child>(Velkran4(s, "", "sets-" + std::to_string(n) + ".txt")));
    }
    for (auto& run : runs) {
      Ending e = run->Wait();
      EXPECT_EQ(How(e), Exit(0)) << e.out << e.err;
      EXPECT_TRUE(EndsWith(e.out, kCreated)) << e.out;
    }
    Files now = s.Contents();
    Files trio;
    for (const char* name : {"keps.dat", "atts.dat", "rxtx.dat"}) trio[name] = now[name];
    EXPECT_NE(std::find(trios.begin(), trios.end(), trio), trios.end())
        << "the data files do not come from one run";
    EXPECT_EQ(Diff(now, Replaced(start, trio)), "");
  }
}

struct Holder {
  const char* why;
  const char* hook;  // where run A stops, holding the lock
  int end_b_with;    // a signal that ends B while it waits; 0: none
};
// clang-format off
const Holder kHolders[] = {
    {"A stopped before its first data file",        "open@keps.dat:1:stop",      0},
    // B must not take A's files for stale ones before it holds the lock.
    {"A stopped with its files written",            "fdatasync@rxtx.dat:1:stop", 0},
    {"A stopped at its first rename",               "rename:1:stop",             0},
    {"B ended by SIGTERM while it waits",           "fdatasync@rxtx.dat:1:stop", SIGTERM},
};
// clang-format on

TEST(Lock, ASecondRunWaitsForTheFirst) {
  Files trio_a, trio_b;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio_a));
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), FirstSets(3), &trio_b));
  for (const Holder& t : kHolders) {
    SCOPED_TRACE(t.why);
    Files start = Station(ExampleCfg(), AllSets());
    start["sets-b.txt"] = FirstSets(3);
    Scratch s(start);
    Child a(Velkran4(s, t.hook));
    ASSERT_TRUE(a.Stopped()) << a.Report();
    Child b(Velkran4(s, "", "sets-b.txt"));
    // Without the lock B is done in milliseconds; with it, it waits however slow the machine.
    EXPECT_TRUE(b.RunningAfter(300ms)) << b.Report();
    if (t.end_b_with != 0) {
      b.Signal(t.end_b_with);
      Ending eb = b.Wait();
      EXPECT_EQ(How(eb), Killed(t.end_b_with)) << eb.out << eb.err;
    }
    a.Signal(SIGCONT);
    Ending ea = a.Wait();
    EXPECT_EQ(How(ea), Exit(0)) << ea.out << ea.err;
    EXPECT_TRUE(EndsWith(ea.out, kCreated)) << ea.out;
    if (t.end_b_with != 0) {
      EXPECT_EQ(Diff(s.Contents(), Replaced(start, trio_a)), "");
      continue;
    }
    Ending eb = b.Wait();
    ExpectSucceeded(eb, s, Replaced(start, trio_b));
  }
}

// --- An interrupted commit made whole ------------------------------------------------------

// An element set whose line 1 is broken: a run over it fails with 255 once it has made its
// data files' temporaries, and so after it has made whole what a run before it left.
std::string MalformedSets() {
  std::string set = FirstSets(1);
  std::size_t line1 = set.find('\n') + 1;
  return set.substr(0, line1) + "1 broken\n" + set.substr(set.find('\n', line1) + 1);
}

enum class Set { old_set, new_set, mixed };
const char* Named(Set set) {
  return set == Set::old_set ? "old set" : set == Set::new_set ? "new set" : "mixed set";
}
Set SetIn(const Files& now, const Files& fresh) {
  bool old_set = true, new_set = true;
  for (const auto& [name, bytes] : OldDataFiles()) {
    auto it = now.find(name);
    std::string there = it == now.end() ? "(missing)" : it->second;
    old_set = old_set && there == bytes;
    new_set = new_set && there == fresh.at(name);
  }
  return old_set ? Set::old_set : new_set ? Set::new_set : Set::mixed;
}

std::string FirstLineOf(const std::string& out) {
  return out.rfind("velkran4: ", 0) == 0 ? out.substr(0, out.find('\n')) : "";
}

TEST(Sweep, EveryCallMetByASignalOrAnError) {
  Files fresh;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &fresh));
  Files start = Station(ExampleCfg(), AllSets());
  start["bad.txt"] = MalformedSets();
  int calls = 0;
  {
    Scratch s(start);
    Launch l = Velkran4(s, "*:0:stop");
    l.trace = s.dir().string() + ".trace";
    ExpectSucceeded(RunToEnd(l), s, Replaced(start, fresh));
    std::ifstream trace(l.trace);
    for (std::string line; std::getline(trace, line);) ++calls;
    fs::remove(l.trace);
  }
  ASSERT_GT(calls, 50);
  std::map<std::string, int> states;
  // EIO: that one call fails; EIO+: it and every later one, as a disk that has gone.
  for (const char* action : {"SIGKILL", "SIGINT", "SIGTERM", "EIO", "EIO+"}) {
    const bool error = std::string(action).rfind("EIO", 0) == 0;
    for (int nth = 1; nth <= calls; ++nth) {
      const std::string hook = "*:" + std::to_string(nth) + ":" + action;
      SCOPED_TRACE(hook);
      Scratch s(start);
      Ending e = RunToEnd(Velkran4(s, hook));
      const Files after = s.Contents();
      const Set set = SetIn(after, fresh);
      const bool leftovers = HasTemporaries(after);
      std::string state = How(e) + ", " + Named(set) + (leftovers ? " and leftovers" : "");
      bool left_for_next = false;
      if (How(e) == Exit(0)) {
        // Whatever came once the commit had begun: the set is in place, and the run says so.
        EXPECT_EQ(set, Set::new_set);
        EXPECT_TRUE(EndsWith(e.out, kCreated)) << e.out;
        // A removal that failed may leave a backup: the next run removes it.
        EXPECT_TRUE(!leftovers || error) << state;
      } else if (How(e) == Exit(1)) {
        left_for_next =
            e.out.find("the next run in this folder makes them whole") != std::string::npos;
        EXPECT_TRUE(error) << state << ": " << e.out;
        EXPECT_EQ(e.out.find("successfully created"), std::string::npos) << e.out;
        if (!left_for_next) {
          EXPECT_EQ(set, Set::old_set) << e.out;
          EXPECT_TRUE(!leftovers || error) << state;
        }
      } else if (How(e) == Killed(SIGKILL)) {
        EXPECT_STREQ(action, "SIGKILL");
      } else {
        // SIGINT or SIGTERM before the commit: the run's files are gone, the old ones stand.
        EXPECT_TRUE(How(e) == Killed(SIGINT) || How(e) == Killed(SIGTERM)) << state;
        EXPECT_NE(How(e).find(action), std::string::npos) << state;
        EXPECT_EQ(set, Set::old_set);
        EXPECT_FALSE(leftovers) << state;
      }
      // A failed call of the commit is said in one line, which file and why; nothing else is.
      if (!error || e.err.empty()) {
        EXPECT_EQ(e.err, "");
      } else {
        EXPECT_EQ(e.err.rfind("velkran4: cannot ", 0), 0U) << e.err;
        EXPECT_NE(e.err.find(": Input/output error"), std::string::npos) << e.err;
        EXPECT_EQ(e.err.find('\n'), e.err.size() - 1) << e.err;
      }

      // A next run that itself fails makes the set whole first, and leaves nothing of ours.
      Ending next = RunToEnd(Velkran4(s, "", "bad.txt"));
      EXPECT_EQ(How(next), Exit(255)) << next.out << next.err;
      const Files whole = s.Contents();
      const Set then = SetIn(whole, fresh);
      EXPECT_NE(then, Set::mixed);
      EXPECT_FALSE(HasTemporaries(whole));
      if (How(e) == Exit(0)) {
        EXPECT_EQ(then, Set::new_set);
      }
      if (How(e) != Exit(0) && !left_for_next && set == Set::old_set) {
        EXPECT_EQ(then, Set::old_set) << "a set that no run committed was put in place";
      }
      std::string said = FirstLineOf(next.out);
      states[std::string(action) + ": " + state + "; next run: " + Named(then) +
             (said.empty() ? "" : " (\"" + said + "\")")]++;

      // And a good run gives the new set.
      Ending good = RunToEnd(Velkran4(s));
      ExpectSucceeded(good, s, Replaced(start, fresh));
    }
  }
  std::printf("%d calls, each met by SIGKILL, SIGINT, SIGTERM, an EIO and a lasting EIO:\n", calls);
  for (const auto& [state, count] : states) std::printf("%5d  %s\n", count, state.c_str());
}

// A set left part-replaced (killed at the second rename): a dry run only says what the next run
// will do; a run that cannot rename now (a folder gone read-only) fails and removes nothing; a
// later one completes the set.
TEST(Sweep, WhatCannotBeMadeWholeNowIsLeftForLater) {
  Files fresh;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &fresh));
  Scratch s(Station(ExampleCfg(), AllSets()));
  const Files start = s.Contents();
  {
    Child c(Velkran4(s, "rename:2:stop"));
    ASSERT_TRUE(c.Stopped()) << c.Report();
    c.Signal(SIGKILL);
    EXPECT_EQ(How(c.Wait()), Killed(SIGKILL));
  }
  const Files left = s.Contents();
  ASSERT_EQ(SetIn(left, fresh), Set::mixed);

  Launch check = Velkran4(s);
  check.argv = {kProgram, "--check", "sets.txt"};
  Ending dry = RunToEnd(check);
  EXPECT_EQ(How(dry), Exit(2)) << dry.out << dry.err;
  EXPECT_NE(dry.out.find("the next run puts its new ones in place"), std::string::npos) << dry.out;
  EXPECT_EQ(Diff(s.Contents(), left), "");

  Ending stuck = RunToEnd(Velkran4(s, "rename:1:EROFS+"));
  EXPECT_EQ(How(stuck), Exit(1)) << stuck.out << stuck.err;
  EXPECT_NE(stuck.out.find("and they cannot be made whole (cannot rename ./atts.dat."),
            std::string::npos)
      << stuck.out;
  EXPECT_TRUE(EndsWith(stuck.out, ": Read-only file system); nothing was removed\n")) << stuck.out;
  EXPECT_EQ(Diff(s.Contents(), left), "");

  Ending later = RunToEnd(Velkran4(s));
  ExpectSucceeded(later, s, Replaced(start, fresh));
  EXPECT_EQ(FirstLineOf(later.out), "velkran4: an interrupted run's data files were put in place");
}

// --- A journal whose folders are no more ------------------------------------------------------

// Stations A and B, each with its keps.dat a link into one shared folder; B's run is killed
// after two of its three renames, and then a folder of its set is taken away. The next run
// makes whole what can be, says once, naming the files, what could not be, and later runs go
// on; --check says the same beforehand. In the texts, %B stands for B's folder.
struct LostCase {
  const char* why;
  void (*change)(const fs::path& root);
  const char* station;  // the one whose next run meets the journal
  const char* said;     // by that run, after "velkran4: JOURNAL: "
  const char* last;     // the end of that run's output
  void (*mend)(const fs::path& root);
};
// clang-format off
const LostCase kLostCases[] = {
    // B's own journal names the shared folder: what was there went with it; B's two other
    // files go forward, since one of them was renamed. The new folder may get the old one's
    // inode number: that it holds nothing of the journal's tells it apart.
    {"the shared folder removed and made again",
     [](const fs::path& r) { fs::remove_all(r / "shared"); fs::create_directory(r / "shared"); },
     "b", "the folder ../shared is another now: the interrupted run's keps-b.dat there, new and "
          "earlier, went with the one it was\nvelkran4: an interrupted run's data files were put "
          "in place\n", kCreated, nullptr},
    // keps.dat then leads nowhere, and the run fails on it as it would without a journal
    {"the shared folder removed",
     [](const fs::path& r) { fs::remove_all(r / "shared"); },
     "b", "the folder ../shared is gone: the interrupted run's keps-b.dat there, new and earlier, "
          "went with it\nvelkran4: an interrupted run's data files were put in place\n",
     "Can't write KEPS.DAT file\n",
     [](const fs::path& r) { fs::create_directory(r / "shared"); }},
    // B's journal in the shared folder, met by A: B will never see to it
    {"station B removed",
     [](const fs::path& r) { fs::remove_all(r / "b"); },
     "a", "another station's interrupted run left its set part-replaced, and that station (%B) is "
          "gone: put in place ../shared/keps-b.dat; gone with their folders: %B/atts.dat and "
          "%B/rxtx.dat\n", kCreated, nullptr},
    {"B's velkran4.cfg removed",
     [](const fs::path& r) { fs::remove(r / "b" / "velkran4.cfg"); },
     "a", "another station's interrupted run left its set part-replaced, and that station (%B) has "
          "no velkran4.cfg: put in place ../shared/keps-b.dat, %B/atts.dat and %B/rxtx.dat\n",
     kCreated, nullptr},
    // made again while the old one still stood, so under another inode number
    {"station B replaced",
     [](const fs::path& r) {
       fs::rename(r / "b", r / "b.old");
       fs::create_directory(r / "b");
       Put(r / "b" / "velkran4.cfg", ExampleCfg());
       fs::remove_all(r / "b.old");
     },
     "a", "another station's interrupted run left its set part-replaced, and that station (%B) is "
          "another folder now: put in place ../shared/keps-b.dat; gone with their folders: "
          "%B/atts.dat and %B/rxtx.dat\n", kCreated, nullptr},
};
// clang-format on

std::string WithB(std::string text, const std::string& b) {
  for (std::size_t at; (at = text.find("%B")) != std::string::npos;) text.replace(at, 2, b);
  return text;
}

TEST(Recovery, AJournalWhoseFoldersAreNoMoreHoldsNoRunUp) {
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  for (const LostCase& t : kLostCases) {
    SCOPED_TRACE(t.why);
    Scratch root;
    const fs::path shared = root / "shared";
    fs::create_directory(shared);
    for (const char* name : {"a", "b"}) {
      const fs::path station = root / name;
      fs::create_directory(station);
      for (const auto& [file, text] : Station(ExampleCfg(), AllSets())) Put(station / file, text);
      const std::string keps = std::string("keps-") + name + ".dat";
      fs::rename(station / "keps.dat", shared / keps);
      fs::create_symlink("../shared/" + keps, station / "keps.dat");
    }
    const std::string b = fs::canonical(root / "b").string();
    Launch l;
    l.argv = {kHooked, "sets.txt"};
    l.dir = root / "b";
    l.hooks = "rename:3:SIGKILL";
    ASSERT_EQ(How(RunToEnd(l)), Killed(SIGKILL));
    t.change(root.dir());

    const std::string said = WithB(t.said, b);
    l.dir = root / t.station;
    l.hooks.clear();
    l.argv = {kProgram, "--check", "sets.txt"};
    Ending dry = RunToEnd(l);
    std::string foretold = said.substr(0, said.find('\n'));
    if (foretold.find("put in place ") != std::string::npos) {
      foretold.replace(foretold.find("put in place "), 13, "the next run puts in place ");
    }
    EXPECT_NE(dry.out.find(".jnl: warning: " + foretold + "\n"), std::string::npos) << dry.out;

    l.argv = {kProgram, "sets.txt"};
    Ending next = RunToEnd(l);
    EXPECT_EQ(next.out.rfind("velkran4: ", 0), 0U) << next.out;
    EXPECT_EQ(next.out.substr(next.out.find(".jnl: ") + 6, said.size()), said) << next.out;
    EXPECT_TRUE(EndsWith(next.out, t.last)) << next.out;
    EXPECT_EQ(next.err, "");
    if (t.mend != nullptr) t.mend(root.dir());

    // Said once: the journal is gone, and so is all else of ours.
    Ending later = RunToEnd(l);
    EXPECT_EQ(How(later), Exit(0)) << later.out;
    EXPECT_EQ(later.out.rfind("velkran4: ", 0), std::string::npos) << later.out;
    for (const char* folder : {"a", "b", "shared"}) {
      if (!fs::exists(root / folder)) continue;
      std::error_code ignored;
      Files left;
      for (const auto& e : fs::directory_iterator(root / folder, ignored)) {
        left[e.path().filename()] = e.is_regular_file() ? Slurp(e.path()) : "";
      }
      EXPECT_FALSE(HasTemporaries(left)) << folder << ": " << Diff(left, {});
      if (left.count("atts.dat") && std::string(folder) == t.station) {
        EXPECT_EQ(left.at("atts.dat"), trio.at("atts.dat"));
      }
    }
    EXPECT_EQ(Slurp(shared / (std::string("keps-") + t.station + ".dat")), trio.at("keps.dat"));
    if (fs::exists(root / "b" / "rxtx.dat")) {
      // B's set, where it is left: whole, the new one, as the journal's run made it
      EXPECT_EQ(Slurp(root / "b" / "rxtx.dat"), trio.at("rxtx.dat"));
    }
  }
}

// Two station folders whose keps.dat are links into one shared folder: each run takes the
// shared folder's lock too, so neither takes the other's temporary there for a stale one.
TEST(Lock, StationsThatShareAFolderTakeTurnsInIt) {
  Files trio_a, trio_b;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio_a));
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), FirstSets(3), &trio_b));
  Scratch shared;
  Scratch a(Station(ExampleCfg(), AllSets()));
  Scratch b(Station(ExampleCfg(), FirstSets(3)));
  fs::remove(a / "keps.dat");
  fs::remove(b / "keps.dat");
  fs::create_symlink(shared / "keps-a.dat", a / "keps.dat");
  fs::create_symlink(shared / "keps-b.dat", b / "keps.dat");
  auto expect_both = [&] {
    EXPECT_EQ(Slurp(shared / "keps-a.dat"), trio_a.at("keps.dat"));
    EXPECT_EQ(Slurp(shared / "keps-b.dat"), trio_b.at("keps.dat"));
    EXPECT_EQ(Slurp(a / "atts.dat"), trio_a.at("atts.dat"));
    EXPECT_EQ(Slurp(b / "rxtx.dat"), trio_b.at("rxtx.dat"));
    Files left = shared.Contents();
    EXPECT_EQ(left.size(), 2U) << Diff(left, {});
  };
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("at once, round " + std::to_string(round));
    Child ra(Velkran4(a));
    Child rb(Velkran4(b));
    Ending ea = ra.Wait();
    Ending eb = rb.Wait();
    EXPECT_EQ(How(ea), Exit(0)) << ea.out << ea.err;
    EXPECT_EQ(How(eb), Exit(0)) << eb.out << eb.err;
    expect_both();
  }
  for (const char* hook : {"open@keps.dat:1:stop", "fdatasync@rxtx.dat:1:stop", "rename:1:stop"}) {
    SCOPED_TRACE(std::string("interleaved: A stopped at ") + hook);
    Child ra(Velkran4(a, hook));
    ASSERT_TRUE(ra.Stopped()) << ra.Report();
    Child rb(Velkran4(b));
    EXPECT_TRUE(rb.RunningAfter(300ms)) << rb.Report();
    ra.Signal(SIGCONT);
    Ending ea = ra.Wait();
    Ending eb = rb.Wait();
    EXPECT_EQ(How(ea), Exit(0)) << ea.out << ea.err;
    EXPECT_EQ(How(eb), Exit(0)) << eb.out << eb.err;
    expect_both();
  }
}

// velkran4.cfg renamed over while a run works (an editor's save): the lock is the folder's, so
// a second run still waits, whichever file it opened.
TEST(Lock, TheConfigurationRenamedOverLeavesTheLockWhole) {
  Files trio_a, trio_b;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio_a));
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), FirstSets(3), &trio_b));
  for (const SignalPoint& p : kSignalPoints) {
    if (p.big || std::string(p.hook) == "flock:1:stop") continue;
    SCOPED_TRACE(std::string("A stopped ") + p.where);
    Files start = Station(ExampleCfg(), AllSets());
    start["sets-b.txt"] = FirstSets(3);
    Scratch s(start);
    Child a(Velkran4(s, p.hook));
    ASSERT_TRUE(a.Stopped()) << a.Report();
    Put(s / "velkran4.cfg.new", ExampleCfg());
    fs::rename(s / "velkran4.cfg.new", s / "velkran4.cfg");
    Child b(Velkran4(s, "", "sets-b.txt"));
    EXPECT_TRUE(b.RunningAfter(300ms)) << b.Report();
    a.Signal(SIGCONT);
    Ending ea = a.Wait();
    EXPECT_EQ(How(ea), Exit(0)) << ea.out << ea.err;
    ExpectSucceeded(b.Wait(), s, Replaced(start, trio_b));
  }
}

TEST(Lock, AWaitingRunSaysSoOnce) {
  Scratch s(Station(ExampleCfg(), AllSets()));
  Child a(Velkran4(s, "fdatasync@rxtx.dat:1:stop"));
  ASSERT_TRUE(a.Stopped()) << a.Report();
  Child b(Velkran4(s));
  EXPECT_TRUE(b.RunningAfter(2500ms)) << b.Report();
  a.Signal(SIGCONT);
  EXPECT_EQ(How(a.Wait()), Exit(0));
  Ending eb = b.Wait();
  EXPECT_EQ(How(eb), Exit(0)) << eb.out;
  EXPECT_EQ(eb.err, "velkran4: waiting for another run in this folder to finish\n");
}

// Where hard links are refused (FAT, some shares), the backup is a copy: a rename that fails
// after another is still undone.
TEST(CommitFaults, WithoutLinksAFailedRenameIsUndone) {
  // clang-format off
  const CommitFault cases[] = {
      {"no links, the second rename fails", "link:1:EPERM,link:2:EPERM,link:3:EPERM,"
                                            "rename@atts.dat:1:EBUSY", "Can't write ATTS.DAT file\n",
       "velkran4: cannot rename atts.dat.PPPPPPP.00.tmp over atts.dat: Device or resource busy\n"},
      {"no links, the third rename fails",  "link:1:EXDEV,link:2:EXDEV,link:3:EXDEV,"
                                            "rename@rxtx.dat:1:EBUSY", "Can't write RXTX.DAT file\n",
       "velkran4: cannot rename rxtx.dat.PPPPPPP.00.tmp over rxtx.dat: Device or resource busy\n"},
      {"links not supported, all goes well", "link:1:ENOTSUP,link:2:ENOSYS,link:3:EPERM", nullptr,
       ""},
  };
  // clang-format on
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ExampleCfg(), AllSets(), &trio));
  for (const CommitFault& t : cases) {
    SCOPED_TRACE(t.why);
    Scratch s(Station(ExampleCfg(), AllSets()));
    ASSERT_EQ(::chmod((s / "atts.dat").c_str(), 0640), 0);
    const Files before = s.Contents();
    Ending e = RunToEnd(Velkran4(s, t.hooks));
    e.err = WithoutPid(e.err);
    if (t.message != nullptr) {
      ExpectFailed(e, s, before, t.message, t.err);
      struct stat st {};
      ASSERT_EQ(::stat((s / "atts.dat").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640U) << "the copy put back lost the mode";
    } else {
      ExpectSucceeded(e, s, Replaced(before, trio));
    }
  }
}

// Ctrl-Z at the key pause under a shell with job control: the shell's prompt gets the terminal
// as it was, and after fg the pause reads one key without echo again.
TEST(Terminal, CtrlZAtThePauseAndFg) {
  Files trio;
  ASSERT_NO_FATAL_FAILURE(CleanRun(ManyRecordsCfg(), AllSets(), &trio));
  for (const char* shell : {"bash", "dash"}) {
    SCOPED_TRACE(shell);
    std::string path = OnPath(shell);
    if (path.empty()) {
      std::printf("%s is not here: skipped\n", shell);
      continue;
    }
    Pty pty;
    if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    const int m = pty.master.get();
    const int sl = pty.slave.get();
    Scratch s(Station(ManyRecordsCfg(), AllSets()));
    const Files before = s.Contents();
    Launch l;
    l.argv = std::string(shell) == "bash"
                 ? std::vector<std::string>{path, "--norc", "--noprofile", "--noediting", "-i"}
                 : std::vector<std::string>{path, "-i"};
    l.dir = s.dir();
    l.in = l.out = l.err = sl;
    l.terminal = true;
    Child c(l);
    c.Watch(m);
    auto echo_on = [&] {
      termios now{};
      return tcgetattr(sl, &now) == 0 && (now.c_lflag & ECHO) != 0 && (now.c_lflag & ICANON) != 0;
    };
    auto type = [&](const std::string& text) {
      ASSERT_EQ(::write(m, text.data(), text.size()), std::ssize(text));
    };
    type(std::string(kProgram) + " sets.txt\n");
    ASSERT_TRUE(c.Printed("Press any key to continue")) << c.Report();
    ASSERT_TRUE(c.Until([&] { return !echo_on(); }, kDeadline)) << c.Report();
    type("\x1a");
    EXPECT_TRUE(c.Until(echo_on, kDeadline))
        << "the shell's prompt left without echo; " << c.Report();
    type("fg\n");
    EXPECT_TRUE(c.Until([&] { return !echo_on(); }, kDeadline))
        << "the pause's mode not taken again; " << c.Report();
    type("x");
    EXPECT_TRUE(c.Printed("RXTX.DAT has been successfully created.")) << c.Report();
    EXPECT_TRUE(c.Until(echo_on, kDeadline)) << c.Report();
    type("exit\n");
    Ending e = c.Wait();
    EXPECT_EQ(Diff(s.Contents(), Replaced(before, trio)), "");
  }
}

}  // namespace
