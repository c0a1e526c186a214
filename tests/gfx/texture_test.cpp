// Textures: texel formats widened to 8 bits, locking and the limits of creation.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/gfx/device_fixture.h"

namespace marivelle::gfx {
namespace {

using testing::DeviceFixture;

// Checks how texels of each format become 32-bit ARGB, then how a managed texture is locked,
// written and read back, and last which sizes, level counts, formats and usages creation refuses.
// Texels written through a lock reach the expanded copy only at the unlock, so the lock test reads
// that copy both before and after it.
TEST(TexelExpansion, ChannelsWidenByReplication) {
  struct Case {
    Format format;
    std::uint32_t texel, expected;
  };
  // A channel is widened by repeating its top bits below itself, so full stays full and zero stays
  // zero. For R5G6B5 0x8410, red is 16 and gives 16 << 3 | 16 >> 2 = 0x84, and green is 32 and
  // gives 32 << 2 | 32 >> 4 = 0x82. Formats without alpha come out opaque.
  const Case cases[] = {
      {Format::A4R4G4B4, 0xF000, 0xFF000000}, {Format::A4R4G4B4, 0x8421, 0x88442211},
      {Format::A4R4G4B4, 0x0FFF, 0x00FFFFFF}, {Format::A4R4G4B4, 0x7FFF, 0x77FFFFFF},
      {Format::R5G6B5, 0xF800, 0xFFFF0000},   {Format::R5G6B5, 0x07E0, 0xFF00FF00},
      {Format::R5G6B5, 0x001F, 0xFF0000FF},   {Format::R5G6B5, 0x8410, 0xFF848284},
      {Format::A1R5G5B5, 0x8000, 0xFF000000}, {Format::A1R5G5B5, 0x7FFF, 0x00FFFFFF},
      {Format::X1R5G5B5, 0x7C00, 0xFFFF0000}, {Format::X8R8G8B8, 0x00123456, 0xFF123456},
      {Format::A8R8G8B8, 0x00123456, 0x00123456},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expandTexel(c.format, c.texel), c.expected)
        << "format " << static_cast<int>(c.format) << " texel " << std::hex << c.texel;
}

TEST_F(DeviceFixture, TexelsWrittenAtThePitchAreSampledAfterUnlock) {
  std::shared_ptr<Texture> texture;
  ASSERT_EQ(device->createTexture(5, 3, 1, 0, Format::A4R4G4B4, Pool::Managed, &texture), kOk);
  EXPECT_EQ(texture->getLevelCount(), 1);
  SurfaceDesc desc;
  ASSERT_EQ(texture->getLevelDesc(0, &desc), kOk);
  EXPECT_EQ(desc.format, Format::A4R4G4B4);
  EXPECT_EQ(desc.width, 5);
  EXPECT_EQ(texture->getLevelDesc(1, &desc), kInvalidCall);
  EXPECT_EQ(texture->expandedTexels()[0], 0u) << "texels start transparent";

  LockedRect locked;
  ASSERT_EQ(texture->lockRect(0, &locked), kOk);
  // Five texels of 2 bytes fill 10 bytes, so a larger pitch means padded rows, and code that takes
  // the rows as packed would fail below.
  EXPECT_GT(locked.pitch, 5 * 2);
  EXPECT_EQ(texture->lockRect(0, &locked), kInvalidCall);
  const std::uint16_t texel = 0xF48C;
  // Writes the last texel, column 4 of row 2. The locked rows are a pitch apart, but the expanded
  // copy is packed, so the same texel is at index 2 * 5 + 4 = 14 there.
  std::memcpy(locked.bits + 2 * locked.pitch + 2 * 4, &texel, 2);
  EXPECT_EQ(texture->expandedTexels()[2 * 5 + 4], 0u) << "not before the unlock";
  ASSERT_EQ(texture->unlockRect(0), kOk);
  EXPECT_EQ(texture->expandedTexels()[2 * 5 + 4], 0xFF4488CCu);
  EXPECT_EQ(texture->unlockRect(0), kInvalidCall);
  EXPECT_EQ(texture->lockRect(1, &locked), kInvalidCall);
}

TEST_F(DeviceFixture, TextureCreationIsBounded) {
  std::shared_ptr<Texture> t;
  const int max = device->getDeviceCaps().maxTextureWidth;
  EXPECT_EQ(max, kSoftwareMaxTextureSide);
  EXPECT_EQ(device->createTexture(max, max, 1, 0, Format::A4R4G4B4, Pool::Managed, &t), kOk);
  EXPECT_EQ(device->createTexture(max + 1, 8, 1, 0, Format::A4R4G4B4, Pool::Managed, &t), kInvalidCall);
  // The pointer still held the texture from the successful call before, so a refused creation must
  // also clear it.
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(device->createTexture(0, 8, 1, 0, Format::A4R4G4B4, Pool::Managed, &t), kInvalidCall);
  EXPECT_EQ(device->createTexture(8, 8, 2, 0, Format::A4R4G4B4, Pool::Managed, &t), kInvalidCall);
  EXPECT_EQ(device->createTexture(8, 8, 1, 0, Format::D16, Pool::Managed, &t), kInvalidCall);
  EXPECT_EQ(device->createTexture(8, 8, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &t), kInvalidCall);
  EXPECT_EQ(device->createTexture(8, 8, 0, 0, Format::A8R8G8B8, Pool::Managed, &t), kOk) << "0 levels: one";
}

}  // namespace
}  // namespace marivelle::gfx
