#pragma once
// The frame's own failure codes, and the program's string table of the texts the user sees
// for them. Codes are HRESULT-style: the failure bit is set, so every one is negative.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfx/gfx_types.h"

namespace marivelle::frame {

using Status = gfx::Status;

enum class FrameError : std::uint32_t {
  NoDirect3D = 0x82000001,
  NoCompatibleDevice = 0x82000003,
  NoHardwareDevice = 0x82000005,
  DeviceResourcesFailed = 0x8200000D,
  CreateDeviceFailed = 0x8200000E,
  NoPreview = 0x8200000F,
};

constexpr Status status(FrameError error) {
  return static_cast<Status>(static_cast<std::uint32_t>(error));
}

// The string table's first and last ids; 2100 is the text of every code without its own.
inline constexpr int kFirstErrorString = 2100;
inline constexpr int kLastErrorString = 2112;

// The id of the text for a status.
int errorStringId(Status code);
// The text of a string-table id; empty for an id outside the table.
std::string_view errorString(int id);

// The text for `code` into `buffer`, cut to `capacity` bytes with its terminating zero
// (nothing is written when `capacity` is 0). True unless the code fell back on the general
// text of 2100.
bool errorTextFor(Status code, char* buffer, std::size_t capacity);

}  // namespace marivelle::frame
