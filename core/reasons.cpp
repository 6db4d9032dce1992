/*
 * Gives the Reason values an error category of their own, named "wumbix", whose message maps each
 * value to its text. Callers get codes only through reasonCode, which pairs a value with the
 * single category object.
 */
#include "core/reasons.h"

#include <string>

namespace {

class ReasonCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "wumbix"; }
  std::string message(int reason) const override {
    switch (static_cast<Reason>(reason)) {
      case Reason::SYMLINK_ON_PATH:
        return "a directory on its path is a symbolic link";
      case Reason::NOT_A_REGULAR_FILE:
        return "Not a regular file";
      case Reason::IS_A_SYMBOLIC_LINK:
        return "Is a symbolic link";
      case Reason::NOT_A_TEXT_NAME:
        return "only files named *.md, *.txt or *. are merged";
      case Reason::ONE_OF_THE_MERGED:
        return "it is one of the doodles merged";
      case Reason::STATE_CHANGED:
        return "the saved state changed since this wumbix read it, so nothing was saved";
      case Reason::WORKSPACE_IN_USE:
        return "the workspace is in use by another wumbix";
    }
    // Any value outside the enum, 0 among them, passes through the switch and gets this text.
    return "refused";
  }
};

}  // namespace

std::error_code reasonCode(Reason reason) {
  // A function-local static is built once, on first use, even across threads. Error categories
  // compare by address, so every code must share this one object to compare equal.
  static const ReasonCategory category;
  return {static_cast<int>(reason), category};
}
