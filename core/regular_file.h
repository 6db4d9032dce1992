// Reading a state file that might be something else: a FIFO, a device or a directory put in its
// place must neither block the reader nor feed it without end.
#ifndef WUMBIX_CORE_REGULAR_FILE_H_
#define WUMBIX_CORE_REGULAR_FILE_H_

#include <filesystem>
#include <string>
#include <system_error>

#include "core/types.h"

// The reason given for an entry that exists but is neither a regular file nor a directory.
std::error_code notRegularFileError();

// Opens path for reading without waiting on a FIFO or device, and keeps it open only when it is a
// regular file (a symbolic link to one counts as one). Returns the descriptor, which the caller
// closes, or -1 with *reason set: EISDIR for a directory, notRegularFileError() for any other
// kind (opened or not, a socket among them), the system's reason when it can't be opened.
int openRegularFile(const std::filesystem::path& path, std::error_code* reason = nullptr);

// Reads the whole regular file at path into content and, when lastWrite is given, sets it to the
// last-write time of the file read (from its descriptor, whatever is at path by then). FAILED,
// with *reason set as openRegularFile sets it or as the read failed, and the outputs unspecified,
// otherwise.
ResultCode readRegularFile(const std::filesystem::path& path, std::string& content,
                           std::error_code* reason = nullptr,
                           std::filesystem::file_time_type* lastWrite = nullptr);

#endif  // WUMBIX_CORE_REGULAR_FILE_H_
