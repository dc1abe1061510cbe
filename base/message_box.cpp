#include "base/message_box.h"

#include "base/user_interface.h"

namespace morvel {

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
  for (MsgButtonBit b : {mbOK, mbYes, mbRetry}) {
    if (Has(buttons, b)) return b;
  }
  return -1;
}

int EscapeButton(MsgButtons buttons) {
  for (MsgButtonBit b : {mbCancel, mbNo, mbOK}) {
    if (Has(buttons, b)) return b;
  }
  return -1;
}

std::string FormatMessage(std::string_view format, std::string_view argument) {
  std::string text(format);
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

int ShowMessageBox(UserInterface& ui, std::string_view text, int kind, MsgButtons buttons) {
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
