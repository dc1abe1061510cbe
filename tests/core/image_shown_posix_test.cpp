// A write sends the bytes whose facts and checksum the window's log showed:
// a file that changed after it was shown is not written (the log shows its
// new facts and the next WRITE writes them), and a file replaced while the
// write runs changes nothing of what the radio receives. What the simulated
// radio received is compared with the file's bytes, never the window's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "radio/U_Radio.h"
#include "radio/image_file.h"
#include "support/fake_main_window_view.h"
#include "support/scoped_current_dir.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel {
namespace {

using testing_support::FakeMainWindowView;

constexpr int ShownPortNumber = 7;
constexpr const char* ShownFileName = "QB318_V0300.dat";

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return bytes;
}

// Replaces the file whole (a new file renamed over it, as a download does).
void PutFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path fresh = path.string() + ".new";
  std::ofstream(fresh, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::filesystem::rename(fresh, path);
}

// The image as the radio receives it: the bytes zero-filled to whole blocks,
// with the closing zero block of an exact multiple.
std::vector<std::uint8_t> AsReceived(std::vector<std::uint8_t> bytes) {
  bytes.resize((bytes.size() / BlockSize + 1) * BlockSize, 0);
  return bytes;
}

class ImageShown : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    std::filesystem::create_directories(dir_.Path() / "ports");
    std::filesystem::create_directories(dir_.Path() / "images");
    sim::SimRadioOptions options;
    options.PortNumber = ShownPortNumber;
    options.PortDir = (dir_.Path() / "ports").string();
    radio_ = std::make_unique<sim::SimRadio>(std::move(options));
    ASSERT_TRUE(radio_->Start()) << radio_->Error();

    setup_.PortNumberStep = [](std::optional<IoFailure>*) {};
    logic_ = std::make_unique<MainWindowLogic>(view_, setup_);
    view_.Attach(*logic_);
    logic_->State().ProductTitle = "MORVEL";
    logic_->State().PortNumber = ShownPortNumber;
    logic_->State().FirmwareFolder = Folder().string();
  }

  void TearDown() override {
    logic_.reset();
    radio_->Stop();
  }

  std::filesystem::path Folder() const { return dir_.Path() / "images"; }
  std::filesystem::path File() const { return Folder() / ShownFileName; }

  // Lists the folder: its one file is selected and its facts head the log.
  void ListAndSelect() {
    logic_->btnReloadClick();
    ASSERT_EQ(logic_->State().SelectedFile, ShownFileName);
  }

  // The memo as one text, CR LF between lines.
  std::string Memo() const {
    std::string text;
    for (const std::string& line : view_.MemoLines) text += line + "\r\n";
    return text;
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv portDir_{"MORVEL_PORT_DIR", (dir_.Path() / "ports").string()};
  testing_support::ScopedCurrentDir inside_{[this] {
    std::filesystem::create_directories(dir_.Path() / "images");
    return dir_.Path() / "images";
  }()};
  std::unique_ptr<sim::SimRadio> radio_;
  MainWindowSetup setup_;
  FakeMainWindowView view_;
  std::unique_ptr<MainWindowLogic> logic_;
};

// The file changes after its facts were shown: WRITE does not wake the radio,
// the log shows the new facts under the attempt and says why, a box tells it,
// and WRITE again writes the new bytes.
TEST_F(ImageShown, AFileChangedSinceItWasShownIsNotWrittenUntilItsNewFactsWereShown) {
  const std::vector<std::uint8_t> shown = Bytes(3000, 1);
  // The same length and the same byte sum: two bytes swapped.
  std::vector<std::uint8_t> changed = shown;
  std::swap(changed[10], changed[2000]);
  ASSERT_NE(changed, shown);
  PutFile(File(), shown);
  ListAndSelect();
  const std::string shownDigits =
      FormatChecksumDigits(ReadImageFacts(File().string()).Facts.Checksum);
  ASSERT_NE(Memo().find("checksum " + shownDigits + " (PC)"), std::string::npos) << Memo();

  PutFile(File(), changed);
  logic_->btnWRITEClick();
  EXPECT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Refused);
  EXPECT_EQ(radio_->Report().Sessions, 0u) << "the radio was woken";
  EXPECT_EQ(radio_->Report().StrayBytes, 0u);
  const std::string memo = Memo();
  const std::size_t refused =
      memo.find("Write 1: " + std::string(ShownFileName) +
                "\r\n  failed after 0.0 s: " + ImageChangedText(ShownFileName) + "\r\nImage " +
                ShownFileName + "\r\n  3000 bytes, sent as 3 blocks\r\n");
  EXPECT_NE(refused, std::string::npos) << memo;
  ASSERT_FALSE(view_.Boxes.empty());
  EXPECT_EQ(view_.Boxes.back().Text, ImageChangedBoxText);
  EXPECT_TRUE(logic_->WindowEnabled());
  EXPECT_EQ(logic_->Shown().ProgressWindow, ProgressWindowState::None);

  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  ASSERT_TRUE(radio_->WaitFor([](const sim::SimRadioReport& r) { return r.Blocks == 3; },
                              std::chrono::seconds(5)));
  EXPECT_EQ(radio_->Report().Sessions, 1u);
  EXPECT_EQ(radio_->Report().Image, AsReceived(changed));
}

// The write reads the file whole before the port opens: a file replaced while
// the blocks go out changes nothing of what the radio receives, and the
// completion shows the checksum of the bytes received.
TEST_F(ImageShown, AFileReplacedDuringTheWriteLeavesTheImageReadAtItsStart) {
  const std::vector<std::uint8_t> shown = Bytes(5000, 5);
  PutFile(File(), shown);
  ListAndSelect();
  radio_->SetEventHandler([this](const sim::SimEvent& event) {
    if (event.Kind == sim::SimEventKind::Block && event.Block == 1) PutFile(File(), Bytes(4000, 9));
  });
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  ASSERT_TRUE(radio_->WaitFor([](const sim::SimRadioReport& r) { return r.Blocks == 5; },
                              std::chrono::seconds(5)));
  const sim::SimRadioReport report = radio_->Report();
  EXPECT_EQ(report.Image, AsReceived(shown));
  EXPECT_EQ(logic_->Link().Checksum(), sim::Hex32(report.Sum));
  EXPECT_EQ(Bytes(4000, 9).size(), std::filesystem::file_size(File()));  // it was replaced
}

}  // namespace
}  // namespace morvel
