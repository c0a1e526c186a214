#pragma once
// The folder watch in memory: a test says when the folder changed.

#include <cstdint>
#include <string>

#include "platform/folder_watch.h"

namespace marivelle::platform {

class MemoryFolderWatch final : public FolderWatch {
 public:
  void watch(const std::string& folder) override {
    folder_ = folder;
    ++watches_;
  }
  std::uint64_t changes() const override { return changes_; }

  // --- the test's side ---
  void reportChange() { ++changes_; }
  const std::string& watched() const { return folder_; }
  int watches() const { return watches_; }

 private:
  std::string folder_;
  std::uint64_t changes_ = 0;
  int watches_ = 0;
};

}  // namespace marivelle::platform
