/*
 * Makes a private folder for a test, builds the environment that points a program into it, and
 * removes it again on destruction. The paths isolatedEnvironment() hands out hold only while the
 * object lives.
 */
#include "harness/scratch_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <system_error>

namespace marivelle::harness {

std::unique_ptr<ScratchFolder> ScratchFolder::make(const std::string& tag) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marivelle-" + tag + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return nullptr;
  // From here the object owns the folder: a failure in the steps below returns null and its
  // destructor removes what was made.
  std::unique_ptr<ScratchFolder> folder(new ScratchFolder(pattern));
  std::error_code error;
  std::filesystem::create_directories(folder->path_ / "runtime", error);
  if (!error) std::filesystem::permissions(folder->path_ / "runtime", std::filesystem::perms::owner_all, error);
  if (!error) std::filesystem::create_directories(folder->path_ / "config", error);
  return error ? nullptr : std::move(folder);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Environment ScratchFolder::isolatedEnvironment(const Environment& extra) const {
  Environment env{{"DISPLAY", std::nullopt},
                  {"WAYLAND_DISPLAY", std::nullopt},
                  {"QT_QPA_PLATFORM", std::nullopt},
                  {"XDG_SESSION_TYPE", std::nullopt},
                  {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                  {"SESSION_MANAGER", std::nullopt},
                  {"XSCREENSAVER_WINDOW", std::nullopt},
                  {"MARIVELLE_DEBUG", std::nullopt},
                  {"XDG_RUNTIME_DIR", file("runtime")},
                  {"HOME", path_.string()},
                  {"XDG_CONFIG_HOME", file("config")},
                  {"MARIVELLE_REGISTRY", file("registry.db")}};
  // Applied last, so a caller can give back a variable withheld above, such as DISPLAY.
  for (const auto& [name, value] : extra) env[name] = value;
  return env;
}

}  // namespace marivelle::harness
