// The SHA-256 of the system's library, checked against the published test
// vectors (FIPS 180-2, appendix B), and the 64-digit text both ways.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace morvel {
namespace {

// Each char becomes one uint8_t, so ASCII text gives its byte values.
std::vector<std::uint8_t> BytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The empty message, "abc", a 56-byte message that needs two 64-byte blocks, and one million 'a'
// bytes. Sha256 returns an empty optional on a library failure, and the ASSERT then stops the
// case.
TEST(Sha256, PublishedVectors) {
  struct Case {
    std::vector<std::uint8_t> Message;
    std::string_view Digest;
  };
  const std::vector<Case> cases{
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {BytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {BytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::vector<std::uint8_t>(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const std::optional<Sha256Digest> digest = Sha256(c.Message);
    ASSERT_TRUE(digest.has_value()) << c.Message.size() << " bytes";
    EXPECT_EQ(Sha256Hex(*digest), c.Digest) << c.Message.size() << " bytes";
  }
}

TEST(Sha256, HexTextEitherCaseAndNothingElse) {
  const std::string lower = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = lower;
  // Only a to f are raised to upper case; the digits stay as they are.
  for (char& c : upper) c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  const std::optional<Sha256Digest> parsed = ParseSha256Hex(upper);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(Sha256Hex(*parsed), lower);
  EXPECT_EQ((*parsed)[0], 0xBA);
  EXPECT_EQ((*parsed)[31], 0xAD);
  // Rejected inputs are one digit short, one digit too many, a non-hex 'g', a leading space and
  // the empty string.
  for (const std::string& bad : {lower.substr(1), lower + "0", "g" + lower.substr(1),
                                 " " + lower.substr(1), std::string()}) {
    EXPECT_FALSE(ParseSha256Hex(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace morvel
