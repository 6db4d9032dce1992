/*
 * Forwards every byte to the target buffer after counting it, so width() tracks the current
 * terminal line; note() also counts bytes that bypass the stream.
 */
#include "cli/line_tracker.h"

#include <algorithm>

#include "cli/terminal_text.h"

void LineTracker::note(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      width_ = column_ = 0;
    } else if (c == '\r') {
      column_ = 0;
    } else if (!TerminalText::isContinuation(static_cast<unsigned char>(c))) {
      // Bytes that isContinuation accepts add no column. Width keeps the furthest column, so
      // "abcd\rxy" leaves width 4.
      width_ = std::max(width_, ++column_);
    }
  }
}

int LineTracker::overflow(int c) {
  // EOF writes nothing and reports success.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  char byte = traits_type::to_char_type(c);
  note(std::string_view(&byte, 1));
  return target_->sputc(byte);
}

std::streamsize LineTracker::xsputn(const char* s, std::streamsize n) {
  note(std::string_view(s, static_cast<std::size_t>(n)));
  return target_->sputn(s, n);
}

int LineTracker::sync() { return target_->pubsync(); }
