// Feeds arbitrary text to the registry text parser. Whatever parses must import into a
// store, and the store must survive export and import unchanged: the export is read back
// without error, imports into an identical store, and exports to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory/memory_registry.h"
#include "store/registry_text.h"

using namespace marivelle::store;

namespace {

using marivelle::platform::MemoryRegistry;
using marivelle::platform::RegistryStore;
using marivelle::platform::RegValue;

void check(bool ok) {
  if (!ok) std::abort();
}

// Every key and value, walked without the text form so that a fault in it cannot hide.
std::vector<std::pair<std::string, std::vector<RegValue>>> contents(RegistryStore& store) {
  std::vector<std::pair<std::string, std::vector<RegValue>>> all;
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string key = pending.back();
    pending.pop_back();
    std::vector<RegValue> values;
    std::vector<std::string> subkeys;
    check(store.listValues(key, &values) == 0);
    check(store.listSubKeys(key, &subkeys) == 0);
    all.emplace_back(key, std::move(values));
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
      pending.push_back(key.empty() ? *it : key + "\\" + *it);
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marivelle::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RegTextParseResult parsed = parseRegistryText(text);
  if (!parsed.ok()) {
    check(parsed.entries.empty() && parsed.error->line >= 1 && !parsed.error->message.empty());
    return 0;
  }
  MemoryRegistry first;
  std::string error;
  check(importRegistryText(first, text, &error) == kRegOk);

  RegStatus status = -1;
  const std::string exported = exportRegistryText(first, "", &status);
  check(status == kRegOk);
  check(parseRegistryText(exported).ok());
  MemoryRegistry second;
  check(importRegistryText(second, exported, &error) == kRegOk);
  check(contents(first) == contents(second));
  check(exportRegistryText(second, "", &status) == exported);
  return 0;
}
