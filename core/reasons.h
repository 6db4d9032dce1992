// The reasons wumbix gives of its own, beside the system's, as std::error_code values of one
// category, so that a caller compares and prints them as it does the system's.
#ifndef WUMBIX_CORE_REASONS_H_
#define WUMBIX_CORE_REASONS_H_

#include <system_error>

enum class Reason {
  SYMLINK_ON_PATH = 1,  // a directory on a recorded path is a symbolic link
  NOT_A_REGULAR_FILE,   // neither a regular file nor a directory, where a file is read
  IS_A_SYMBOLIC_LINK,   // a symbolic link where a save writes a file or directory
  NOT_A_TEXT_NAME,      // a file merge does not take by its name
  ONE_OF_THE_MERGED,    // merge's target is one of its sources
  STATE_CHANGED,        // the saved state is not the one a session read or last saved
  WORKSPACE_IN_USE,     // another process holds the workspace lock a save needs
};

// The error code of reason, whose message() is its text.
std::error_code reasonCode(Reason reason);

#endif  // WUMBIX_CORE_REASONS_H_
