#pragma once
// What the option store's statuses and notices say to the user, in English: the phrase for
// a status, the sentence for a notice, and an observer that prints notices as they come.

#include <string>

#include "platform/registry.h"

namespace marivelle::store {

// A short English phrase for a status, for messages ("no such key or value").
const char* regStatusText(platform::RegStatus status);

// The notice as one English sentence without a program name, for standard error or a
// message box: "the option store /x/registry.db was damaged; it is kept as ...".
std::string registryNoticeText(const platform::RegistryNotice& notice);

// An observer that writes "<program>: <notice text>" as one line to standard error.
platform::RegistryNoticeObserver printRegistryNotices(std::string program);

}  // namespace marivelle::store
