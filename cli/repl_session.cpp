#include "cli/repl_session.h"

ReplSession::ReplSession(std::filesystem::path workingDirectory)
    : Session(std::move(workingDirectory)) {
  layerMask.insert(BASE);
}

bool readWord(std::istream& line, std::string& word) {
  // std::getline's own failure semantics are the word rule: at the end of the line it leaves word
  // as it was, after a trailing blank it leaves it empty.
  return static_cast<bool>(std::getline(line, word, ' '));
}

std::unordered_set<std::string> ReplSession::readArgumentSet() {
  std::unordered_set<std::string> result;
  std::string word;
  while (readWord(lineStream, word)) {
    if (nodeCache.count(word)) result.insert(word);
  }
  result.erase("");
  return result;
}
