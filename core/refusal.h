// What a command acting on several doodles refused, or stopped at, for its caller to report.
#ifndef WUMBIX_CORE_REFUSAL_H_
#define WUMBIX_CORE_REFUSAL_H_

#include <string>
#include <system_error>

struct Refusal {
  std::string id;          // the doodle the refusal is about
  std::error_code reason;  // why; empty when the result code says all there is
  bool acted = false;      // the failure came after the first change, which stays made
};

#endif  // WUMBIX_CORE_REFUSAL_H_
