// The firmware file list: listing, sorting and selection.
#include "files/firmware_list.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace morvel {
namespace {

// Returned by reference for out-of-range cells, so it must outlive every call; a local empty
// string would leave the caller with a dangling reference.
const std::string EmptyText;

}  // namespace

// Example: "ab" against "abc" agrees on the 2 shared bytes and then falls to the lengths, giving
// -1. A byte 0xC3 against 'z' gives 1, because bytes are compared as unsigned values, not as
// signed char.
int CompareOrdinal(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    const auto x = static_cast<unsigned char>(a[k]);
    const auto y = static_cast<unsigned char>(b[k]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

// --- FileGrid ---------------------------------------------------------------

FileGrid::FileGrid() : rows_(2), times_(2) {}

// After the reload's SetRowCount(1) with 1 fixed row, fixedRows_ drops to 0 and row_ to 0. Only
// then can SetRow(0) make the heading row current.
void FileGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  if (fixedRows_ >= count) {
    fixedRows_ = count - 1;
  }
  rows_.resize(static_cast<std::size_t>(count));
  times_.resize(static_cast<std::size_t>(count));
  row_ = std::min(row_, count - 1);
}

// Making the first non-fixed row current is what leaves row 1 current after a listing that found
// files.
void FileGrid::SetFixedRows(int count) {
  if (count < 0 || count >= RowCount()) {
    return;
  }
  fixedRows_ = count;
  row_ = count;
}

void FileGrid::SetRow(int row) {
  if (row >= 0 && row < RowCount()) {
    row_ = row;
  }
}

// The reference points into rows_ and is invalidated when SetRowCount resizes the vector, so
// callers that keep a cell copy it first.
const std::string& FileGrid::Cell(int column, int row) const {
  if (column < 0 || column >= FileGridColumns || row < 0 || row >= RowCount()) {
    return EmptyText;
  }
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void FileGrid::SetCell(int column, int row, std::string text) {
  if (column < 0 || column >= FileGridColumns || row < 0 || row >= RowCount()) {
    return;
  }
  rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
}

LocalTime FileGrid::Time(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return times_[static_cast<std::size_t>(row)];
}

void FileGrid::SetTime(int row, const LocalTime& time) {
  if (row < 0 || row >= RowCount()) return;
  times_[static_cast<std::size_t>(row)] = time;
}

// Unlike the other setters, out-of-range rows are not ignored: at() throws std::out_of_range.
void FileGrid::SwapRows(int a, int b) {
  if (a == b) {
    return;
  }
  std::swap(rows_.at(static_cast<std::size_t>(a)), rows_.at(static_cast<std::size_t>(b)));
  std::swap(times_.at(static_cast<std::size_t>(a)), times_.at(static_cast<std::size_t>(b)));
}

// --- FirmwareList -------------------------------------------------------------

FirmwareList::FirmwareList(SharedState& state, GridHeader header)
    : state_(state), header_(header), search_(SearchEntries), folderChange_(SetCurrentFolder) {}

void FirmwareList::SetEntrySearch(EntrySearch search) {
  search_ = std::move(search);
}

void FirmwareList::SetDateTextFormat(std::shared_ptr<const DateTextFormat> format) {
  dateFormat_ = std::move(format);
}

void FirmwareList::SetFolderChange(FolderChange change) {
  folderChange_ = std::move(change);
}

void FirmwareList::NotifyGrid() {
  if (view_ != nullptr) {
    view_->GridChanged();
  }
}

void FirmwareList::SetHeadings() {
  grid_.SetCell(0, 0, std::string(FileColumnHeading));
  grid_.SetCell(1, 0, std::string(DateColumnHeading));
  NotifyGrid();
}

bool FirmwareList::TakeCurrentFolder() {
  std::optional<std::string> folder = GetCurrentFolder();
  if (!folder) {
    return false;
  }
  SetFirmwareFolder(std::move(*folder));
  return true;
}

void FirmwareList::SetWriteEnabled(bool enabled) {
  writeEnabled_ = enabled;
  if (view_ != nullptr) {
    view_->WriteEnabledChanged(enabled);
  }
}

void FirmwareList::SetFirmwareFolder(std::string folder) {
  state_.FirmwareFolder = std::move(folder);
  folderFailure_.clear();
  ShowStatusText();
}

void FirmwareList::ShowStatusText() {
  // A folder that cannot be read says why after its name, so an empty list
  // is not taken for a folder without firmware.
  std::string text = state_.FirmwareFolder;
  if (!folderFailure_.empty()) text += "   (cannot be read: " + folderFailure_ + ")";
  statusText_ = std::move(text);
  if (view_ != nullptr) {
    view_->StatusTextChanged(statusText_);
  }
}

std::string FirmwareList::SearchMask() const {
  std::string mask = state_.FirmwareFolder;
  // Without a folder the pattern stands alone, relative to the current directory.
  if (!mask.empty() && mask.back() != FolderSeparator()) {
    mask.push_back(FolderSeparator());
  }
  mask.append(state_.ShowAllDataFiles ? AllDataFilesPattern : FirmwareNamePattern);
  return mask;
}

// The mask is taken before anything changes. The grid shrinks to the heading row with row 0
// current. When nothing is found, row 0 stays current, so the selection step at the end either
// leaves SelectedFile empty (Separate) or copies the heading text into it (InFirstRow).
void FirmwareList::btnReloadClick() {
  const std::string mask = SearchMask();
  state_.SelectedFile.clear();
  grid_.SetRowCount(1);
  grid_.SetRow(0);
  const bool found = ListFirmwareFiles(mask);
  SetWriteEnabled(found);
  SortFileList();
  NotifyGrid();
  grdFileListClick();
}

bool FirmwareList::ListFirmwareFiles(std::string_view mask) {
  // With no search seam set, the listing finds nothing and reports no failure.
  EntrySearchResult found = search_ ? search_(mask) : EntrySearchResult{};
  folderFailure_ = std::move(found.Failure);
  ShowStatusText();
  std::vector<FoundEntry>& entries = found.Entries;
  // Only regular files can be written: a folder or a named pipe that happens
  // to match the mask is left out, so WRITE never offers it.
  std::erase_if(entries, [](const FoundEntry& e) { return e.IsFolder || e.IsOther; });
  if (entries.empty()) {
    return false;
  }
  // The date format is looked up only once a file is to be shown, and is then kept for later
  // listings.
  if (!dateFormat_) {
    dateFormat_ = UserLocaleDateTextFormat();
  }
  for (const FoundEntry& entry : entries) {
    // The new row's index is the old row count, so after a reload the first file lands in row 1.
    const int row = grid_.RowCount();
    grid_.SetRowCount(row + 1);
    grid_.SetCell(0, row, entry.Name);
    grid_.SetCell(1, row, MakeDateText(entry.LastWrite, *dateFormat_));
    grid_.SetTime(row, ShownFileTime(entry.LastWrite));
  }
  grid_.SetFixedRows(1);
  return true;
}

void FirmwareList::SortFileList() {
  const int rowCount = grid_.RowCount();
  // Two rows are the heading and at most one file, which leaves nothing to order.
  if (rowCount <= 2) {
    return;
  }
  // Newest first by the time the date column shows, not by its text: a text
  // in a month/day format or with a one-digit hour is no time order.
  struct Keyed {
    GridRow Cells;
    LocalTime Time;
  };
  std::vector<Keyed> rows;
  rows.reserve(static_cast<std::size_t>(rowCount - 1));
  // Cells and time are copied together so that the sort moves each row's texts with its time.
  for (int row = 1; row < rowCount; ++row) rows.push_back({grid_.Cells(row), grid_.Time(row)});
  // Example: two files with the same time, "QB318_V0102.dat" and "QB318_V0101.dat", end up with
  // 0102 first, since the larger name wins. The stable sort keeps the platform's order only for
  // rows whose time and name are both equal.
  std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
    if (const int byTime = CompareLocalTimes(a.Time, b.Time); byTime != 0) return byTime > 0;
    return CompareOrdinal(a.Cells[0], b.Cells[0]) > 0;
  });
  for (int row = 1; row < rowCount; ++row) {
    Keyed& keyed = rows[static_cast<std::size_t>(row - 1)];
    for (int column = 0; column < FileGridColumns; ++column) {
      // Moving is allowed because rows is discarded after this loop.
      grid_.SetCell(column, row, std::move(keyed.Cells[static_cast<std::size_t>(column)]));
    }
    grid_.SetTime(row, keyed.Time);
  }
}

