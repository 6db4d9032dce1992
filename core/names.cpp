#include "core/names.h"

#include <string_view>

#include "core/types.h"

namespace {

// The longest file name the file systems we run on hold (NAME_MAX); a longer layer name would
// make every later save fail.
constexpr std::size_t MAX_NAME_BYTES = 255;

}  // namespace

bool isAcceptableName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > MAX_NAME_BYTES) return false;
  // A line end would split the name's line in the layer and node-cache files.
  return name.find_first_of(std::string_view("/\0\n", 3)) == std::string::npos;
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
