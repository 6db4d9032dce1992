// Loading a library of the tests' own into a wumbix under test, before its own libraries.
#ifndef WUMBIX_TESTS_SUPPORT_PRELOAD_H_
#define WUMBIX_TESTS_SUPPORT_PRELOAD_H_

#include <stdlib.h>

#include <filesystem>
#include <string>

// For the child about to run wumbix: sets the environment so that the program loads library
// first. LD_PRELOAD splits at blanks, so it names the library alone, and the loader finds it in
// LD_LIBRARY_PATH, which takes a directory with blanks.
inline void preloadInThisProcess(const std::filesystem::path& library) {
  setenv("LD_PRELOAD", library.filename().c_str(), 1);
  const char* paths = getenv("LD_LIBRARY_PATH");
  const std::string dir = library.parent_path().string();
  setenv("LD_LIBRARY_PATH", (paths != nullptr ? dir + ":" + paths : dir).c_str(), 1);
  // The preloaded library comes before a sanitizer's runtime.
  const char* asan = getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         ((asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0").c_str(),
         1);
}

#endif  // WUMBIX_TESTS_SUPPORT_PRELOAD_H_
