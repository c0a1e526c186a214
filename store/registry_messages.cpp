#include "store/registry_messages.h"

#include <cstdio>
#include <utility>

namespace marivelle::store {

using namespace platform;

const char* regStatusText(RegStatus status) {
  switch (status) {
    case kRegOk:
      return "success";
    case kRegFileNotFound:
      return "no such key or value";
    case kRegAccessDenied:
      return "access denied";
    case kRegInvalidHandle:
      return "the key handle is closed";
    case kRegWriteProtect:
      return "the registry store is read-only";
    case kRegInvalidParameter:
      return "invalid parameter";
    case kRegBadPathName:
      return "invalid key path";
    case kRegMoreData:
      return "the value is larger than the buffer";
    case kRegCantOpen:
      return "the registry store cannot be opened";
    case kRegCantRead:
      return "the registry store cannot be read";
    case kRegCantWrite:
      return "the registry store cannot be written";
    case kRegCorrupt:
      return "the registry store is damaged";
    case kRegKeyDeleted:
      return "the key has been deleted";
    default:
      return "unknown registry error";
  }
}

std::string registryNoticeText(const RegistryNotice& notice) {
  switch (notice.kind) {
    case RegistryNotice::Kind::DamagedFileKept:
      return "the option store " + notice.storePath + " was damaged; it is kept as " +
             notice.keptAs + " and a new, empty store has taken its place";
    case RegistryNotice::Kind::ReadOnly:
      return "the option store " + notice.storePath +
             " is read-only; changes to the options cannot be saved";
  }
  return "the option store " + notice.storePath + " needs attention";
}

RegistryNoticeObserver printRegistryNotices(std::string program) {
  return [program = std::move(program)](const RegistryNotice& notice) {
    // One write, so the line cannot be torn by another thread's output.
    const std::string line = program + ": " + registryNoticeText(notice) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace marivelle::store
