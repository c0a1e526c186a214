#pragma once
// Our own drawing device described as an adapter of a real screen: a "hardware" device type
// (the frame prefers it) that renders windowed, does its vertex work in software, draws into
// X8R8G8B8 or A8R8G8B8 back buffers with D16, D24S8 or D32 depth, and takes textures up
// to 4096 texels a side.

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/direct3d.h"

namespace marivelle::gfx {

inline constexpr int kSoftwareMaxTextureSide = 4096;

// A GUID from a text by a fixed hash (two 64-bit FNV-1a passes with different bases, each
// finished with a 64-bit mixer), marked as a custom version-8 RFC 4122 identifier. The same
// text gives the same GUID on every machine and in every build, and it is never all zero
// (which the per-screen settings read as "any adapter").
Guid guidFromString(std::string_view text);

// The adapter of a screen: its identifier's GUID comes from the screen's name and desktop
// size, so the settings made for a screen find it again while it keeps its name and size.
// `modes` empty: the desktop mode is the only mode. The name is cut to 255 bytes.
AdapterDescription softwareAdapter(std::string_view screenName, const DisplayMode& desktop,
                                   std::uintptr_t monitor, std::vector<DisplayMode> modes = {});

}  // namespace marivelle::gfx
