#include "cli/line_editor_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "core/atomic_write.h"
#include "core/regular_file.h"

namespace {

constexpr char NEWLINE_IN_ENTRY = '\x17';
constexpr const char* NO_TIMESTAMP = "0000-00-00 00:00:00.000";

std::string now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char buffer[32];
  std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(buffer + n, sizeof buffer - n, ".%03d", static_cast<int>(tv.tv_usec / 1000));
  return buffer;
}

// "### dddd-dd-dd dd:dd:dd.ddd", exactly.
bool isTimestampLine(std::string_view line) {
  constexpr std::string_view PATTERN = "### dddd-dd-dd dd:dd:dd.ddd";
  if (line.size() != PATTERN.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (PATTERN[i] == 'd' ? !digit : line[i] != PATTERN[i]) return false;
  }
  return true;
}

std::vector<HistoryEntry> parseHistory(std::istream& in) {
  std::vector<HistoryEntry> entries;
  std::string timestamp = NO_TIMESTAMP;
  std::string line;
  while (std::getline(in, line)) {
    line.erase(std::min(line.find('\r'), line.size()));
    if (line.empty()) continue;
    if (isTimestampLine(line)) {
      timestamp = line.substr(4);
      continue;
    }
    std::replace(line.begin(), line.end(), NEWLINE_IN_ENTRY, '\n');
    entries.push_back({timestamp, line});
  }
  return entries;
}

}  // namespace

void HistoryModel::load(std::istream& in) {
  append(parseHistory(in));
  normalise();
}

void HistoryModel::setMaxSize(int size) {
  max_ = size;
  trim(max_);
}

void HistoryModel::add(const std::string& text) {
  if (max_ <= 0) return;
  if (!entries_.empty() && entries_.back().text == text) {
    entries_.back().timestamp = now();
    return;
  }
  std::erase_if(entries_, [&](const HistoryEntry& e) { return e.text == text; });
  trim(max_);
  entries_.push_back({now(), text});
}

bool HistoryModel::sync(const std::string& path) {
  mode_t oldMask = umask(077);
  std::string lockPath = path + ".lock";
  int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock >= 0 && lockf(lock, F_LOCK, 0) != 0) {
    close(lock);
    lock = -1;
  }
  bool written = mergeAndWrite(path);
  if (lock >= 0) {
    unlink(lockPath.c_str());
    close(lock);
  }
  umask(oldMask);
  return written;
}

std::vector<std::string> HistoryModel::texts() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.text);
  return out;
}

void HistoryModel::append(std::vector<HistoryEntry> more) {
  entries_.insert(entries_.end(), std::make_move_iterator(more.begin()),
                  std::make_move_iterator(more.end()));
}

// Sorted by time, one entry per text (its latest), at most max_ entries.
void HistoryModel::normalise() {
  std::stable_sort(
      entries_.begin(), entries_.end(),
      [](const HistoryEntry& a, const HistoryEntry& b) { return a.timestamp < b.timestamp; });
  std::unordered_set<std::string> seen;
  std::vector<HistoryEntry> unique;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (seen.insert(it->text).second) unique.push_back(std::move(*it));
  }
  entries_.assign(std::make_move_iterator(unique.rbegin()), std::make_move_iterator(unique.rend()));
  trim(max_);
}

void HistoryModel::trim(int size) {
  std::size_t keep = static_cast<std::size_t>(std::max(size, 0));
  if (entries_.size() > keep) entries_.erase(entries_.begin(), entries_.end() - keep);
}

bool HistoryModel::mergeAndWrite(const std::string& path) {
  std::string content;
  std::error_code reason;
  // A file that exists but can't be read or written, or is not a regular file, is left as it
  // is, never replaced; a FIFO there must not block the read either. A symbolic link counts as no
  // regular file: what it leads to may lie anywhere, and is no history of this program's.
  if (readRegularFile(path, content, &reason, O_NOFOLLOW) == OK) {
    if (access(path.c_str(), W_OK) != 0) return false;
  } else if (reason != std::errc::no_such_file_or_directory) {
    return false;
  }
  std::istringstream file(content);
  append(parseHistory(file));
  normalise();
  return writeFile(path);
}

// Written beside the old file and renamed over it, so a failed write keeps the old history.
bool HistoryModel::writeFile(const std::string& path) const {
  std::string content;
  for (const auto& e : entries_) {
    if (e.text.empty()) continue;
    std::string text = e.text;
    std::replace(text.begin(), text.end(), '\n', NEWLINE_IN_ENTRY);
    content += "### " + e.timestamp + '\n' + text + '\n';
  }
  if (replaceFile(path, path + ".new", content) != OK) return false;
  // sync's umask already makes the file 0600, except where a default ACL of the directory sets
  // the mode of new files instead. Whatever took the name since the rename is left alone.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    fchmod(fd, 0600);
    close(fd);
  }
  return true;
}
