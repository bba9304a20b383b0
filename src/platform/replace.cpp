#include "platform/replace.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/commit_journal.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own bound on a chain of symbolic links
constexpr int kAttempts = 100;
constexpr std::size_t kWriteBack = std::size_t{1} << 20;

std::string_view BaseOf(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// "keps.dat.0004242.00.tmp": short and of one length whatever the target is called, so no
// name limit is met that the target itself does not meet.
std::string TempName(std::string_view prefix, int attempt) {
  char suffix[32];
  (void)std::snprintf(suffix, sizeof suffix, ".%07ld.%02d.tmp", static_cast<long>(getpid()),
                      attempt);
  return std::string(prefix) + suffix;
}

// PREFIX.<digits>.<digits>.tmp: a temporary or a backup of ours, by this run's names or by
// those of earlier versions, which named them after the target.
bool IsOurs(std::string_view entry, std::string_view prefix) {
  if (prefix.empty() || entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix ||
      entry[prefix.size()] != '.') {
    return false;
  }
  entry.remove_prefix(prefix.size() + 1);
  for (int part = 0; part < 2; ++part) {
    std::size_t digits = 0;
    while (digits < entry.size() && entry[digits] >= '0' && entry[digits] <= '9') ++digits;
    if (digits == 0 || digits == entry.size() || entry[digits] != '.') return false;
    entry.remove_prefix(digits + 1);
  }
  return entry == "tmp";
}

}  // namespace

// FAT, SMB shares and many FUSE file systems keep no modes, and refuse to set one in these
// words: the file keeps the mode the file system gives it.
bool keeps_no_modes(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP; }

// Linux's numbers for FAT, exFAT and SMB shares, and the FUSE file systems of FAT and exFAT.
bool keeps_no_modes(const file_system_kind& kind) {
  constexpr std::uint64_t kNoModes[] = {0x4d44, 0x2011BAB0, 0x517B, 0xFF534D42, 0xFE534D42};
  constexpr std::string_view kFuseNoModes[] = {"fusefat", "exfat", "vfat", "msdos"};
  return std::find(std::begin(kNoModes), std::end(kNoModes), kind.type) != std::end(kNoModes) ||
         (kind.type == 0x65735546 && std::find(std::begin(kFuseNoModes), std::end(kFuseNoModes),
                                               kind.subtype) != std::end(kFuseNoModes));
}

replacement_file::~replacement_file() { reset(); }

void replacement_file::reset() {
  discard();
  dir_st_ = {};
  prefix_.clear();
  target_.clear();
  backup_.clear();
  where_.clear();
  existed_ = in_place_ = renamed_ = kept_ = false;
  durable_ = true;
  attempt_ = 0;
  temp_error_ = 0;
}

// Follows `name` through its links, relative to each link's own folder, to the file it leads
// to: dir_ is then that file's folder, opened, and target_ its name there.
bool replacement_file::resolve(const char* name) {
  std::string path = name;
  int at = AT_FDCWD;
  where_.assign(1, '.');  // not = ".": GCC 12 warns of an overlap there that cannot be
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    std::size_t slash = path.rfind('/');
    std::string base(BaseOf(path));
    if (base.empty()) break;  // a name that ends in a slash is a folder's
    if (slash != std::string::npos) {
      std::string folder = slash == 0 ? "/" : path.substr(0, slash);
      where_ = folder[0] == '/' || where_ == "." ? folder : where_ + "/" + folder;
      int next = OpenFolder(*io_, at, folder.c_str());
      if (at != AT_FDCWD) io_->close(at);
      at = next;
      if (at < 0) return false;
    }
    if (hop == 0) {
      // A station folder copied from DOS spells it KEPS.DAT: that file is the one replaced,
      // and keeps its spelling. A link's text is taken as it stands.
      int spellings = 0;
      std::string found = find_name(*io_, at, base.c_str(), spellings);
      if (!found.empty()) base = found;
    }
    file_status st;
    if (io_->stat(at, base.c_str(), st) != 0 || !S_ISLNK(st.mode)) {
      if (at == AT_FDCWD) at = OpenFolder(*io_, AT_FDCWD, ".");
      dir_ = at;
      target_ = base;
      return at >= 0;
    }
    char link[PATH_MAX];
    ssize_t len = io_->readlink(at, base.c_str(), link, sizeof link);
    if (len <= 0 || static_cast<std::size_t>(len) >= sizeof link) break;
    path.assign(link, static_cast<std::size_t>(len));
  }
  if (at != AT_FDCWD) io_->close(at);
  return false;
}

