// The per-screen choice not to use an adapter's hardware device, read from below the
// program's key; it is never written here.

#include <cstring>
#include <string>

#include "frame/saver_frame.h"

namespace marivelle::frame {

void SaverFrame::LoadScreenSettings(store::RegistryKey& key) {
  // One buffer for all screens: a screen without its own "Adapter ID" is compared with the
  // identifier an earlier screen stored, or with zero.
  gfx::Guid identifier{};
  for (int i = 0; i < monitorCount; ++i) {
    const int a = monitors[i].adapterOrdinal;
    if (a < 0 || a >= adapterCount || !adapters[a]) continue;
    AdapterRecord& adapter = *adapters[a];

    store::RegistryKey screen =
        key.createSubKey("Screen " + std::to_string(i + 1), store::RegAccess::Read);
    if (!screen.isOpen()) continue;

    platform::RegType type = platform::kRegBinary;
    std::uint32_t size = static_cast<std::uint32_t>(identifier.size());
    screen.queryValue("Adapter ID", &type, identifier.data(), &size);

    const gfx::Guid zero{};
    if (identifier == adapter.identifier.deviceIdentifier || identifier == zero) {
      // Little-endian like the stored value, so a shorter value replaces only the low bytes.
      std::uint8_t bytes[4] = {static_cast<std::uint8_t>(adapter.hardwareDisabled ? 1 : 0), 0, 0,
                               0};
      type = platform::kRegDword;
      size = sizeof bytes;
      screen.queryValue("Disable Hardware", &type, bytes, &size);
      adapter.hardwareDisabled = (bytes[0] | bytes[1] | bytes[2] | bytes[3]) != 0;
    }
    screen.close();
  }
}

}  // namespace marivelle::frame
