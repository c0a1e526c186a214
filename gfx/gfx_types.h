/*
 * Sets out the shared vocabulary of the drawing code: result codes, pixel formats, creation and
 * presentation records, resource flags, and the render and texture stage states with their values.
 * Nothing here has to be called in a set order; apart from a few constexpr predicates that sort
 * statuses and formats, it is plain data with defaults. The state enums name slots, and the value
 * enums further down name what goes into a slot. The format predicates work by listing cases, so a
 * new format has to be entered in them by hand.
 */
#pragma once
// Numbers and records of the drawing interface. Every value is the number Direct3D 8 gives
// the same name (noted beside it), so the device list can order formats by their codes,
// statuses keep their meaning when the frame turns them into texts, and states recorded in
// a state block are keyed by the numbers callers already know.

#include <array>
#include <cstdint>
#include <string>

namespace marivelle::platform {
// PresentParameters holds only a pointer to it, so this declaration is enough and the platform
// header stays out.
class Presenter;
}

namespace marivelle::gfx {

// HRESULT-style results: negative is failure.
using Status = std::int32_t;
inline constexpr Status kOk = 0;                                                   // S_OK
// A success code in spite of its name: failed(kFalse) is false, so a caller that must tell it from
// kOk has to compare the value.
inline constexpr Status kFalse = 1;                                                // S_FALSE
// The failure literals are too large for a signed 32-bit integer, hence the casts; the set top bit
// makes each negative, as 0x80004005 becomes -2147467259.
inline constexpr Status kFail = static_cast<Status>(0x80004005u);                  // E_FAIL
inline constexpr Status kOutOfMemory = static_cast<Status>(0x8007000Eu);           // E_OUTOFMEMORY
inline constexpr Status kInvalidCall = static_cast<Status>(0x8876086Cu);           // D3DERR_INVALIDCALL
inline constexpr Status kNotAvailable = static_cast<Status>(0x8876086Au);          // D3DERR_NOTAVAILABLE
inline constexpr Status kDeviceLost = static_cast<Status>(0x88760868u);            // D3DERR_DEVICELOST
inline constexpr Status kDeviceNotReset = static_cast<Status>(0x88760869u);        // D3DERR_DEVICENOTRESET
inline constexpr Status kOutOfVideoMemory = static_cast<Status>(0x8876017Cu);      // D3DERR_OUTOFVIDEOMEMORY

// Looks at the sign alone, so a code not listed above is sorted properly as well.
constexpr bool failed(Status status) { return status < 0; }
constexpr bool succeeded(Status status) { return status >= 0; }

// Names give the bits from the most significant down: in A8R8G8B8 alpha is the top byte of the
// 32-bit word, and so the last of the four bytes in little-endian memory.
enum class Format : std::uint32_t {
  Unknown = 0,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  D16Lockable = 70,
  D32 = 71,
  D15S1 = 73,
  D24S8 = 75,
  D24X8 = 77,
  D24X4S4 = 79,
  D16 = 80,
};

// Bytes per pixel of a colour format we can hold in memory; 0 for depth and unknown formats.
constexpr int bytesPerPixel(Format format) {
  // Test for 0 before using the result as a divisor or a row size: width x 0 would pass for an
  // empty row.
  switch (format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8: return 4;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4: return 2;
    default: return 0;
  }
}
// A depth format added to the enum but not here falls to the default and counts as none; because
// of that default the compiler does not warn about it.
constexpr bool isDepthFormat(Format format) {
  switch (format) {
    case Format::D16Lockable:
    case Format::D32:
    case Format::D15S1:
    case Format::D24S8:
    case Format::D24X8:
    case Format::D24X4S4:
    case Format::D16: return true;
    default: return false;
  }
}
// These carry 1, 8 and 4 stencil bits in that order. D24X8 is as wide as D24S8 but leaves its last
// 8 bits unused, so it does not belong here.
constexpr bool hasStencil(Format format) {
  return format == Format::D15S1 || format == Format::D24S8 || format == Format::D24X4S4;
}

enum class DeviceType : std::uint32_t { Hal = 1, Ref = 2, Sw = 3 };

// Behaviour flags of device creation (D3DCREATE_*).
inline constexpr std::uint32_t kCreateMultithreaded = 0x4;
inline constexpr std::uint32_t kCreatePureDevice = 0x10;
// Software, hardware and mixed are alternatives in Direct3D 8: a device is created with one of the
// three, and the pure device bit goes with hardware only.
inline constexpr std::uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr std::uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr std::uint32_t kCreateMixedVertexProcessing = 0x80;

// Capability bits (D3DCAPS2_*, D3DDEVCAPS_*).
inline constexpr std::uint32_t kCaps2CanRenderWindowed = 0x80000;
// These belong to the devCaps word and the bit above to caps2. The compiler cannot notice a
// mix-up: 0x80000 is windowed rendering in caps2 but hardware rasterization in devCaps.
inline constexpr std::uint32_t kDevCapsExecuteSystemMemory = 0x10;
inline constexpr std::uint32_t kDevCapsTlVertexSystemMemory = 0x40;
inline constexpr std::uint32_t kDevCapsTextureSystemMemory = 0x100;
inline constexpr std::uint32_t kDevCapsDrawPrimTlVertex = 0x400;
inline constexpr std::uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr std::uint32_t kDevCapsHwRasterization = 0x80000;
inline constexpr std::uint32_t kDevCapsPureDevice = 0x100000;

// The defaults describe a device that can do nothing: no bit is set and the limits are 0, so
// whoever reports capabilities has to fill them in.
struct DeviceCaps {
  DeviceType deviceType = DeviceType::Hal;
  int adapterOrdinal = 0;
  std::uint32_t caps2 = 0;
  std::uint32_t devCaps = 0;
  int maxTextureWidth = 0;
  int maxTextureHeight = 0;
  int maxTextureBlendStages = 0;
  int maxSimultaneousTextures = 0;
  int maxPrimitiveCount = 0;
  int maxStreams = 0;
};

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz; 0 = the adapter's default
  Format format = Format::Unknown;
  // Compares refresh rate and format as well as size, so a mode with rate 0 differs from the same
  // mode at 60 Hz even where 60 is the adapter's default.
  friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// 16 bytes in the order a GUID lies in memory; this is what the per-screen settings store.
using Guid = std::array<std::uint8_t, 16>;

struct AdapterIdentifier {
  std::string driver;
  std::string description;
  std::uint64_t driverVersion = 0;
  std::uint32_t vendorId = 0;
  std::uint32_t deviceId = 0;
  std::uint32_t subSysId = 0;
  std::uint32_t revision = 0;
  // The braces zero the 16 bytes; std::array would otherwise leave them indeterminate.
  Guid deviceIdentifier{};
  std::uint32_t whqlLevel = 0;
};

enum class SwapEffect : std::uint32_t { Discard = 1, Flip = 2, Copy = 3, CopyVsync = 4 };

inline constexpr std::uint32_t kPresentFlagLockableBackBuffer = 0x1;

struct PresentParameters {
  int backBufferWidth = 0;   // 0: the device window's client width, taken again at every reset
  int backBufferHeight = 0;  // 0: the client height
  Format backBufferFormat = Format::Unknown;
  int backBufferCount = 1;
  std::uint32_t multiSampleType = 0;
  SwapEffect swapEffect = SwapEffect::Copy;
  // A plain pointer: copying the parameters copies no window and keeps none alive.
  platform::Presenter* deviceWindow = nullptr;  // none: the focus window given to createDevice
  bool windowed = true;
  // Goes with the format below, which counts only when this is on; that is why Unknown will do as
  // its default.
  bool enableAutoDepthStencil = false;
  Format autoDepthStencilFormat = Format::Unknown;
  std::uint32_t flags = 0;
  int fullScreenRefreshRate = 0;
  std::uint32_t presentationInterval = 0;
};

// Equal descriptions mean the same format and size but say nothing of the pitch, which comes with
// a lock.
struct SurfaceDesc {
  Format format = Format::Unknown;
  int width = 0;
  int height = 0;
  friend bool operator==(const SurfaceDesc&, const SurfaceDesc&) = default;
};

// Row y begins at bits + y * pitch. In PixelMemory's padded storage a row of 100 pixels of 4 bytes
// takes 448 bytes, not 400.
struct LockedRect {
  int pitch = 0;  // bytes from one row to the next; never assume width x bytes per pixel
  std::uint8_t* bits = nullptr;
};

// Unlike most enums here this one gives 0 a real meaning, so a zeroed word reads as Default.
enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2 };
enum class ResourceType : std::uint32_t {
  Surface = 1, Volume = 2, Texture = 3, VolumeTexture = 4, CubeTexture = 5, VertexBuffer = 6, IndexBuffer = 7,
};

