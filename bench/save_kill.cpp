// Kills a saving wumbix core at many seeded points and checks the state after each kill.
//   g++ -O2 -std=c++20 -I. bench/save_kill.cpp build/libwumbix_core.a -o build/save_kill
//   build/save_kill [DIR [DOODLES [KILLS [SEED]]]]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/support/save_kill_loop.h"

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "/tmp/wumbix-bench/save-kill";
  int doodles = argc > 2 ? std::atoi(argv[2]) : 20000;
  int kills = argc > 3 ? std::atoi(argv[3]) : 100;
  unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  SaveKillLoopResult result = runSaveKillLoop(dir, doodles, kills, seed);
  for (const std::string& failure : result.failures) std::cout << failure << "\n";
  std::cout << result.consistent << "/" << result.kills << " consistent\n";
  return result.consistent == result.kills && result.kills == kills ? 0 : 1;
}
