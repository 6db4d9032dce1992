#include "cli/color.h"

#include <string>

namespace Color {

std::ostream& ForegroundColor::print(std::ostream& out) const {
  if (red == 0 && green == 0 && blue == 0) return out << RESET_SEQUENCE;
  // One piece of text, so that a stream's width setting can't split the sequence.
  return out << ("\x1b[38;2;" + std::to_string(red) + ";" + std::to_string(green) + ";" +
                 std::to_string(blue) + "m");
}

}  // namespace Color
