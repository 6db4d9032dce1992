// The three standard streams, made safe before the program opens anything: a descriptor among 0,
// 1 and 2 that is closed would be given to the next file opened, and a state file there would
// take the program's output or be read as its input.
#ifndef WUMBIX_CLI_STANDARD_STREAMS_H_
#define WUMBIX_CLI_STANDARD_STREAMS_H_

#include <system_error>

// Opens /dev/null on each of descriptors 0 (for reading), 1 and 2 (for writing) that is closed.
// False, with *reason set, when one of them can't be opened.
bool openClosedStandardStreams(std::error_code* reason);

#endif  // WUMBIX_CLI_STANDARD_STREAMS_H_
