#include "core/names.h"

#include "core/types.h"

namespace {

// The longest file name the file systems we run on hold (NAME_MAX); a longer layer name would
// make every later save fail.
constexpr std::size_t MAX_NAME_BYTES = 255;

}  // namespace

bool isAcceptableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > MAX_NAME_BYTES) return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string quotedName(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool isPathInsideTree(const std::filesystem::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  for (const auto& element : relative) {
    if (element == "..") return false;
  }
  const std::filesystem::path name = relative.filename();
  return !name.empty() && name != "." && name != "..";
}

bool isSpecialDoodle(const std::string& id) { return id == ORIGIN || id == BASE || id == META; }
