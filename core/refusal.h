// What a command acting on several doodles refused, or stopped at, for its caller to report.
#ifndef WUMBIX_CORE_REFUSAL_H_
#define WUMBIX_CORE_REFUSAL_H_

#include <string>
#include <system_error>

#include "core/types.h"

struct Refusal {
  std::string id;          // the doodle the refusal is about
  std::error_code reason;  // why; empty when the result code says all there is
  bool acted = false;      // the failure came after the first change, which stays made
};

// Stores a refusal of id before the first change, when the caller asked for one. Returns code.
inline ResultCode refuse(Refusal* refusal, const std::string& id, ResultCode code,
                         std::error_code reason = {}) {
  if (refusal != nullptr) *refusal = Refusal{id, reason, false};
  return code;
}

#endif  // WUMBIX_CORE_REFUSAL_H_
