// A refresh report that keeps the findings and asks nothing, for the in-process benchmarks.
#ifndef WUMBIX_BENCH_SILENT_REFRESHER_H_
#define WUMBIX_BENCH_SILENT_REFRESHER_H_

#include "core/refresher.h"

class SilentRefresher : public Wumbix::Refresher {
 public:
  void handleMissing() override {}
  void handleModified() override {}
  void handleMoved() override {}
  void handleUntracked() override {}
};

#endif  // WUMBIX_BENCH_SILENT_REFRESHER_H_
