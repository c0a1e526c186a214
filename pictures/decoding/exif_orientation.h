#pragma once
// Which way up a photo is meant to be seen: the orientation a camera or phone writes into a
// JPEG's Exif data (APP1 "Exif", tag 0x0112 of its first image directory), read by a small
// reader of our own that walks the file's segments up to the first scan and checks every
// offset against the bytes it has, so any file gives an answer without reading past its
// end.
//
// The eight values, by what the stored picture needs to be seen upright:
//   1 nothing            2 mirrored left to right  3 turned half round  4 mirrored top to bottom
//   5 mirrored about the  6 turned a quarter        7 mirrored about the  8 turned a quarter
//     top-left diagonal     clockwise                 other diagonal        anticlockwise

#include <cstdint>
#include <span>

namespace marivelle::pictures {

// 1 to 8; 1 for a file without (readable) Exif orientation.
int jpegOrientation(std::span<const std::uint8_t> jpeg);

// The orientation in Exif data that starts with its TIFF header ("II*\0" or "MM\0*"); 1
// when it has none.
int exifOrientation(std::span<const std::uint8_t> tiff);

// Orientations 5 to 8 swap the picture's width and height.
inline bool orientationTurns(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace marivelle::pictures
