// Reading a state file that might be something else: a FIFO, a device or a directory put in its
// place must neither block the reader nor feed it without end.
#ifndef WUMBIX_CORE_REGULAR_FILE_H_
#define WUMBIX_CORE_REGULAR_FILE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/file_identity.h"
#include "core/types.h"

// The reason given for an entry that exists but is neither a regular file nor a directory.
std::error_code notRegularFileError();

// Opens name in the directory dir (AT_FDCWD: the current one) for reading without waiting on a
// FIFO or device, with flags added to the open's, and keeps it open only when it is a regular
// file. A symbolic link to one counts as one, unless flags hold O_NOFOLLOW: a link at name is then
// refused as no regular file. Returns the descriptor, which the caller closes, or -1 with *reason
// set: EISDIR for a directory, notRegularFileError() for any other kind (opened or not, a socket
// among them), the system's reason when it can't be opened.
int openRegularFileAt(int dir, const char* name, int flags, std::error_code* reason = nullptr);

// openRegularFileAt for path, following a link there.
int openRegularFile(const std::filesystem::path& path, std::error_code* reason = nullptr);

// Reads fd to its end, handing take each piece read, in order. False, with errno set, when a read
// fails; false as well, at once, when take returns false.
bool readEach(int fd, const std::function<bool(std::string_view)>& take);

// Reads the whole regular file at path into content, opened as openRegularFileAt opens it with
// flags, and, when identity is given, sets it to the identity of the file read (from its
// descriptor, whatever is at path by then). FAILED, with *reason set as that sets it or as the
// read failed, and the outputs unspecified, otherwise.
ResultCode readRegularFile(const std::filesystem::path& path, std::string& content,
                           std::error_code* reason = nullptr, int flags = 0,
                           FileIdentity* identity = nullptr);

#endif  // WUMBIX_CORE_REGULAR_FILE_H_
