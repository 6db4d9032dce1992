// Remembers whether the terminal's current line holds text, so that the prompt can be drawn on a
// clear line: progress texts end in "\r" and would show through a shorter prompt.
#ifndef WUMBIX_CLI_LINE_TRACKER_H_
#define WUMBIX_CLI_LINE_TRACKER_H_

#include <streambuf>
#include <string_view>

// Passes every byte on to target unchanged and measures how far the text written since the last
// line end reaches; a carriage return goes back to the start but leaves that text visible.
class LineTracker : public std::streambuf {
 public:
  explicit LineTracker(std::streambuf* target) : target_(target) {}

  // Counts bytes written around the stream, straight to the file it writes to.
  void note(std::string_view bytes);
  // Characters that the current line shows; 0 right after a line end.
  int width() const { return width_; }
  // The current line was cleared or ended by means the tracker doesn't see.
  void reset() { width_ = column_ = 0; }
  std::streambuf* target() const { return target_; }

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* target_;
  int width_ = 0;
  int column_ = 0;
};

#endif  // WUMBIX_CLI_LINE_TRACKER_H_
