// The rule for names the user types that become new doodles or layers.
#ifndef WUMBIX_CORE_NAMES_H_
#define WUMBIX_CORE_NAMES_H_

#include <filesystem>
#include <string>
#include <string_view>

// False for a name that would turn into a path outside its directory (empty, ".", "..", or
// holding "/" or a NUL byte), that no file name can hold (longer than 255 bytes) or that the state
// files can't hold (holding a line end). Every operation that makes a doodle or layer from a typed
// word asks.
bool isAcceptableName(const std::string& name);

// The text shown after "Invalid name: " for a refused name: the name in double quotes, with a
// backslash before every double quote and backslash in it.
std::string quotedName(std::string_view name);

// True when a record's relative path names an entry below the working directory: never the
// directory itself nor anything outside it, whatever a damaged node cache holds.
bool isPathInsideTree(const std::filesystem::path& relative);

// True for "origin", "base" and "meta", which hold the map together and have no file of their own.
bool isSpecialDoodle(const std::string& id);

#endif  // WUMBIX_CORE_NAMES_H_
