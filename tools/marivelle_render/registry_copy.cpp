/*
 * Walks the source depth first, copying a key's values before it descends into the subkeys with
 * one level less allowed.
 */
#include "tools/marivelle_render/registry_copy.h"

#include <string>
#include <vector>

namespace marivelle::render {

platform::RegStatus copyKeyTree(platform::RegistryStore& from, platform::RegistryStore& to,
                                std::string_view path, int maxDepth) {
  platform::RegStatus status = from.keyExists(path);
  // This also covers a subkey that disappears between being listed and being visited: it is
  // skipped and the copy goes on.
  if (status == platform::kRegFileNotFound) return platform::kRegOk;
  if (status != platform::kRegOk) return status;
  to.createKey(path);

  std::vector<platform::RegValue> values;
  status = from.listValues(path, &values);
  if (status != platform::kRegOk) return status;
  for (const platform::RegValue& v : values) to.setValue(path, v.name, v.type, v.data);

  // The values are copied before this test, so a `maxDepth` of 0 still copies the key itself, only
  // without its subkeys.
  if (maxDepth <= 0) return platform::kRegOk;
  std::vector<std::string> subKeys;
  status = from.listSubKeys(path, &subKeys);
  if (status != platform::kRegOk) return status;
  for (const std::string& name : subKeys) {
    const std::string child = std::string(path) + "\\" + name;
    status = copyKeyTree(from, to, child, maxDepth - 1);
    if (status != platform::kRegOk) return status;
  }
  return platform::kRegOk;
}

}  // namespace marivelle::render
