#include "cli/terminal_text.h"

#include <wchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>

#include "core/names.h"

namespace TerminalText {

namespace {

// The bytes of the sequence a byte opens: 1 for ASCII and for a byte that opens none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 1;
}

}  // namespace

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::vector<std::string_view> splitCodePoints(std::string_view s) {
  std::vector<std::string_view> points;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= s.size(); ++i) {
    if (i == s.size() || !isContinuation(static_cast<unsigned char>(s[i]))) {
      points.push_back(s.substr(start, i - start));
      start = i;
    }
  }
  return points;
}

char32_t decode(std::string_view point) {
  auto lead = static_cast<unsigned char>(point[0]);
  if (point.size() == 1) return lead;
  // From eight bytes on no bit of the lead is left, and a shift by the size could pass the width
  // of int: a file name can hold a lead byte with any number of continuation bytes after it.
  char32_t value = point.size() < 8 ? lead & (0x7F >> point.size()) : 0;
  for (std::size_t i = 1; i < point.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(point[i]) & 0x3F);
  }
  return value;
}

std::string encode(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char32_t lower(char32_t c) { return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))); }

int countCodePoints(std::string_view s) {
  return static_cast<int>(std::count_if(
      s.begin(), s.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

std::size_t tailOffset(std::string_view s, int n) {
  std::size_t i = s.size();
  while (n > 0 && i > 0) {
    --i;
    if (!isContinuation(static_cast<unsigned char>(s[i]))) --n;
  }
  return i;
}

std::size_t escapeEnd(std::string_view s, std::size_t i) {
  std::size_t end = i + 1;
  if (end < s.size() && s[end] == '[') {
    ++end;
    while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
  }
  return std::min(end + 1, s.size());
}

std::string stripEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\x1b') {
      i = escapeEnd(text, i);
    } else {
      out += text[i++];
    }
  }
  return out;
}

int displayWidth(std::string_view s) {
  int width = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b') {
      i = escapeEnd(s, i);
      continue;
    }
    std::size_t j = i + 1;
    while (j < s.size() && isContinuation(static_cast<unsigned char>(s[j]))) ++j;
    int w = wcwidth(static_cast<wchar_t>(decode(s.substr(i, j - i))));
    width += w > 0 ? w : 0;
    i = j;
  }
  return width;
}

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// True when s[i] opens a C1 control: U+0080-U+009F are 0xC2 followed by 0x80-0x9F.
bool opensC1(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() &&
         (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80;
}

// Whether the sequence of length bytes at s[i], as many as its lead byte opens, is UTF-8: the
// shortest form of a code point that is no surrogate and not past U+10FFFF.
bool isValidSequence(std::string_view s, std::size_t i, std::size_t length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0xC2 || lead > 0xF4 || length != sequenceLength(lead)) return false;
  const auto next = static_cast<unsigned char>(s[i + 1]);
  if (lead == 0xE0) return next >= 0xA0;
  if (lead == 0xED) return next < 0xA0;
  if (lead == 0xF0) return next >= 0x90;
  if (lead == 0xF4) return next < 0x90;
  return true;
}

// How many bytes from s[i] on the visible form keeps as they are; 0 when s[i] is rewritten.
// A continuation byte that no valid sequence claims is rewritten, whatever its value: a terminal
// in 8-bit mode acts on 0x80-0x9F as C1 controls, and the width of the rest can't be known. A
// valid sequence is kept as a UTF-8 decoder reads it, however many strays follow it; a lead byte
// that opens none (cut short, overlong, a surrogate, past U+10FFFF) stays as it is, and the
// continuation bytes after it are strays.
std::size_t keptLength(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (isControl(c) || c == '\\') return 0;
  if (c < 0x80) return 1;
  if (isContinuation(c) || opensC1(s, i)) return 0;
  std::size_t length = sequenceLength(c);
  std::size_t run = 1;
  while (run < length && i + run < s.size() &&
         isContinuation(static_cast<unsigned char>(s[i + run])))
    ++run;
  return run == length && isValidSequence(s, i, length) ? length : 1;
}

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Nonzero when a byte of word is below n (at most 0x80).
constexpr std::uint64_t hasByteBelow(std::uint64_t word, std::uint64_t n) {
  return (word - ONES * n) & ~word & HIGH_BITS;
}

// True when a byte of word is a control byte, a backslash, or a byte of a multi-byte sequence,
// which the bytes around it then decide; false means none of its bytes needs a look.
constexpr bool mayHoldRewrittenByte(std::uint64_t word) {
  return (hasByteBelow(word, 0x20) | hasByteBelow(word ^ (ONES * 0x7F), 1) |
          hasByteBelow(word ^ (ONES * '\\'), 1) | (word & HIGH_BITS)) != 0;
}

void appendHex(std::string& out, unsigned char c) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  out += "\\x";
  out += DIGITS[c >> 4];
  out += DIGITS[c & 0x0F];
}

// Appends s in visible form, with a backslash before double quotes too when quote is set.
void appendEscaped(std::string& out, std::string_view s, bool quote) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || (quote && c == '"')) {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t kept = keptLength(s, i); kept > 0) {
      out += s.substr(i, kept);
      i += kept;
    } else if (c == 0x1B) {
      out += "\\e";
      ++i;
    } else if (opensC1(s, i)) {
      appendHex(out, c);
      appendHex(out, static_cast<unsigned char>(s[i + 1]));
      i += 2;
    } else {
      appendHex(out, c);
      ++i;
    }
  }
}

}  // namespace

bool needsVisibleForm(std::string_view s) {
  // Eight bytes at a time, with no branch per byte, the last block overlapping the one before: a
  // frame scans every name it draws. Only a name with a suspect block is looked at byte by byte.
  const std::size_t size = s.size();
  if (size == 0) return false;
  bool suspect = false;
  if (size >= 8) {
    for (std::size_t i = 0; i < size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + std::min(i, size - 8), sizeof word);
      suspect |= mayHoldRewrittenByte(word);
    }
  } else {
    std::uint64_t word = ONES * 'a';
    std::memcpy(&word, s.data(), size);
    suspect = mayHoldRewrittenByte(word);
  }
  if (!suspect) return false;
  for (std::size_t i = 0; i < size;) {
    std::size_t kept = keptLength(s, i);
    if (kept == 0) return true;
    i += kept;
  }
  return false;
}

void appendVisible(std::string& out, std::string_view s) {
  if (!needsVisibleForm(s)) {
    out += s;
    return;
  }
  appendEscaped(out, s, false);
}

std::string visibleForm(std::string_view s) {
  std::string out;
  appendVisible(out, s);
  return out;
}

std::string quoted(std::string_view s, bool visible) {
  if (!visible) return quotedName(s);
  std::string out = "\"";
  appendEscaped(out, s, true);
  out += '"';
  return out;
}

int screenRows(std::string_view text, int columns) {
  int rows = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    int width = displayWidth(text.substr(start, end - start));
    rows += width == 0 ? 1 : (width + columns - 1) / columns;
    start = end + 1;
  }
  return rows;
}

}  // namespace TerminalText