// Usage bits (D3DUSAGE_*).
inline constexpr std::uint32_t kUsageRenderTarget = 0x1;
inline constexpr std::uint32_t kUsageDepthStencil = 0x2;
inline constexpr std::uint32_t kUsageWriteOnly = 0x8;
inline constexpr std::uint32_t kUsageDynamic = 0x200;

// Lock flags (D3DLOCK_*).
inline constexpr std::uint32_t kLockReadOnly = 0x10;
inline constexpr std::uint32_t kLockNoSysLock = 0x800;
// The caller's promise not to touch data that earlier draws may still read; kLockDiscard instead
// gives up the old contents altogether.
inline constexpr std::uint32_t kLockNoOverwrite = 0x1000;
inline constexpr std::uint32_t kLockDiscard = 0x2000;

// Clear flags (D3DCLEAR_*).
inline constexpr std::uint32_t kClearTarget = 0x1;
inline constexpr std::uint32_t kClearZBuffer = 0x2;
inline constexpr std::uint32_t kClearStencil = 0x4;

// The kind decides how many vertices n triangles take: 3n as a list, n + 2 as a strip or a fan.
enum class PrimitiveType : std::uint32_t {
  PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6,
};

// Flexible vertex format bits (D3DFVF_*).
inline constexpr std::uint32_t kFvfXyz = 0x002;
inline constexpr std::uint32_t kFvfXyzRhw = 0x004;
// The position kind is a number in this field, not a set of flags, so mask first and then compare:
// (fvf & 0x00E) == 0x004. Testing the kFvfXyz bit alone would also accept 0x006, which is another
// kind.
inline constexpr std::uint32_t kFvfPositionMask = 0x00E;
inline constexpr std::uint32_t kFvfNormal = 0x010;
inline constexpr std::uint32_t kFvfPSize = 0x020;
inline constexpr std::uint32_t kFvfDiffuse = 0x040;
inline constexpr std::uint32_t kFvfSpecular = 0x080;
inline constexpr std::uint32_t kFvfTexCountMask = 0xF00;
// Gives the number of texture coordinate sets: 0x144 is kFvfXyzRhw, kFvfDiffuse and (0x144 &
// 0xF00) >> 8 = 1 set.
inline constexpr int kFvfTexCountShift = 8;
inline constexpr std::uint32_t kFvfTex1 = 0x100;

