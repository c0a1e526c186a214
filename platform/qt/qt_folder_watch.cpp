#include "platform/qt/qt_folder_watch.h"

#include <QFile>
#include <QFileInfo>

namespace marivelle::platform {
namespace {

// How often a folder that is not there is looked for.
constexpr int kRetryMilliseconds = 2000;

}  // namespace

QtFolderWatch::QtFolderWatch() {
  retry_.setInterval(kRetryMilliseconds);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
    ++changes_;
    // A folder that went away is no longer watched: look for it to come back.
    if (watcher_.directories().isEmpty()) retry_.start();
  });
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (tryToWatch()) {
      retry_.stop();
      ++changes_;  // whatever it holds now is new
    }
  });
}

QtFolderWatch::~QtFolderWatch() = default;

void QtFolderWatch::watch(const std::string& folder) {
  if (const QStringList watched = watcher_.directories(); !watched.isEmpty())
    watcher_.removePaths(watched);
  retry_.stop();
  // A path in the file system's encoding, whatever bytes it holds.
  folder_ = QFile::decodeName(QByteArray(folder.data(), static_cast<qsizetype>(folder.size())));
  if (folder_.isEmpty()) return;
  if (!tryToWatch()) retry_.start();
}

bool QtFolderWatch::tryToWatch() {
  const QFileInfo info(folder_);
  return info.isDir() && info.isReadable() && watcher_.addPath(folder_);
}

}  // namespace marivelle::platform