// The pivot is copied because SwapRows may move the middle row's text. Both scans use reversed
// comparisons, which puts larger texts toward first. The caller must pass rows within the grid, or
// SwapRows throws.
void FirmwareList::SortGridRows(int first, int last, int column) {
  const std::string pivot = grid_.Cell(column, (first + last) / 2);
  int i = first;
  int j = last;
  do {
    while (CompareOrdinal(grid_.Cell(column, i), pivot) > 0) {
      ++i;
    }
    while (CompareOrdinal(pivot, grid_.Cell(column, j)) > 0) {
      --j;
    }
    if (i <= j) {
      grid_.SwapRows(i, j);
      ++i;
      --j;
    }
  } while (i <= j);
  if (first < j) {
    SortGridRows(first, j, column);
  }
  if (i < last) {
    SortGridRows(i, last, column);
  }
}

void FirmwareList::grdFileListClick() {
  if (header_ == GridHeader::Separate && grid_.Row() == 0) {
    // The heading row is no file: nothing is selected.
    state_.SelectedFile.clear();
  } else {
    state_.SelectedFile = grid_.Cell(0, grid_.Row());
  }
  if (view_ != nullptr) {
    view_->MemoCleared();
  }
}

void FirmwareList::SelectRow(int row) {
  if (row < grid_.FixedRows() || row >= grid_.RowCount()) {
    return;
  }
  grid_.SetRow(row);
  NotifyGrid();
  grdFileListClick();
}

bool FirmwareList::SelectFileNamed(std::string_view name) {
  // Starting at row 1 and checking FixedRows keeps the heading row from matching. With duplicate
  // names, the first row found wins.
  for (int row = 1; row < grid_.RowCount(); ++row) {
    if (row >= grid_.FixedRows() && grid_.Cell(0, row) == name) {
      SelectRow(row);
      return true;
    }
  }
  return false;
}

bool FirmwareList::btnBrowseClick(const std::optional<std::string>& chosenFolder) {
  // The short-circuit order means the current directory changes only when a folder was chosen and
  // a seam exists. On a refusal, FirmwareFolder and the grid stay untouched.
  if (!chosenFolder || !folderChange_ || !folderChange_(*chosenFolder)) {
    return false;
  }
  SetFirmwareFolder(*chosenFolder);
  btnReloadClick();
  return true;
}

std::optional<int> FirmwareList::ViewCurrentRow() const {
  // Grid row r appears as view row r - 1, so the heading row has no view index.
  if (grid_.Row() == 0) {
    return std::nullopt;
  }
  return grid_.Row() - 1;
}

}  // namespace morvel
