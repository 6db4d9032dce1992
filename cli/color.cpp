#include "cli/color.h"

#include <string>

namespace Color {

namespace {

void appendComponent(std::string& out, std::uint8_t value) {
  if (value >= 100) out += static_cast<char>('0' + value / 100);
  if (value >= 10) out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

std::ostream& ForegroundColor::print(std::ostream& out) const {
  // One piece of text, so that a stream's width setting can't split the sequence.
  std::string text;
  appendTo(text);
  return out << text;
}

void ForegroundColor::appendTo(std::string& out) const {
  if (red == 0 && green == 0 && blue == 0) {
    out += RESET_SEQUENCE;
    return;
  }
  out += "\x1b[38;2;";
  appendComponent(out, red);
  out += ';';
  appendComponent(out, green);
  out += ';';
  appendComponent(out, blue);
  out += 'm';
}

}  // namespace Color
