// Fixed settings: versions and the addresses that help and version print (placeholders).
#ifndef WUMBIX_CLI_SETTINGS_H_
#define WUMBIX_CLI_SETTINGS_H_

inline constexpr const char* WUMBIX_VERSION = "2025.alpha.5";
inline constexpr const char* HOME_PAGE_URL = "https://wumbix.invalid/";
inline constexpr const char* COMMANDS_PAGE_URL = "https://wumbix.invalid/docs/commands/";

#endif  // WUMBIX_CLI_SETTINGS_H_
