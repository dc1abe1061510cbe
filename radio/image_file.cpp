#include "radio/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include "base/file_name.h"
#include "base/system_error_text.h"
#include "base/text.h"
#include "radio/U_Radio.h"

namespace morvel {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// " (reason)" for a C library errno, or nothing when there is none.
std::string ErrnoSuffix(int error) {
  if (error == 0) return {};
  return " (" + ErrnoText(error) + ")";
}

ImageRead Failed(ImageReadStatus status, std::string why) {
  ImageRead read;
  read.Status = status;
  read.Failure = std::move(why);
  return read;
}

}  // namespace

std::uint64_t ImageDigest(std::span<const std::uint8_t> bytes) {
  std::uint64_t digest = 0xcbf29ce484222325ULL;
  for (const std::uint8_t byte : bytes) {
    digest ^= byte;
    digest *= 0x100000001b3ULL;
  }
  return digest;
}

std::vector<ImageWarning> ImageWarnings(const ImageFacts& facts) {
  std::vector<ImageWarning> warnings;
  if (facts.BytesRead == 0) {
    warnings.push_back(ImageWarning::Empty);
    return warnings;
  }
  if (facts.FileLength > ImageCapacity) warnings.push_back(ImageWarning::TooLong);
  if (facts.BytesRead % BlockSize != 0) warnings.push_back(ImageWarning::PartialBlock);
  if (facts.AllBytesSame) warnings.push_back(ImageWarning::AllBytesSame);
  return warnings;
}

std::string ImageWarningText(ImageWarning warning, const ImageFacts& facts) {
  switch (warning) {
    case ImageWarning::Empty:
      return "the file is empty: there is nothing to write";
    case ImageWarning::TooLong:
      return "longer than 262,144 bytes: the rest is not written";
    case ImageWarning::PartialBlock:
      return "not a whole number of blocks: the last block is completed with zero bytes";
    case ImageWarning::AllBytesSame: {
      char text[80];
      std::snprintf(text, sizeof text, "every byte is 0x%02X: a blank or truncated download?",
                    static_cast<unsigned>(facts.FirstByte));
      return text;
    }
  }
  return {};
}

std::string_view ImageWarningName(ImageWarning warning) {
  switch (warning) {
    case ImageWarning::Empty:
      return "empty";
    case ImageWarning::TooLong:
      return "too_long";
    case ImageWarning::PartialBlock:
      return "partial_block";
    case ImageWarning::AllBytesSame:
      return "all_bytes_same";
  }
  return {};
}

std::string ImageSha256Text(const ImageFacts& facts) {
  return facts.Sha256 ? Sha256Hex(*facts.Sha256) : std::string("unavailable");
}

std::uint32_t ImageLineTimeMs(const ImageFacts& facts) {
  return LineTimeMs(static_cast<std::uint64_t>(facts.Blocks) * BlockSize, WriteBaudRate);
}

std::string ImageLineTimeText(const ImageFacts& facts) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", ImageLineTimeMs(facts) / 1000.0);
  return text;
}

ImageRead ReadImageFile(const std::string& name, std::vector<std::uint8_t>& image) {
  // One block more than the image holds: a file that fills the image is
  // followed by a block of zero bytes, like every other exact multiple.
  image.assign(ImageCapacity + BlockSize, 0);

  // Only a regular file is an image: a folder or a device is refused before
  // it is opened, so that a named pipe with no writer cannot hold the program.
  // The name reaches the system whole, in any script (UTF-16 on Windows).
  const std::filesystem::path path = PathFromText(name);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    const std::string why = std::filesystem::is_directory(status)
                                ? std::make_error_code(std::errc::is_a_directory).message()
                                : std::string("not a regular file");
    return Failed(ImageReadStatus::NotRegularFile,
                  "cannot read the file " + name + " (" + why + ")");
  }

  FilePtr file;
  do {
    errno = 0;
    file.reset(OpenFileByName(name, "rb"));
  } while (!file && errno == EINTR);
  if (!file) {
    return Failed(ImageReadStatus::CannotOpen, "cannot open the file " + name + ErrnoSuffix(errno));
  }
  // A read that a signal interrupted is taken up again where it stopped.
  std::size_t n = 0;
  for (;;) {
    errno = 0;
    n += std::fread(image.data() + n, 1, ImageCapacity - n, file.get());
    if (n == ImageCapacity || !std::ferror(file.get()) || errno != EINTR) break;
    std::clearerr(file.get());
  }
  if (std::ferror(file.get())) {
    // A read that fails part-way is not taken for a short or empty image.
    return Failed(ImageReadStatus::CannotRead, "cannot read the file " + name + ErrnoSuffix(errno));
  }

  ImageRead read;
  ImageFacts& facts = read.Facts;
  facts.BytesRead = n;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size >= n) {
    facts.FileLength = size;
  } else {
    facts.FileLength = n + ((n == ImageCapacity && std::fgetc(file.get()) != EOF) ? 1 : 0);
  }
  file.reset();

  // An empty file is refused by the write: no block goes out.
  facts.Blocks = n == 0 ? 0 : ImageBlockCount(n) + 1;
  facts.Checksum = ImageChecksum(std::span(image).first(ImageCapacity));
  facts.Sha256 = Sha256(std::span<const std::uint8_t>(image).first(n));
  facts.Digest = ImageDigest(std::span(image).first(n));
  if (n > 0) {
    facts.FirstByte = image[0];
    facts.AllBytesSame =
        std::all_of(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n),
                    [first = image[0]](std::uint8_t byte) { return byte == first; });
  }
  return read;
}

ImageRead ReadImageFacts(const std::string& name) {
  std::vector<std::uint8_t> image;
  return ReadImageFile(name, image);
}

std::vector<std::string> ImageFactsLines(std::string_view file, const ImageRead& read) {
  std::vector<std::string> lines;
  lines.push_back("Image " + std::string(file));
  if (!read.Ok()) {
    lines.push_back("  cannot be read: " + read.Failure);
    return lines;
  }
  const ImageFacts& facts = read.Facts;
  if (facts.BytesRead == 0) {
    // The write refuses it: there are no blocks, no checksum and no time to tell.
    lines.push_back("  " + CountText(facts.FileLength, "byte", "bytes"));
    lines.push_back("  warning: " + ImageWarningText(ImageWarning::Empty, facts));
    return lines;
  }
  lines.push_back("  " + CountText(facts.FileLength, "byte", "bytes") + ", sent as " +
                  CountText(facts.Blocks, "block", "blocks"));
  lines.push_back("  checksum " + FormatChecksumDigits(facts.Checksum) + " (PC)");
  lines.push_back("  SHA-256 " + ImageSha256Text(facts));
  lines.push_back("  " + ImageLineTimeText(facts) + " on the line at " +
                  std::to_string(WriteBaudRate) + " baud");
  for (const ImageWarning warning : ImageWarnings(facts)) {
    lines.push_back("  warning: " + ImageWarningText(warning, facts));
  }
  return lines;
}

}  // namespace morvel
