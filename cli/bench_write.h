// A bench of radios: one image written through several ports at once
// (morvel-cli write --port A --port B ... FILE). Each port is an independent
// write on a thread of its own with its own radio link; the image is read
// once, before any port opens, and every link sends those bytes. The
// terminal gets the lines of each port with its name in front, the JSON
// stream names the port in every line, and a receipt file gets one line per
// radio when it ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "radio/image_file.h"

namespace morvel::cli {

// A port of the bench: a COM number, or where the platform takes one, a device path.
struct BenchPort {
  std::int32_t Number = 0;
  std::string Device;
};

struct BenchWrite {
  std::vector<BenchPort> Ports;
  std::string File;          // the image's name as given
  bool Json = false;         // JSON Lines on standard output, each naming its port
  std::string ReceiptFile;   // empty: no receipt
  std::string ProductTitle;  // for each link's state
  std::string StartDirectory;
};

// True when the receipt file is the image file itself (the same file by
// another name, a link to it included): the receipt is never written there.
bool ReceiptIsTheImage(const std::string& receipt, const std::string& image);

// Writes the image (read and checked by the caller: `read` and its `bytes`)
// through every port at once; cancel stops every write. The exit status: 0
// when every radio completed, 3 when a cancel came, 1 otherwise (also when the
// receipt cannot be opened, before any port opens).
int RunBenchWrite(const BenchWrite& bench, const ImageRead& read,
                  std::span<const std::uint8_t> bytes, ByteFlag& cancel);

}  // namespace morvel::cli