// Where the file goes and how: follows the links, looks at the target; false where open fails
// already here.
bool replacement_file::find(const char* name, io_ops& io, file_status& st) {
  reset();
  io_ = &io;
  prefix_ = BaseOf(name);
  if (!resolve(name)) return false;
  (void)io.stat(dir_, "", dir_st_);
  existed_ = io.stat(dir_, target_.c_str(), st) == 0;
  if (existed_ && S_ISDIR(st.mode)) return false;
  // A device or a FIFO has no file to replace, and a file mounted on this name cannot be
  // renamed over: each is written as it is.
  in_place_ = existed_ && (!S_ISREG(st.mode) || st.mount_root || st.dev != dir_st_.dev);
  return true;
}

bool replacement_file::open(const char* name, io_ops& io) {
  file_status st;
  if (!find(name, io, st)) return false;
  if (in_place_) {
    // A FIFO with no reader fails here at once.
    int fd = io.open(dir_, target_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    if (io.set_blocking(fd) != 0) {
      io.close(fd);
      return false;
    }
    durable_ = S_ISREG(st.mode);
    out_.open(fd, io);
    return true;
  }
  if (existed_) {
    // fopen "w" would fail on a file we may not write to; so does this, and before any change.
    if (io.access(dir_, target_.c_str(), W_OK) != 0) return false;
  }
  remove_stale();
  return create_temp(existed_ ? &st : nullptr);
}

bool replacement_file::would_open(const char* name, io_ops& io, bool* modes_kept) {
  file_status st;
  bool ok = find(name, io, st);
  if (modes_kept != nullptr) *modes_kept = true;
  // The folder's file system is asked what it is: nothing is set or opened, so the old file's
  // change time stays as it was.
  file_system_kind kind;
  if (ok && modes_kept != nullptr && existed_ && !in_place_ && io.file_system(dir_, kind) == 0) {
    *modes_kept = !keeps_no_modes(kind);
  }
  // A FIFO is not opened here: a reader at its other end would take that for the end of what
  // it reads.
  if (ok && !(in_place_ && S_ISFIFO(st.mode))) {
    ok = (!existed_ || io.access(dir_, target_.c_str(), W_OK) == 0) &&
         (in_place_ || io.access(dir_, ".", W_OK | X_OK) == 0);
  }
  reset();
  return ok;
}

// Runs hold a lock on the folder while they write, so a temporary of ours that is here now is a
// killed run's, unless it is one of this run's own, or one that a journal still names: that of
// a station whose data files share this folder, whose own next run makes its set whole.
void replacement_file::remove_stale() const {
  std::vector<std::string> names;
  if (io_->list(dir_, names) != 0) return;
  std::vector<std::string> named = NamedByJournals(*io_, dir_, names);
  for (const std::string& n : names) {
    if ((IsOurs(n, prefix_) || IsOurs(n, target_)) && !is_tracked(n.c_str()) &&
        std::find(named.begin(), named.end(), n) == named.end()) {
      (void)io_->unlink(dir_, n.c_str());
    }
  }
}

bool replacement_file::create_temp(const file_status* old) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string temp = TempName(prefix_, attempt);
    // Until the handler knows its name, a signal would leave the file behind.
    signal_block block;
    // 0666 less the umask, as fopen gives a new file.
    int fd =
        io_->open(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      temp_error_ = errno;
      return false;
    }
    temp_ = temp;
    attempt_ = attempt;
    slot_ = track_temp(dir_, temp_.c_str());
    // Written in place, the old file kept its owner; so does its replacement, where we may
    // give it (root may; anyone else already owns what they create). The mode comes after,
    // since a change of owner clears the set-id bits.
    if (old && (old->uid != geteuid() || old->gid != getegid())) {
      (void)io_->fchown(fd, old->uid, old->gid);
    }
    if (old && io_->fchmod(fd, old->mode & 07777) != 0 && !keeps_no_modes(errno)) {
      temp_error_ = errno;
      io_->close(fd);
      discard();
      return false;
    }
    out_.open(fd, *io_);
    // A large file goes to disk while the run goes on, not all at once before the renames.
    out_.write_back_every(kWriteBack);
    return true;
  }
  return false;
}

