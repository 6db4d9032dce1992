// Fixed settings: versions and the addresses that help, version and about print (placeholders).
#ifndef WUMBIX_CLI_SETTINGS_H_
#define WUMBIX_CLI_SETTINGS_H_

// Each is an inline constexpr pointer to a string literal, so every file that includes this header
// shares one definition and no source file is needed.
inline constexpr const char* WUMBIX_VERSION = "2025.alpha.5";
inline constexpr const char* HOME_PAGE_URL = "https://wumbix.invalid/";
inline constexpr const char* COMMANDS_PAGE_URL = "https://wumbix.invalid/docs/commands/";
inline constexpr const char* GET_STARTED_URL = "https://wumbix.invalid/docs/getting-started/";
inline constexpr const char* REFERENCE_URL = "https://wumbix.invalid/docs/reference/";
inline constexpr const char* BUG_REPORT_URL = "https://wumbix.invalid/contact/bugs/";
inline constexpr const char* SUPPORT_URL = "https://wumbix.invalid/support/";
inline constexpr const char* LICENSE_ID = "GPL-3.0-or-later";

#endif  // WUMBIX_CLI_SETTINGS_H_
