// The folder browser: a modal QFileDialog for directories, local ones only, over the sheet.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_property_sheet.h"

namespace marivelle::platform {

// Blocks in exec() until the dialog closes, then returns the folder as bytes in the file system's
// encoding. The result is nullopt on cancel, or when the choice is not exactly one existing local
// directory.
std::optional<std::string> QtDialogs::browseForFolder(PageHandle page, const std::string& title,
                                                      const std::string& startFolder) {
  PropertySheet* owner = sheet(page.sheet);
  QFileDialog dialog(
      owner, QString::fromUtf8(title.data(),
                               static_cast<qsizetype>(std::min<std::size_t>(title.size(), 256))));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setSupportedSchemes({QStringLiteral("file")});
  // Without the same hint, a sheet that stays on top could cover the dialog it opened.
  if (owner != nullptr && (owner->windowFlags() & Qt::WindowStaysOnTopHint))
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  const QString start =
      QFile::decodeName(QByteArray(startFolder.data(), static_cast<qsizetype>(startFolder.size())));
  // An empty, missing or non-directory start folder falls back to the home directory.
  dialog.setDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;

  const QList<QUrl> chosen = dialog.selectedUrls();
  if (chosen.size() != 1 || !chosen.front().isLocalFile()) return std::nullopt;
  const QString path = chosen.front().toLocalFile();
  if (path.isEmpty() || !QFileInfo(path).isDir()) return std::nullopt;
  // The counterpart of the decodeName call above, so a returned path can be given back later as
  // startFolder.
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace marivelle::platform