enum class RenderState : std::uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  LinePattern = 10,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  ZVisible = 30,
  FogColor = 34,
  FogTableMode = 35,
  // This state and the next two carry the bit pattern of a float, not an integer: 1.0 is passed as
  // 0x3F800000. The point sizes and TweenFactor further down do the same.
  FogStart = 36,
  FogEnd = 37,
  FogDensity = 38,
  EdgeAntialias = 40,
  ZBias = 47,
  RangeFogEnable = 48,
  StencilEnable = 52,
  StencilFail = 53,
  StencilZFail = 54,
  StencilPass = 55,
  StencilFunc = 56,
  StencilRef = 57,
  StencilMask = 58,
  StencilWriteMask = 59,
  TextureFactor = 60,
  // The first of eight, 128 to 135, one for each texture coordinate set; add the set's number to
  // reach the others.
  Wrap0 = 128,
  Clipping = 136,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  ColorVertex = 141,
  LocalViewer = 142,
  NormalizeNormals = 143,
  DiffuseMaterialSource = 145,
  SpecularMaterialSource = 146,
  AmbientMaterialSource = 147,
  EmissiveMaterialSource = 148,
  VertexBlend = 151,
  ClipPlaneEnable = 152,
  SoftwareVertexProcessing = 153,
  PointSize = 154,
  PointSizeMin = 155,
  PointSpriteEnable = 156,
  PointScaleEnable = 157,
  MultisampleAntialias = 161,
  MultisampleMask = 162,
  PointSizeMax = 166,
  IndexedVertexBlendEnable = 167,
  ColorWriteEnable = 168,
  TweenFactor = 170,
  BlendOp = 171,
};
// Render states are kept by number up to this bound; any number below it is stored.
inline constexpr std::uint32_t kRenderStateCount = 256;

