#pragma once
// Copies a key with its values and subkeys from one store into another, so a run can read a
// user's options without ever writing to their store.

#include <string_view>

#include "platform/registry.h"

namespace marivelle::render {

// Copies what exists below `path` (a key that does not exist copies nothing). Subkeys
// deeper than `maxDepth` below the key are left out. Returns the first failure of the
// source, or kRegOk.
platform::RegStatus copyKeyTree(platform::RegistryStore& from, platform::RegistryStore& to,
                                std::string_view path, int maxDepth = 8);

}  // namespace marivelle::render
