// The line editor's history: entries stamped "YYYY-MM-DD HH:MM:SS.mmm", kept oldest first with
// each text once, and the history file they are merged with.
#ifndef WUMBIX_CLI_LINE_EDITOR_HISTORY_H_
#define WUMBIX_CLI_LINE_EDITOR_HISTORY_H_

#include <istream>
#include <string>
#include <vector>

struct HistoryEntry {
  std::string timestamp;  // "YYYY-MM-DD HH:MM:SS.mmm"; all digits zero when the file had none
  std::string text;
};

class HistoryModel {
 public:
  // Adds the entries read from in (the history file format; plain one-line-per-entry text loads
  // too), then sorts by time, keeps each text's latest entry and at most the maximum size.
  void load(std::istream& in);

  // Sets the maximum number of entries (1000 until set) and drops the oldest beyond it.
  void setMaxSize(int size);

  // Adds text as the newest entry, stamped now, and drops an older entry with the same text; a
  // repeat of the newest entry only renews its stamp. Does nothing when the maximum size is 0 or
  // less.
  void add(const std::string& text);

  // Merges the file at path into memory and writes the merged history back, under a lock so that
  // programs ending at the same time don't lose each other's lines. False when the file exists
  // but can't be read or written or is not a regular file (a symbolic link is none), or the new
  // file can't be written; the old file is then kept. No link at path, at its lock or at its
  // temporary file is ever followed.
  bool sync(const std::string& path);

  // The texts of the entries, oldest first.
  std::vector<std::string> texts() const;

 private:
  static constexpr int LOAD_HISTORY_CAP = 1000;

  void append(std::vector<HistoryEntry> more);
  void normalise();
  void trim(int size);
  bool mergeAndWrite(const std::string& path);
  bool writeFile(const std::string& path) const;

  std::vector<HistoryEntry> entries_;
  int max_ = LOAD_HISTORY_CAP;
};

#endif  // WUMBIX_CLI_LINE_EDITOR_HISTORY_H_