// These numbers overlap those of RenderState, so a stored entry must also say which kind it is: 7
// is ZEnable there and BumpEnvMat00 here.
enum class TextureStageState : std::uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
  BumpEnvMat00 = 7,
  BumpEnvMat01 = 8,
  BumpEnvMat10 = 9,
  BumpEnvMat11 = 10,
  TexCoordIndex = 11,
  AddressU = 13,
  AddressV = 14,
  BorderColor = 15,
  MagFilter = 16,
  MinFilter = 17,
  MipFilter = 18,
  MipMapLodBias = 19,
  MaxMipLevel = 20,
  MaxAnisotropy = 21,
  BumpEnvLScale = 22,
  BumpEnvLOffset = 23,
  TextureTransformFlags = 24,
  AddressW = 25,
  ColorArg0 = 26,
  AlphaArg0 = 27,
  ResultArg = 28,
};
inline constexpr int kTextureStageCount = 8;
// ResultArg, 28, is the highest state named, so 29 to 31 are spare; eight stages of 32 entries
// make 256.
inline constexpr std::uint32_t kTextureStageStateCount = 32;

// Values of the states above.
enum class ZBufferType : std::uint32_t { False = 0, True = 1, UseW = 2 };
enum class FillMode : std::uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class ShadeMode : std::uint32_t { Flat = 1, Gouraud = 2, Phong = 3 };
enum class Blend : std::uint32_t {
  Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
  DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11,
};
enum class BlendOp : std::uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
// The number less one reads as three bits, 1 for less, 2 for equal and 4 for greater: LessEqual is
// 4, and 4 - 1 = 3 = 1 + 2.
enum class Cmp : std::uint32_t {
  Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8,
};
// Names the winding that is dropped, not the one that is kept.
enum class Cull : std::uint32_t { None = 1, Cw = 2, Ccw = 3 };
enum class VertexBlendFlags : std::uint32_t { Disable = 0 };
// The software rasterizer treats an operation number outside this list as Modulate.
enum class TextureOp : std::uint32_t {
  Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
  Add = 7, AddSigned = 8, AddSigned2x = 9, Subtract = 10,
};
enum class TextureFilter : std::uint32_t {
  None = 0, Point = 1, Linear = 2, Anisotropic = 3, FlatCubic = 4, GaussianCubic = 5,
};
enum class TextureAddress : std::uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class TextureTransformFlags : std::uint32_t { Disable = 0 };

// Texture arguments (D3DTA_*): a selector, optionally with modifier bits.
inline constexpr std::uint32_t kTaDiffuse = 0;
// The result of the stage before. Stage 0 has none, and there it means the diffuse colour.
inline constexpr std::uint32_t kTaCurrent = 1;
inline constexpr std::uint32_t kTaTexture = 2;
inline constexpr std::uint32_t kTaTFactor = 3;
inline constexpr std::uint32_t kTaSpecular = 4;
// Parts the selector from the modifier bits: 0x12 is the complemented texture, and 0x12 & 0xF
// gives 2, kTaTexture.
inline constexpr std::uint32_t kTaSelectMask = 0xF;
inline constexpr std::uint32_t kTaComplement = 0x10;
inline constexpr std::uint32_t kTaAlphaReplicate = 0x20;

}  // namespace marivelle::gfx
