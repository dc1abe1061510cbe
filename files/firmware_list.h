// The firmware file list: the grid of firmware files in FirmwareFolder, sorted
// by the time the date column shows and by name (largest first), the selection of the file to
// write, the WRITE button's state, and the folder change of Browse.
//
// The list keeps its own grid of texts; a front end shows that grid and tells
// the list about clicks. Row 0 of the grid is the heading row ("Data File",
// "Date"); rows 1.. hold the files. Front ends whose table has a separate
// header use the "view" calls below, which leave row 0 out.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_state.h"
#include "files/date_text.h"
#include "files/file_search.h"

namespace morvel {

inline constexpr int FileGridColumns = 3;
inline constexpr std::string_view FileColumnHeading = "Data File";
inline constexpr std::string_view DateColumnHeading = "Date";
inline constexpr std::string_view FirmwareNamePattern = "QB318_V????.dat";
inline constexpr std::string_view AllDataFilesPattern = "*.dat";

using GridRow = std::array<std::string, FileGridColumns>;

// Ordinal comparison: byte by byte as unsigned 8-bit values, a prefix being the
// smaller. Negative, 0 or positive.
int CompareOrdinal(std::string_view a, std::string_view b);

// A text grid of three columns with fixed (heading) rows and a current row,
// behaving as the main window's grid does:
// - the row count is at least 1, and there are always fewer fixed rows than
//   rows: a row count at or below the fixed rows lowers the fixed rows to row count - 1;
// - setting the fixed rows makes the first non-fixed row current;
// - the current row stays within the rows.
class FileGrid {
 public:
  FileGrid();  // two rows, the first fixed, row 1 current, all cells empty

  int RowCount() const { return static_cast<int>(rows_.size()); }
  // New rows are empty; removed rows are gone.
  void SetRowCount(int count);
  int FixedRows() const { return fixedRows_; }
  // Ignored unless 0 <= count < RowCount().
  void SetFixedRows(int count);
  int Row() const { return row_; }
  // Ignored unless 0 <= row < RowCount().
  void SetRow(int row);

  // Out-of-range cells read as empty; writes to them are ignored.
  const std::string& Cell(int column, int row) const;
  void SetCell(int column, int row, std::string text);
  const GridRow& Cells(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // The time a row's date column shows, the list's order (a new row's is the
  // zero time). Out-of-range rows read as the zero time; writes are ignored.
  LocalTime Time(int row) const;
  void SetTime(int row, const LocalTime& time);
  // Swaps two rows whole (all columns and the time).
  void SwapRows(int a, int b);

 private:
  std::vector<GridRow> rows_;
  std::vector<LocalTime> times_;
  int fixedRows_ = 1;
  int row_ = 1;
};

// What a front end shows of the list. Every call has an empty default.
class FirmwareListView {
 public:
  virtual ~FirmwareListView() = default;
  // The grid's cells, row count, fixed rows or current row changed.
  virtual void GridChanged() {}
  // WRITE became enabled or disabled.
  virtual void WriteEnabledChanged(bool /*enabled*/) {}
  // The status bar's folder panel shows a new text (FirmwareFolder).
  virtual void StatusTextChanged(std::string_view /*text*/) {}
  // The selection step empties the memo box below the list.
  virtual void MemoCleared() {}
};

// How the front end's grid shows the heading row.
enum class GridHeader {
  // Row 0 is an ordinary grid row: after a listing that found nothing it is the
  // current row and SelectedFile holds its "Data File".
  InFirstRow,
  // The table has a header of its own: after a listing that found nothing the
  // table has no rows and SelectedFile stays empty.
  Separate,
};

class FirmwareList {
 public:
  // The search seam: every entry that a mask matches, and why the folder could
  // not be read (SearchEntries by default).
  using EntrySearch = std::function<EntrySearchResult(std::string_view mask)>;
  // The current-directory seam (SetCurrentFolder by default).
  using FolderChange = std::function<bool(const std::string& folder)>;

  explicit FirmwareList(SharedState& state, GridHeader header = GridHeader::Separate);

