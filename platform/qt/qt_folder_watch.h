#pragma once
// The folder watch on the real desktop: QFileSystemWatcher (inotify on Linux) on the
// folder, and a look every few seconds for a folder that is not there to be watched.

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

#include "platform/folder_watch.h"

namespace marivelle::platform {

class QtFolderWatch final : public QObject, public FolderWatch {
 public:
  QtFolderWatch();
  ~QtFolderWatch() override;

  void watch(const std::string& folder) override;
  std::uint64_t changes() const override { return changes_; }

 private:
  // Starts watching the folder when it can be watched; true when it is.
  bool tryToWatch();

  QFileSystemWatcher watcher_;
  QTimer retry_;
  QString folder_;
  std::uint64_t changes_ = 0;
};

}  // namespace marivelle::platform
