#pragma once
// What the option store's statuses and notices say to the user, in English: the phrase for
// a status, the sentence for a notice, and an observer that prints notices as they come.

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace marivelle::store {

// A short English phrase for a status, for messages ("no such key or value").
const char* regStatusText(platform::RegStatus status);

// The notice as one English sentence without a program name, for standard error or a
// message box: "the option store /x/registry.db was damaged; it is kept as ...".
std::string registryNoticeText(const platform::RegistryNotice& notice);

// Why a store that `storeName` names ("the option store /x/registry.db") answered a status
// that says it cannot be used, as the user should read it: "the option store /x/registry.db is
// in use by another program".
std::string storeProblemText(std::string_view storeName, platform::RegStatus status);

// The same for `store` right after one of its operations answered `status`, with its place
// and what it knows of its file: "the option store /x/registry.db is not a regular file".
std::string describeStoreFailure(platform::RegistryStore& store, platform::RegStatus status);

// An observer that writes "<program>: <notice text>" as one line to standard error.
platform::RegistryNoticeObserver printRegistryNotices(std::string program);

}  // namespace marivelle::store
