// Message boxes: kinds, button sets and result codes, and the three message
// functions. The boxes themselves are drawn by the front end (the Qt window or
// the command line) through UserInterface::ShowMessageAt; everything that
// decides what a box says and returns lives here, free of the toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