std::string replacement_file::open_failure() const {
  if (temp_error_ == 0) return {};
  return target_ + "'s temporary in " + where_ + ": " + std::strerror(temp_error_);
}

std::string replacement_file::failure() const {
  if (out_.error() == 0) return {};
  const std::string& name = temp_.empty() ? target_ : temp_;
  return (where_ == "." ? name : where_ + "/" + name) + ": " + std::strerror(out_.error());
}

bool replacement_file::close() {
  if (!out_.is_open()) return false;
  // On disk before a rename can make it the only copy; a pipe or a device keeps nothing.
  if (durable_) out_.sync();
  return out_.close();
}

bool replacement_file::make_backup() {
  // The names below the temporary's were taken when it was made.
  for (int attempt = attempt_ + 1; attempt < kAttempts; ++attempt) {
    std::string name = TempName(prefix_, attempt);
    if (io_->link(dir_, target_.c_str(), dir_, name.c_str()) == 0) {
      backup_ = name;
      return true;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links (FAT, some shares) takes a copy instead.
    if (copy_backup(name)) {
      backup_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// A copy of the old file, on disk and with its mode and owner, so that putting it back gives
// the old file as it was.
bool replacement_file::copy_backup(const std::string& name) {
  file_status st;
  int from = io_->open(dir_, target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (from < 0) return false;
  int to = io_->open(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (to < 0) {
    int error = errno;
    io_->close(from);
    errno = error;
    return false;
  }
  bool ok = io_->stat(dir_, target_.c_str(), st) == 0;
  char buf[16384];
  while (ok) {
    ssize_t got = io_->read(from, buf, sizeof buf);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      ssize_t put = io_->write(to, buf + done, static_cast<std::size_t>(got - done));
      ok = put > 0;
      done += put;
    }
  }
  if (ok && (st.uid != geteuid() || st.gid != getegid())) (void)io_->fchown(to, st.uid, st.gid);
  ok = ok && (io_->fchmod(to, st.mode & 07777) == 0 || keeps_no_modes(errno)) &&
       io_->fdatasync(to) == 0;
  ok = io_->close(to) == 0 && ok;
  io_->close(from);
  if (!ok) {
    (void)io_->unlink(dir_, name.c_str());
    errno = EIO;  // not EEXIST: no other name would fare better
  }
  return ok;
}

// True once this file is back as it was before the commit.
bool replacement_file::undo() {
  if (!renamed_) return true;
  if (!backup_.empty()) {
    if (io_->rename(dir_, backup_.c_str(), dir_, target_.c_str()) != 0) return false;
    backup_.clear();
  } else if (!existed_) {
    if (io_->unlink(dir_, target_.c_str()) != 0 && errno != ENOENT) return false;
  } else {
    return false;
  }
  renamed_ = false;
  return true;
}

void replacement_file::discard() {
  out_.abandon();
  if (!temp_.empty()) (void)io_->unlink(dir_, temp_.c_str());
  untrack_temp(slot_);
  slot_ = -1;
  temp_.clear();
  if (dir_ >= 0) io_->close(dir_);
  dir_ = -1;
}

}  // namespace platform
