// What WRITE does: attempts of handshake and transfer under a disabled main
// window, the report of each ending, and the retry after a failure.
#include <optional>
#include <string>
#include <string_view>

#include "base/lamp.h"
#include "base/message_box.h"
#include "base/write_hold.h"
#include "radio/U_Radio.h"

namespace morvel {

void RadioLink::RunWriteProcedure() {
  state_.AbortRequested = 0;
  RunWriteProcedureKeepingCancel();
}

void RadioLink::RunWriteProcedureKeepingCancel() {
  ui_.SetMainWindowEnabled(false);
  lastFailureReason_.clear();
  bool attempted = false;

  while (state_.AbortRequested == 0) {
    ui_.SetStatusLamp(LampWriting);
    ui_.SetGuidanceText(NowWritingText);
    ui_.CreateProgressWindow(state_.ProductTitle);
    lastFailureReason_.clear();
    attempted = true;
    startByteSent_ = false;
    // While the attempt talks to the radio, the machine stays awake and the
    // session's end waits; given back before a box waits for the user.
    std::optional<WriteHold> hold;
    hold.emplace(*holdSystem_);

    // The image is read and checked before the port opens: a file that cannot
    // be used never wakes the radio.
    bool linkOpen = false;
    const bool imageRead = ReadImage();
    if (imageRead && Handshake()) {
      linkOpen = true;
      if (SendImage() == 0) {
        WriteEvent completed;
        completed.Kind = WriteEventKind::Completed;
        completed.Bytes = static_cast<std::uint64_t>(BlockCountOfImage()) * BlockSize;
        completed.Checksum = checksumDigits_;
        Tell(completed);
        ui_.ShowProgressBar(false);
        ui_.SetStatusLamp(LampReady);
        ui_.HideProgressWindow();
        ui_.SetGuidanceText(checksumText_ + std::string(CompletionText));
        hold.reset();
        const ScreenPoint origin = ui_.MainWindowOrigin();
        // However the box is closed, the write stays completed.
        ShowMessageAt(ui_, ConfirmText, mtConfirmation, mbOKOnly, origin.X + ConfirmBoxOffset.X,
                      origin.Y + ConfirmBoxOffset.Y);
        CloseRadioPort();
        state_.AbortRequested = 1;
        ui_.SetMainWindowEnabled(true);
        ui_.ReleaseProgressWindow();
        lastFailureReason_.clear();
        lastOutcome_ = WriteOutcome::Completed;
        return;
      }
    }

    // A file that changed since it was shown: nothing went out, and the write
    // ends so that the user sees its new facts before a write of it.
    if (imageChanged_ && state_.AbortRequested == 0) {
      WriteEvent refused;
      refused.Kind = WriteEventKind::Failed;
      refused.Reason = lastFailureReason_;
      Tell(refused);
      ui_.ShowProgressBar(false);
      ui_.SetStatusLamp(LampReady);
      // Not "Now writing...": the panel says why nothing was written.
      ui_.SetGuidanceText(lastFailureReason_);
      ui_.SetMainWindowEnabled(true);
      ui_.ReleaseProgressWindow();
      lastOutcome_ = WriteOutcome::Refused;
      return;
    }

    // A failed or cancelled attempt.
    if (state_.AbortRequested != 0) {
      Tell(WriteEventKind::Cancelled);
    } else {
      WriteEvent failed;
      failed.Kind = WriteEventKind::Failed;
      failed.Reason = lastFailureReason_;
      Tell(failed);
    }
    if (linkOpen) CloseRadioPort();
    ui_.ShowProgressBar(false);
    if (state_.AbortRequested != 0) {
      ui_.SetStatusLamp(LampReady);
      ui_.SetGuidanceText(CancelledGuidance(startByteSent_));
      ui_.SetMainWindowEnabled(true);
      ui_.ReleaseProgressWindow();
      lastOutcome_ = WriteOutcome::Cancelled;
      return;
    }
    hold.reset();
    if (!startByteSent_) {
      // The file or the port failed and the radio heard nothing: it needs
      // none of its recovery steps, and trying again changes nothing until
      // the file or the port is put right. The file told its failure in its
      // own box already.
      ui_.SetStatusLamp(LampTrouble);
      ui_.HideProgressWindow();
      const NotStartedCause cause = imageRead ? NotStartedCause::Port : NotStartedCause::File;
      ui_.SetGuidanceText(NotStartedGuidance(cause, lastFailureReason_));
      if (cause == NotStartedCause::Port) {
        const ScreenPoint origin = ui_.MainWindowOrigin();
        ShowMessageAt(ui_, PortNotOpenedText, mtError, mbOKOnly, origin.X + ComProblemBoxOffset.X,
                      origin.Y + ComProblemBoxOffset.Y);
      }
      state_.AbortRequested = 1;
      ui_.SetMainWindowEnabled(true);
      ui_.ReleaseProgressWindow();
      lastOutcome_ = WriteOutcome::NotStarted;
      return;
    }
    ui_.SetStatusLamp(LampTrouble);
    ui_.HideProgressWindow();
    ui_.SetGuidanceText(FailureText);
    const ScreenPoint origin = ui_.MainWindowOrigin();
    const int answer =
        ShowMessageAt(ui_, ComProblemText, mtError, mbOKCancel, origin.X + ComProblemBoxOffset.X,
                      origin.Y + ComProblemBoxOffset.Y);
    if (answer == mrCancel) {
      ui_.SetStatusLamp(LampReady);
      state_.AbortRequested = 1;
      ui_.SetMainWindowEnabled(true);
      ui_.ReleaseProgressWindow();
      lastOutcome_ = WriteOutcome::GaveUp;
      return;
    }
    ui_.ReleaseProgressWindow();
  }

  // Cancel that came while the "Problem on COM port" box was answered with OK
  // (a console interrupt can set the flag at any time): end as cancelled
  // rather than leave the main window disabled. One that came before any
  // attempt is told as the write's ending.
  if (!attempted) Tell(WriteEventKind::Cancelled);
  ui_.SetStatusLamp(LampReady);
  ui_.SetGuidanceText(CancelledGuidance(attempted));
  ui_.SetMainWindowEnabled(true);
  lastFailureReason_ = "cancelled";
  lastOutcome_ = WriteOutcome::Cancelled;
}

}  // namespace morvel
