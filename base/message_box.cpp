/*
 * Decides everything a message box shows and returns, apart from drawing it: the caption, icon and
 * result code for each kind and button, which buttons Enter and Esc take, and where the box goes.
 * Describe walks the button bits in left-to-right order and turns the chosen default and escape
 * bits into indices in the drawn button list. The Show functions only format the text and hand it
 * to the UserInterface, which blocks and returns the result code.
 */
#include "base/message_box.h"

#include "base/user_interface.h"

namespace morvel {

std::string_view KindWord(int kind) {
  switch (kind) {
    case mtWarning:
      return "warning";
    case mtError:
      return "error";
    case mtInformation:
      return "information";
    case mtConfirmation:
      return "confirmation";
    default:
      return "message";
  }
}

std::string_view KindCaption(int kind) {
  switch (kind) {
    case mtWarning:
      return "警告";
    case mtError:
      return "エラー";
    case mtInformation:
      return "情報";
    case mtConfirmation:
      return "確認";
    case mtCustom:
      // The custom kind has no caption of its own and takes the application title.
      return ApplicationTitle;
    default:
      return {};
  }
}

std::string_view ButtonCaption(MsgButtonBit button) {
  switch (button) {
    case mbYes:
      return "はい(&Y)";
    case mbNo:
      return "いいえ(&N)";
    case mbOK:
      return "OK";
    case mbCancel:
      return "キャンセル";
    case mbAbort:
      return "中止(&A)";
    case mbRetry:
      return "再試行(&R)";
    case mbIgnore:
      return "無視(&I)";
    case mbAll:
      return "すべて(&A)";
    case mbNoToAll:
      return "すべていいえ(&O)";
    case mbYesToAll:
      return "すべてはい(&A)";
    case mbHelp:
      return "ヘルプ(&H)";
  }
  return {};
}

int ButtonResult(MsgButtonBit button) {
  switch (button) {
    case mbYes:
      return mrYes;
    case mbNo:
      return mrNo;
    case mbOK:
      return mrOk;
    case mbCancel:
      return mrCancel;
    case mbAbort:
      return mrAbort;
    case mbRetry:
      return mrRetry;
    case mbIgnore:
      return mrIgnore;
    case mbAll:
      return mrAll;
    case mbNoToAll:
      return mrNoToAll;
    case mbYesToAll:
      return mrYesToAll;
    case mbHelp:
      return mrNone;
  }
  return mrNone;
}

static bool Has(MsgButtons buttons, MsgButtonBit b) {
  return (buttons & ButtonBit(b)) != 0;
}

int DefaultButton(MsgButtons buttons) {
  // The list order is the priority: a set holding both Yes and OK gives OK, since OK is checked
  // first.
  for (MsgButtonBit b : {mbOK, mbYes, mbRetry}) {
    if (Has(buttons, b)) return b;
  }
  return -1;
}

int EscapeButton(MsgButtons buttons) {
  // For {Yes, No}, Esc takes No; for OK alone, Enter and Esc both take OK.
  for (MsgButtonBit b : {mbCancel, mbNo, mbOK}) {
    if (Has(buttons, b)) return b;
  }
  return -1;
}

MsgIcon IconForKind(int kind) {
  switch (kind) {
    case mtWarning:
      return MsgIcon::Warning;
    case mtError:
      return MsgIcon::Stop;
    case mtInformation:
      return MsgIcon::Information;
    case mtConfirmation:
      return MsgIcon::Question;
    default:
      return MsgIcon::None;
  }
}

namespace {

MessageBoxLook Describe(std::string_view caption, MsgIcon icon, std::string_view text,
                        MsgButtons buttons) {
  MessageBoxLook look;
  look.Caption = caption;
  look.Icon = icon;
  look.Text = std::string(text);
  const int defaultBit = DefaultButton(buttons);
  const int escapeBit = EscapeButton(buttons);
  // Default and escape are bit numbers, turned into indices as buttons are pushed: for mbOKCancel
  // (bits 2 and 3), OK is index 0 and Cancel index 1, so DefaultButton is 0 and EscapeButton is 1.
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    const auto b = static_cast<MsgButtonBit>(bit);
    // Only bits below MsgButtonCount are looked at; any higher bit in the set is ignored.
    if ((buttons & ButtonBit(b)) == 0) continue;
    if (bit == defaultBit) look.DefaultButton = static_cast<int>(look.Buttons.size());
    if (bit == escapeBit) look.EscapeButton = static_cast<int>(look.Buttons.size());
    look.Buttons.push_back(MsgBoxButton{b, ButtonCaption(b), ButtonResult(b)});
  }
  return look;
}

}  // namespace

MessageBoxLook DescribeMessageBox(std::string_view text, int kind, MsgButtons buttons) {
  return Describe(KindCaption(kind), IconForKind(kind), text, buttons);
}

MessageBoxLook DescribeErrorReport(std::string_view text) {
  // The error report fixes its caption, stop icon and single OK button, whatever the message.
  return Describe(ApplicationTitle, MsgIcon::Stop, text, mbOKOnly);
}

ScreenPoint MessageBoxPosition(ScreenSize box, ScreenRect screen, int x, int y) {
  // The box is centred first; a non-negative x or y then overrides only that coordinate, so -1
  // leaves it centred.
  ScreenPoint at = CentredIn(box, screen);
  if (x >= 0) at.X = x;
  if (y >= 0) at.Y = y;
  return at;
}

std::string FormatMessage(std::string_view format, std::string_view argument) {
  std::string text(format);
  // Only the first "%s" is replaced; with none, the format comes back unchanged, and a "%s" inside
  // the argument is not expanded again.
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

int ShowMessageBox(UserInterface& ui, std::string_view text, int kind, MsgButtons buttons) {
  // Passing -1 for both coordinates leaves the box centred on the screen.
  return ui.ShowMessageAt(text, kind, buttons, -1, -1);
}

int ShowMessageFmt(UserInterface& ui, std::string_view format, std::string_view argument, int kind,
                   MsgButtons buttons) {
  return ui.ShowMessageAt(FormatMessage(format, argument), kind, buttons, -1, -1);
}

int ShowMessageAt(UserInterface& ui, std::string_view text, int kind, MsgButtons buttons, int x,
                  int y) {
  return ui.ShowMessageAt(text, kind, buttons, x, y);
}

}  // namespace morvel
