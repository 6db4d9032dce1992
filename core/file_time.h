// A time stamp of the file system as a time of the file clock, the clock every time in the model
// is kept in.
#ifndef WUMBIX_CORE_FILE_TIME_H_
#define WUMBIX_CORE_FILE_TIME_H_

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

// The file clock's time for a stamp as stat gives it (st_mtim), to the nanosecond.
inline std::filesystem::file_time_type fileTimeOf(const timespec& time) {
  using namespace std::chrono;
  sys_time<nanoseconds> sys(seconds(time.tv_sec) + nanoseconds(time.tv_nsec));
  return time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(sys));
}

#endif  // WUMBIX_CORE_FILE_TIME_H_