  // Seams; each replaces the platform's own.
  void SetEntrySearch(EntrySearch search);
  void SetDateTextFormat(std::shared_ptr<const DateTextFormat> format);
  void SetFolderChange(FolderChange change);
  // The view told of every change (may be nullptr); not owned.
  void SetView(FirmwareListView* view) { view_ = view; }

  // Start-up: "Data File" and "Date" into row 0.
  void SetHeadings();
  // Start-up: FirmwareFolder := the current directory, shown in the status panel.
  // False (nothing changed) when the current directory cannot be read.
  bool TakeCurrentFolder();
  // Sets the WRITE state (start-up disables it) and tells the view.
  void SetWriteEnabled(bool enabled);
  // Sets FirmwareFolder and shows it in the status panel, without listing.
  void SetFirmwareFolder(std::string folder);

  // The search mask of the next listing: FirmwareFolder, a separator unless it
  // already ends with one, and "*.dat" (ShowAllDataFiles) or "QB318_V????.dat".
  std::string SearchMask() const;

  // Reload: list FirmwareFolder, set WRITE, sort, select the current row.
  void btnReloadClick();
  // Appends one row per regular file the mask matches (folders and other
  // entries are left out), in the platform's order; true when at least one was
  // found (row 0 is then the heading again and row 1 current).
  bool ListFirmwareFiles(std::string_view mask);
  // Orders the file rows: the time the date column shows, newest first (the
  // same order whatever the user's date and time formats); equal times by name
  // descending.
  void SortFileList();
  // Partition sort of rows first..last on one column, largest text first.
  void SortGridRows(int first, int last, int column);
  // The selection step: SelectedFile := column 0 of the current row; the memo is emptied.
  void grdFileListClick();
  // The user made a grid row current (mouse or keyboard): that row becomes
  // current and the selection step runs. Fixed rows and rows out of range are ignored.
  void SelectRow(int row);
  // Makes the file row named `name` (column 0, compared byte by byte) current
  // as SelectRow does; false, changing nothing, when no file row has it.
  bool SelectFileNamed(std::string_view name);
  // Browse, after the front end ran the folder dialog (which starts at
  // FirmwareFolder): given the chosen folder, makes it the current directory
  // and FirmwareFolder, shows it and lists it; returns true. Given nullopt
  // (cancelled), or a folder that cannot be made current: changes nothing, false.
  bool btnBrowseClick(const std::optional<std::string>& chosenFolder);

  // The grid as the main window's grid holds it, row 0 included.
  const FileGrid& Grid() const { return grid_; }
  FileGrid& Grid() { return grid_; }
  bool WriteEnabled() const { return writeEnabled_; }
  // The status panel's text.
  const std::string& StatusText() const { return statusText_; }
  // Why the latest listing could not read the folder (the system's words);
  // empty when it could. The status panel shows it after the folder.
  const std::string& FolderFailure() const { return folderFailure_; }
  GridHeader Header() const { return header_; }
  SharedState& State() { return state_; }

  // The view for a table with a separate header: row 0 left out.
  // The heading of a column (row 0's text).
  const std::string& Heading(int column) const { return grid_.Cell(column, 0); }
  // The number of rows below the heading row (0 after a listing that found nothing).
  int ViewRowCount() const { return grid_.RowCount() - 1; }
  // Row i of that view (grid row i + 1).
  const GridRow& ViewRow(int i) const { return grid_.Cells(i + 1); }
  // The current row in that view, nullopt when the heading row is current.
  std::optional<int> ViewCurrentRow() const;
  // The user made view row i current: SelectRow(i + 1).
  void SelectViewRow(int i) { SelectRow(i + 1); }

 private:
  void NotifyGrid();
  // Tells the view the folder, with the reason when it could not be read.
  void ShowStatusText();

  SharedState& state_;
  GridHeader header_;
  FileGrid grid_;
  bool writeEnabled_ = false;
  std::string statusText_;
  std::string folderFailure_;
  EntrySearch search_;
  std::shared_ptr<const DateTextFormat> dateFormat_;
  FolderChange folderChange_;
  FirmwareListView* view_ = nullptr;
};

}  // namespace morvel
