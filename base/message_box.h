// Message boxes: kinds, button sets and result codes, and the three message
// functions. The boxes themselves are drawn by the front end (the Qt window or
// the command line) through UserInterface::ShowMessageAt; everything that
// decides what a box says and returns lives here, free of the toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/screen.h"

namespace morvel {

class UserInterface;

// Kinds: each gives the box its caption and icon.
enum MsgKind : int {
  mtWarning = 0,
  mtError = 1,
  mtInformation = 2,
  mtConfirmation = 3,
  mtCustom = 4,
};

// Buttons: one bit each, in left-to-right order.
enum MsgButtonBit : int {
  mbYes = 0,
  mbNo = 1,
  mbOK = 2,
  mbCancel = 3,
  mbAbort = 4,
  mbRetry = 5,
  mbIgnore = 6,
  mbAll = 7,
  mbNoToAll = 8,
  mbYesToAll = 9,
  mbHelp = 10,
};
inline constexpr int MsgButtonCount = 11;

using MsgButtons = std::uint32_t;
constexpr MsgButtons ButtonBit(MsgButtonBit b) {
  return MsgButtons{1} << b;
}
inline constexpr MsgButtons mbOKOnly = ButtonBit(mbOK);  // {OK} = 4
inline constexpr MsgButtons mbOKCancel =
    ButtonBit(mbOK) | ButtonBit(mbCancel);  // {OK, Cancel} = 12

// Result codes of the buttons.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// The application title, the caption of custom boxes and of the toolkit's error box.
inline constexpr std::string_view ApplicationTitle = "MORVEL for ZR-484 Series";

// Caption of a box of the given kind (UTF-8); empty for an unknown kind.
std::string_view KindCaption(int kind);
// The kind in one English word, for a text-only front end ("warning", "error",
// "information", "confirmation"; "message" for any other kind).
std::string_view KindWord(int kind);
// Caption of a button (UTF-8, "&" marks the Alt shortcut).
std::string_view ButtonCaption(MsgButtonBit button);
// Result code of a button; mrNone for Help, which does not close the box.
int ButtonResult(MsgButtonBit button);
// The button that Enter takes: OK if present, else Yes, else Retry; -1 for none.
int DefaultButton(MsgButtons buttons);
// The button that Esc takes: Cancel if present, else No, else OK; -1 for none.
int EscapeButton(MsgButtons buttons);
// The result of closing a box with its title-bar close button (or Alt+F4).
inline constexpr int CloseBoxResult = mrCancel;

// What a box shows in its icon place.
enum class MsgIcon { None, Warning, Stop, Information, Question };
// The icon of a kind: warning an exclamation mark, error a stop sign,
// information an information sign, confirmation a question mark; none for the
// custom kind and unknown kinds.
MsgIcon IconForKind(int kind);

// One button of a box, as it is drawn: its caption and the code it closes the
// box with (mrNone for Help, which leaves the box open).
struct MsgBoxButton {
  MsgButtonBit Bit = mbOK;
  std::string_view Caption;
  int Result = mrNone;
};

// Everything a window draws for a box; the window decides nothing of it.
struct MessageBoxLook {
  std::string_view Caption;
  MsgIcon Icon = MsgIcon::None;
  std::string Text;                   // UTF-8, CR LF line breaks as given
  std::vector<MsgBoxButton> Buttons;  // left to right (bit order)
  int DefaultButton = -1;             // index into Buttons taken by Enter, -1 for none
  int EscapeButton = -1;              // index into Buttons taken by Esc, -1 for none
  int CloseResult = CloseBoxResult;   // the title-bar close button (or Alt+F4)
};

// The box of a message function: caption and icon from the kind, the buttons
// of the set in bit order, Enter and Esc buttons as DefaultButton and EscapeButton say.
MessageBoxLook DescribeMessageBox(std::string_view text, int kind, MsgButtons buttons);
// The program's error report: the application title as caption, a stop icon, OK.
MessageBoxLook DescribeErrorReport(std::string_view text);

// Where a box of outer size `box` goes on a screen of geometry `screen`:
// centred, then its left edge at x when x >= 0 and its top edge at y when y >= 0.
ScreenPoint MessageBoxPosition(ScreenSize box, ScreenRect screen, int x, int y);

// The format with its single "%s" replaced by the argument, inserted unchanged.
std::string FormatMessage(std::string_view format, std::string_view argument);

// The three message functions. All block until the box is closed and return the
// result code of the button that closed it.
int ShowMessageBox(UserInterface& ui, std::string_view text, int kind, MsgButtons buttons);
int ShowMessageFmt(UserInterface& ui, std::string_view format, std::string_view argument, int kind,
                   MsgButtons buttons);
int ShowMessageAt(UserInterface& ui, std::string_view text, int kind, MsgButtons buttons, int x,
                  int y);

}  // namespace morvel
