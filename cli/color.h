// Terminal colours: 24-bit foreground escape sequences.
#ifndef WUMBIX_CLI_COLOR_H_
#define WUMBIX_CLI_COLOR_H_

#include <cstdint>
#include <ostream>
#include <string>

namespace Color {

class Color {
 public:
  virtual ~Color() = default;
  virtual std::ostream& print(std::ostream& out) const = 0;
};

// Writes "\e[38;2;R;G;Bm", or the reset sequence "\e[0m" when all three components are 0.
class ForegroundColor : public Color {
 public:
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  ForegroundColor() = default;
  ForegroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) : red(r), green(g), blue(b) {}
  std::ostream& print(std::ostream& out) const override;
  // The same sequence appended to out, without a stream or a temporary string.
  void appendTo(std::string& out) const;

  bool operator==(const ForegroundColor& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Color& color) { return color.print(out); }

}  // namespace Color

const Color::ForegroundColor COLOR_RESET{0, 0, 0};
const Color::ForegroundColor COLOR_GREY{100, 100, 100};

// The reset sequence as text, for places that write it between other text.
inline constexpr const char* RESET_SEQUENCE = "\x1b[0m";

#endif  // WUMBIX_CLI_COLOR_H_
