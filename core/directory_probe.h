// Whether a path below the working directory is a directory, following links.
#ifndef WUMBIX_CORE_DIRECTORY_PROBE_H_
#define WUMBIX_CORE_DIRECTORY_PROBE_H_

#include <filesystem>
#include <string>

// Answers relative to a descriptor of the working directory, which spares the kernel the walk
// down the working directory's own path for every query. Never throws.
class DirectoryProbe {
 public:
  explicit DirectoryProbe(const std::filesystem::path& dir);
  ~DirectoryProbe();
  DirectoryProbe(const DirectoryProbe&) = delete;
  DirectoryProbe& operator=(const DirectoryProbe&) = delete;

  // True when relative (the working directory itself when empty) is a directory or a link to
  // one; false when it is anything else or can't be queried.
  bool operator()(const std::string& relative) const;

 private:
  std::filesystem::path dir_;
  int fd_;
};

#endif  // WUMBIX_CORE_DIRECTORY_PROBE_H_
