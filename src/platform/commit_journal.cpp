/*
 * Turns a set's journal into NUL-ended fields and back, and writes, reads and removes its file by
 * name relative to a folder's descriptor. JournalText and ParseJournal follow one field order, so
 * a change to either needs the same in the other. ReadJournal tells a file that could not be read
 * from one that does not parse, and NamedByJournals takes names from whole journals only.
 */
#include "platform/commit_journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/system.h"

namespace platform {
namespace {

// Version 1 had no station path; such a journal is still read, as it was.
constexpr std::string_view kJournalHead = "velkran4 journal 2";
constexpr std::string_view kJournalHeadWithoutPath = "velkran4 journal 1";
constexpr std::string_view kJournalEnd = "end";

void AddField(std::string& text, std::string_view field) {
  text.append(field);
  text.push_back('\0');
}

void AddNumber(std::string& text, std::uint64_t n) {
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  AddField(text, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Fills j as it goes: after false it may hold part of a journal.
bool ParseJournal(std::string_view text, journal& j) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return false;
    fields.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  auto number = [](std::string_view f, std::uint64_t& n) {
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), n);
    // The whole field must be the number: "12x" stops at the x, short of the field's end.
    return !f.empty() && ec == std::errc() && end == f.data() + f.size();
  };
  constexpr std::size_t kPerEntry = 6;
  if (fields.empty() ||
      (fields.front() != kJournalHead && fields.front() != kJournalHeadWithoutPath)) {
    return false;
  }
  // Fields before the first entry: head, device, inode and, in version 2, the path. A version 2
  // journal of one entry has 4 + 6 + 1 = 11 fields.
  const std::size_t head = fields.front() == kJournalHead ? 4 : 3;
  if (fields.size() < head + 1 || fields.back() != kJournalEnd ||
      (fields.size() - head - 1) % kPerEntry != 0 || !number(fields[1], j.station_dev) ||
      !number(fields[2], j.station_ino)) {
    return false;
  }
  if (head == 4) j.station_path = fields[3];
  // The end mark is left out: with 11 fields, 4 + 6 < 11 takes the entry and 10 + 6 ends the loop.
  for (std::size_t at = head; at + kPerEntry < fields.size(); at += kPerEntry) {
    journal_entry e;
    if (!number(fields[at], e.dev) || !number(fields[at + 1], e.ino)) return false;
    e.where = fields[at + 2];
    e.target = fields[at + 3];
    e.temp = fields[at + 4];
    e.backup = fields[at + 5];
    if (e.where.empty() || e.target.empty() || e.temp.empty() || e.backup.empty()) return false;
    j.entries.push_back(std::move(e));
  }
  return !j.entries.empty();
}

}  // namespace

std::string JournalName() {
  char name[32];
  (void)std::snprintf(name, sizeof name, "velkran4.%07ld.jnl", static_cast<long>(getpid()));
  return name;
}

bool IsJournal(std::string_view n) {
  constexpr std::string_view head = "velkran4.", tail = ".jnl";
  // With <= at least one digit must stand between head and tail.
  if (n.size() <= head.size() + tail.size() || n.substr(0, head.size()) != head ||
      n.substr(n.size() - tail.size()) != tail) {
    return false;
  }
  n = n.substr(head.size(), n.size() - head.size() - tail.size());
  return n.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string JournalText(const journal& j) {
  std::string text;
  AddField(text, kJournalHead);
  AddNumber(text, j.station_dev);
  AddNumber(text, j.station_ino);
  AddField(text, j.station_path);
  for (const journal_entry& e : j.entries) {
    AddNumber(text, e.dev);
    AddNumber(text, e.ino);
    for (const std::string* f : {&e.where, &e.target, &e.temp, &e.backup}) AddField(text, *f);
  }
  AddField(text, kJournalEnd);
  return text;
}

read_as ReadJournal(io_ops& io, int dir, const std::string& name, journal& j) {
  constexpr std::size_t kMostBytes = std::size_t{1} << 20;  // far beyond any set's
  int fd = io.open(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return read_as::unreadable;
  std::string text;
  char buf[4096];
  ssize_t got = 0;
  while (text.size() < kMostBytes && (got = io.read(fd, buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(got));
  }
  io.close(fd);
  // At the end of the file got is 0 and at the size limit still positive; below 0 a read failed.
  if (got < 0) return read_as::unreadable;
  return ParseJournal(text, j) ? read_as::whole : read_as::cut_short;
}

bool WriteJournal(io_ops& io, int dir, const std::string& name, const std::string& text) {
  int fd = io.open(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  errno = 0;
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t put = io.write(fd, text.data() + done, text.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  if (done < text.size() && errno == 0) errno = ENOSPC;  // a write of nothing: the disk is full
  bool ok = done == text.size() && io.fdatasync(fd) == 0;
  // Kept now, since close, fsync and unlink below may each change errno.
  int error = errno;
  // The close comes first in the condition, so that the descriptor is closed even after a failed
  // write.
  ok = io.close(fd) == 0 && ok;
  if (ok && io.fsync(dir) != 0 && errno != EINVAL && errno != EBADF) ok = false;
  if (!ok) {
    // The caller says why it failed: the write's reason, not the removal's.
    if (error == 0) error = errno;
    (void)io.unlink(dir, name.c_str());
    errno = error;
  }
  return ok;
}

bool DropJournal(io_ops& io, int dir, const std::string& name) {
  // A journal already gone counts as dropped, but its folder is flushed all the same.
  if (io.unlink(dir, name.c_str()) != 0 && errno != ENOENT) return false;
  return io.fsync(dir) == 0 || errno == EINVAL || errno == EBADF;
}

std::vector<std::string> NamedByJournals(io_ops& io, int dir,
                                         const std::vector<std::string>& names) {
  std::vector<std::string> named;
  for (const std::string& n : names) {
    journal j;
    if (!IsJournal(n) || ReadJournal(io, dir, n, j) != read_as::whole) continue;
    for (const journal_entry& e : j.entries) {
      // Entries in the set's other folders are named too, and a backup field's mark, "-" or "!",
      // goes in as it stands.
      named.push_back(e.temp);
      named.push_back(e.backup);
    }
  }
  return named;
}

// A folder to work in by descriptor; one that may be searched but not listed still serves,
// with no flush of its own and no stale names looked for.
int OpenFolder(io_ops& io, int at, const char* path) {
  int fd = io.open(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An O_PATH descriptor still serves to open names under it, but fsync on it fails with EBADF,
  // which WriteJournal and DropJournal let pass.
  if (fd < 0 && errno == EACCES) fd = io.open(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd;
}

}  // namespace platform
