/*
 * Describes the software renderer as an adapter with a single device entry, and derives the GUID
 * that identifies it. The screen name is shortened first, and the result feeds both the
 * description and the hashed text. Hashing runs the text through two differently seeded passes,
 * mixes each result, and packs them into 16 bytes before the version and variant bits are set.
 */
#include "gfx/software_adapter.h"

#include <string>

namespace marivelle::gfx {
namespace {

constexpr std::size_t kMaxScreenName = 255;

// The bytes are read as unsigned char so that values above 0x7F hash alike whether plain char is
// signed or not; the multiplication wraps modulo 2^64.
std::uint64_t fnv1a(std::string_view text, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t mix(std::uint64_t z) {  // splitmix64's finaliser
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

Guid guidFromString(std::string_view text) {
  const std::uint64_t a = mix(fnv1a(text, 0xcbf29ce484222325ull));
  const std::uint64_t b = mix(fnv1a(text, 0x84222325cbf29ce4ull));
  Guid g{};
  // Shifts put the lowest byte of each half first, whatever the host's byte order.
  for (int i = 0; i < 8; ++i) {
    g[i] = static_cast<std::uint8_t>(a >> (8 * i));
    g[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
  }
  // Bytes 6-7 are the little-endian third field: its top nibble is the version. Byte 8
  // carries the variant.
  g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x80);
  // Forces the top two bits to 10, so 0xFF becomes 0xBF; this also keeps the byte nonzero.
  g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
  return g;
}

AdapterDescription softwareAdapter(std::string_view screenName, const DisplayMode& desktop,
                                   std::uintptr_t monitor, std::vector<DisplayMode> modes) {
  const std::string name(screenName.substr(0, kMaxScreenName));
  AdapterDescription a;
  a.identifier.driver = "marivelle-gfx";
  a.identifier.description = "Marivelle software renderer on " + name;
  // Refresh rate, format and monitor stay out of the text, so changing them keeps the GUID. Names
  // that agree in their first 255 bytes share one at equal desktop size.
  a.identifier.deviceIdentifier =
      guidFromString(name + "\n" + std::to_string(desktop.width) + "x" + std::to_string(desktop.height));
  a.desktopMode = desktop;
  a.modes = modes.empty() ? std::vector<DisplayMode>{desktop} : std::move(modes);
  a.monitor = monitor;

  DeviceTypeDescription d;
  d.type = DeviceType::Hal;
  d.caps.deviceType = DeviceType::Hal;
  d.caps.caps2 = kCaps2CanRenderWindowed;
  // No hardware rasterization or transform bit is set, although the type is Hal.
  d.caps.devCaps = kDevCapsExecuteSystemMemory | kDevCapsTlVertexSystemMemory | kDevCapsTextureSystemMemory |
                   kDevCapsDrawPrimTlVertex;
  d.caps.maxTextureWidth = kSoftwareMaxTextureSide;
  d.caps.maxTextureHeight = kSoftwareMaxTextureSide;
  d.caps.maxTextureBlendStages = 1;
  d.caps.maxSimultaneousTextures = 1;
  d.caps.maxPrimitiveCount = 0xFFFFF;
  d.caps.maxStreams = 1;
  d.fullScreenFormats = {desktop.format};
  d.windowedBackBufferFormats = {Format::X8R8G8B8, Format::A8R8G8B8};
  d.depthStencilFormats = {Format::D16, Format::D24S8, Format::D32};
  d.textureFormats = {Format::A4R4G4B4, Format::A8R8G8B8, Format::X8R8G8B8,
                      Format::R5G6B5, Format::A1R5G5B5, Format::X1R5G5B5};
  a.deviceTypes.push_back(std::move(d));
  return a;
}

}  // namespace marivelle::gfx
