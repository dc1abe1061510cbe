// A firmware image file as a write sends it: read into the zero-filled image,
// summed, and counted in blocks. The write, the window's selection and the
// command line's info all read a file through ReadImageFile, so what a user is
// shown before a write is what the write sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"

namespace morvel {

// What a write of a file sends.
struct ImageFacts {
  std::uintmax_t FileLength = 0;  // bytes in the file
  std::size_t BytesRead = 0;      // bytes taken into the image: at most 262,144
  std::size_t Blocks = 0;         // 1024-byte blocks sent, the closing zero block included
                                  // (none for an empty file, which the write refuses)
  std::uint32_t Checksum = 0;     // the byte sum of the image, as the completion shows it
  // The SHA-256 of the bytes read (the file's first 262,144 bytes at most, without the
  // zero bytes that complete the last block); nullopt when the system's library failed.
  std::optional<Sha256Digest> Sha256;
  bool AllBytesSame = false;   // every byte read has one value (never for an empty file)
  std::uint8_t FirstByte = 0;  // the value of the first byte read (0 for an empty file)
  // A 64-bit digest (FNV-1a) of the bytes read, beside the SHA-256 (which the
  // system's library may fail to give): a change that keeps the byte sum, two
  // bytes swapped say, changes it.
  std::uint64_t Digest = 0;
  bool operator==(const ImageFacts&) const = default;
};

// The digest of ImageFacts::Digest over these bytes.
std::uint64_t ImageDigest(std::span<const std::uint8_t> bytes);

// What may be wrong with a file that can be read.
enum class ImageWarning {
  Empty,         // nothing to write: the write refuses it
  TooLong,       // longer than the image: the rest is not written
  PartialBlock,  // the last block is completed with zero bytes
  AllBytesSame,  // a blank or truncated download
};

// The SHA-256 as 64 lower-case digits, or "unavailable" when it could not be taken.
std::string ImageSha256Text(const ImageFacts& facts);

// The warnings for a file, in the order above.
std::vector<ImageWarning> ImageWarnings(const ImageFacts& facts);
// A warning in words: "every byte is 0xFF: a blank or truncated download?".
std::string ImageWarningText(ImageWarning warning, const ImageFacts& facts);
// A warning's name for programs: "empty", "too_long", "partial_block", "all_bytes_same".
std::string_view ImageWarningName(ImageWarning warning);

// The time the blocks take on the line at the write's 38400 baud, in milliseconds.
std::uint32_t ImageLineTimeMs(const ImageFacts& facts);
// That time as "68.5 s".
std::string ImageLineTimeText(const ImageFacts& facts);

// How reading a file went.
enum class ImageReadStatus {
  Read,            // Facts hold what a write sends
  NotRegularFile,  // a folder or a device: not opened
  CannotOpen,      // the system refused to open it
  CannotRead,      // a read failed part-way
};

struct ImageRead {
  ImageReadStatus Status = ImageReadStatus::Read;
  ImageFacts Facts;
  // Why it could not be read, in one line ("cannot open the file x.dat (No
  // such file or directory)"); empty when it was read.
  std::string Failure;
  bool Ok() const { return Status == ImageReadStatus::Read; }
};

// Reads the file (a name relative to the current directory, or a path) into
// image: 262,144 + 1024 bytes, zero-filled, the file's first 262,144 bytes at
// its start. The SHA-256 is taken of the bytes read, so for a file of at most
// 262,144 bytes it is the file's own (what sha256sum prints). Only a regular file is opened; a read
// that a signal interrupts is taken up again.
ImageRead ReadImageFile(const std::string& name, std::vector<std::uint8_t>& image);
// The same, into an image of its own that is dropped afterwards: the facts of
// the file as a write would send it.
ImageRead ReadImageFacts(const std::string& name);

// The facts as lines of text, the first naming the file:
//   Image QB318_V0211.dat
//     5000 bytes, sent as 5 blocks
//     checksum 0009C4F8 (PC)
//     SHA-256 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//     1.3 s on the line at 38400 baud
//     warning: not a whole number of blocks: the last block is completed with zero bytes
// A file that cannot be read has its name and "  cannot be read: <why>".
std::vector<std::string> ImageFactsLines(std::string_view file, const ImageRead& read);

}  // namespace morvel
