#include "store/registry_messages.h"

#include <cstdio>
#include <utility>

namespace marivelle::store {

using namespace platform;

const char* regStatusText(RegStatus status) {
  switch (status) {
    case kRegOk: return "success";
    case kRegFileNotFound: return "no such key or value";
    case kRegAccessDenied: return "access denied";
    case kRegInvalidHandle: return "the key handle is closed";
    case kRegWriteProtect: return "the registry store is read-only";
    case kRegDiskFull:
      return "the disk of the registry store is full";
    case kRegBusy:
      return "the registry store is in use by another program";
    case kRegInvalidParameter: return "invalid parameter";
    case kRegBadPathName: return "invalid key path";
    case kRegMoreData: return "the value is larger than the buffer";
    case kRegCantOpen: return "the registry store cannot be opened";
    case kRegCantRead: return "the registry store cannot be read";
    case kRegCantWrite: return "the registry store cannot be written";
    case kRegCorrupt: return "the registry store is damaged";
    case kRegKeyDeleted: return "the key has been deleted";
    default: return "unknown registry error";
  }
}

std::string storeProblemText(std::string_view storeName, RegStatus status) {
  const std::string name(storeName);
  switch (status) {
    case kRegBusy:
      return name + " is in use by another program";
    case kRegDiskFull:
      return "the disk that holds " + name + " is full";
    case kRegWriteProtect:
      return name + " is read-only";
    case kRegCantOpen:
      return name + " cannot be opened";
    case kRegCantRead:
      return name + " cannot be read (an input/output error)";
    case kRegCantWrite:
      return name + " cannot be written (an input/output error)";
    case kRegCorrupt:
      return name + " is damaged";
    case kRegAccessDenied:
      return name + " cannot be used: access denied";
    default:
      return name + " cannot be used: " + regStatusText(status);
  }
}

std::string describeStoreFailure(RegistryStore& store, RegStatus status) {
  const std::string place = store.place();
  const std::string name = place.empty() ? "the option store" : "the option store " + place;
  if (status == kRegCantOpen || status == kRegCorrupt) {
    const std::string problem = store.fileProblem();
    if (!problem.empty()) return name + " " + problem;
  }
  return storeProblemText(name, status);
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
