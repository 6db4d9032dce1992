// Runs the built wumbix binary in a directory with piped standard input.
#ifndef WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_
#define WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status as the shell sees it (0..255); -1 when killed by a signal
};

// The path of the built binary.
std::string wumbixBinary();

// Runs wumbix with args in dir, feeding input to its standard input, and waits for it (at most
// 60 seconds, then it is killed). HOME is set to dir; EDITOR is unset.
// A fileSizeLimit above 0 caps every file the program writes at that many bytes, as a full disk
// would. SIGXFSZ is left at its default, so the program dies of a longer write unless it
// ignores the signal itself.
RunResult runWumbix(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::string& input = "", std::size_t fileSizeLimit = 0);

// As runWumbix, run as a user that file modes apply to: when the tests run as root, the program
// runs as user and group 65534 without supplementary groups, and dir must be that user's (see
// handToUnprivilegedUser).
RunResult runWumbixUnprivileged(const std::filesystem::path& dir,
                                const std::vector<std::string>& args,
                                const std::string& input = "");

// Makes dir and everything below it the unprivileged user's, when the tests run as root.
void handToUnprivilegedUser(const std::filesystem::path& dir);

#endif  // WUMBIX_TESTS_SUPPORT_BINARY_RUNNER_H_
