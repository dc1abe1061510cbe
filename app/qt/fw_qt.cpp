#include "app/qt/fw_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <exception>

#include "app/pictures.h"
#include "app/qt/U_Config_qt.h"
#include "app/qt/controls_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/message_box_qt.h"
#include "app/qt/text_qt.h"
#include "base/lamp.h"

namespace morvel::qt {

namespace {

// Input that a disabled window does not take: the mouse's buttons and wheel,
// the keyboard, and the pointer coming and going (which would change a
// button's look).
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

// The work area of the primary screen (the desktop without its panels).
ScreenRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
  return ScreenRect{area.left(), area.top(), area.width(), area.height()};
}

// The progress bar while a write runs: green segments.
QString ProgressStyle() {
  const auto& rgb = layout::ProgressBarColour;
  return QStringLiteral(
             "QProgressBar { border: 1px solid rgb(150, 150, 150); background: rgb(255, 255, 255); "
             "padding: 1px; }"
             "QProgressBar::chunk { background-color: rgb(%1, %2, %3); width: 8px; margin: 1px; }")
      .arg(rgb[0])
      .arg(rgb[1])
      .arg(rgb[2]);
}

}  // namespace

// --- TfrmMain ---

TfrmMain::TfrmMain(MainWindowOptions options)
    : QWidget(nullptr, LayoutWindowFlags(layout::MainWindow(), Qt::Window)),
      options_(std::move(options)),
      logic_(*this, options_) {
  CreateWindowControls();
  logic_.PresentAll();
}

TfrmMain::~TfrmMain() {
  QCoreApplication::instance()->removeEventFilter(this);
  frmMsg_.Reset();
}

void TfrmMain::CreateWindowControls() {
  const ControlSet widgets = CreateControls(this, layout::MainWindow());
  Panel1 = widgets.Get("Panel1");
  grdFileList = widgets.As<QTableWidget>("grdFileList");
  btnReload = widgets.As<QPushButton>("btnReload");
  btnConfig = widgets.As<QPushButton>("btnConfig");
  Label3 = widgets.As<QLabel>("Label3");
  btnBrowse = widgets.As<QPushButton>("btnBrowse");
  Label2 = widgets.As<QLabel>("Label2");
  Image1 = widgets.As<PictureBox>("Image1");
  btnWRITE = widgets.As<QPushButton>("btnWRITE");
  btnClose = widgets.As<QPushButton>("btnClose");
  Memo1 = widgets.As<QPlainTextEdit>("Memo1");
  Panel7 = widgets.As<BevelPanel>("Panel7");
  Label1 = widgets.As<QLabel>("Label1");
  ProgressBar = widgets.As<QProgressBar>("ProgressBar");
  lblRate = widgets.As<QLabel>("lblRate");
  StatusBar1 = widgets.As<QStatusBar>("StatusBar1");
  imgGreen = widgets.As<PictureBox>("imgGreen");
  imgRed = widgets.As<PictureBox>("imgRed");
  imgYellow = widgets.As<PictureBox>("imgYellow");

  grdFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdFileList->setSelectionMode(QAbstractItemView::SingleSelection);
  grdFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdFileList->setDragEnabled(false);
  grdFileList->setShowGrid(true);
  grdFileList->setWordWrap(false);
  grdFileList->setTabKeyNavigation(false);
  grdFileList->verticalHeader()->setVisible(false);
  grdFileList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdFileList->verticalHeader()->setMinimumSectionSize(layout::GridRowHeight);
  grdFileList->verticalHeader()->setDefaultSectionSize(layout::GridRowHeight);
  QHeaderView* heading = grdFileList->horizontalHeader();
  heading->setSectionResizeMode(QHeaderView::Interactive);
  heading->setSectionsMovable(false);
  heading->setStretchLastSection(false);
  heading->setHighlightSections(false);
  heading->setSectionsClickable(false);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setMinimumSectionSize(8);
  heading->setFixedHeight(layout::GridRowHeight + 1);
  for (int column = 0; column < FileGridColumns; ++column) {
    grdFileList->setColumnWidth(column, layout::GridColumnWidths[column]);
  }
  connect(grdFileList, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { logic_.GridRowBecameCurrent(row); });
  // A click in the list's empty part clears its selection; the rows are drawn
  // again once the list has handled the click.
  connect(
      grdFileList, &QTableWidget::itemSelectionChanged, this,
      [this] {
        if (grdFileList->selectedItems().isEmpty()) logic_.GridSelectionLost();
      },
      Qt::QueuedConnection);

  Image1->SetPicture(ToPixmap(LogoPicture()));

  // The write log takes the focus by Tab too (its text can be read and
  // copied from the keyboard); Tab in it moves on, as in the other controls.
  Memo1->setFocusPolicy(Qt::StrongFocus);
  Memo1->setTabChangesFocus(true);

  // The status bar's two panels are placed by hand: its own layout would
  // shift them by its margins and spacing. Panel 0 (the folder) from the left
  // edge, panel 1 (under the lamp) after a 2-pixel gap.
  const auto& panelWidths = layout::StatusPanelWidths;
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setTextFormat(Qt::PlainText);
  StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel0->setIndent(2);
  StatusPanel0->setGeometry(0, 3, panelWidths[0], 23);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel1->setGeometry(panelWidths[0] + 2, 3, panelWidths[1], 23);

  imgGreen->SetPicture(ToPixmap(LampPicture(Lamp::Ready)));
  imgRed->SetPicture(ToPixmap(LampPicture(Lamp::Writing)));
  imgYellow->SetPicture(ToPixmap(LampPicture(Lamp::Trouble)));
  for (PictureBox* lamp : {imgGreen, imgRed, imgYellow}) lamp->raise();

  // Enter, like Space, presses the button that has the focus.
  for (const layout::ControlSpec& c : layout::MainWindow().Controls) {
    const std::optional<MainCommand> command = MainCommandNamed(c.Name);
    auto* button = widgets.As<QPushButton>(c.Name);
    if (!command || button == nullptr) continue;
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, command] { logic_.Command(*command); });
  }

  // The guidance texts follow the mouse over every part of the window; a
  // write holds the window's input (see eventFilter).
  setMouseTracking(true);
  for (QWidget* widget : findChildren<QWidget*>()) widget->setMouseTracking(true);
  QCoreApplication::instance()->installEventFilter(this);

  // The guidance panel explains the control that takes the keyboard focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (QWidget* widget = now; widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
      const std::string name = ToUtf8(widget->objectName());
      if (layout::FindControl(layout::MainWindow(), name) != nullptr) {
        logic_.ControlFocused(name);
        return;
      }
    }
  });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != this) return QWidget::eventFilter(watched, event);
  // While a write runs the window as a whole takes no input, and no control
  // changes its look: nothing is greyed, the window is not disabled in Qt's
  // sense; its input is held here.
  if (!logic_.WindowEnabled() && IsUserInput(event->type())) return true;
  if (ShortcutKey(event)) return true;
  if (event->type() == QEvent::MouseMove) {
    {
      const QPoint at =
          widget->mapTo(this, static_cast<const QMouseEvent&>(*event).position().toPoint());
      logic_.MouseMovedOver(MainControlAt(at.x(), at.y(), [this](std::string_view name) {
        const QWidget* control = findChild<QWidget*>(FromUtf8(name));
        if (control == nullptr) return ControlShown{};
        return ControlShown{control->isVisible(), control->isEnabled()};
      }));
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TfrmMain::ShortcutKey(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (key.key() < Qt::Key_A || key.key() > Qt::Key_Z) return false;
  const bool alt = (key.modifiers() & Qt::AltModifier) != 0;
  const std::optional<MainCommand> command =
      MainWindowShortcut(static_cast<char>('A' + (key.key() - Qt::Key_A)), alt);
  if (!command) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // The window's key rule decides, not the toolkit's own mnemonics: the key
    // comes back here as a key press.
    event->accept();
    return true;
  }
  // The button is pressed where the focus is: it stays with the control
  // that had it (the list's arrows go on moving its row after the write).
  auto* button = findChild<QPushButton*>(FromUtf8(MainCommandControl(*command)));
  if (button != nullptr && button->isVisible() && button->isEnabled()) button->animateClick();
  return true;
}

void TfrmMain::ListenForShowRequests(std::string_view name) {
  if (!showRequests_.Listen(name)) return;
  showNotifier_ = new QSocketNotifier(showRequests_.Descriptor(), QSocketNotifier::Read, this);
  connect(showNotifier_, &QSocketNotifier::activated, this, [this] {
    if (showRequests_.Take()) BringToFront();
  });
}

void TfrmMain::BringToFront() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void TfrmMain::FitGuidance() {
  const layout::ControlSpec* spec = layout::FindControl(layout::MainWindow(), "Label1");
  // The label's height for its width counts its margins, as its own height does.
  const int height = layout::FittingFontHeight(spec->Font.PixelHeight, layout::SmallestGuidanceFont,
                                               Label1->height(), [this, spec](int pixels) {
                                                 layout::FontSpec font = spec->Font;
                                                 font.PixelHeight = pixels;
                                                 Label1->setFont(LayoutFont(font));
                                                 return Label1->heightForWidth(Label1->width());
                                               });
  layout::FontSpec font = spec->Font;
  font.PixelHeight = height;
  Label1->setFont(LayoutFont(font));
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!logic_.CanClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

QWidget* TfrmMain::OwnerWindow(BoxOwner owner) {
  QWidget* widget = nullptr;
  switch (owner) {
    case BoxOwner::ConfigDialog:
      widget = frmConfig_;
      break;
    case BoxOwner::ProgressWindow:
      widget = frmMsg_.Get();
      break;
    case BoxOwner::MainWindow:
      break;
  }
  return widget != nullptr ? widget : this;
}

void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* target = nullptr;
  switch (WhenActivated(logic_.WindowEnabled(), modal != nullptr && modal != this,
                        frmMsg_ && frmMsg_->isVisible())) {
    case ActivationTarget::ModalWindow:
      target = modal;
      break;
    case ActivationTarget::ProgressWindow:
      target = frmMsg_.Get();
      break;
    case ActivationTarget::MainWindow:
    case ActivationTarget::Nothing:
      return;
  }
  target->raise();
  target->activateWindow();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  const QSize outer = frameGeometry().size();
  const ScreenPoint at =
      layout::WindowPosition(layout::MainWindow(), ScreenSize{outer.width(), outer.height()},
                             WorkArea(), std::nullopt, {});
  move(at.X, at.Y);
  // What the start has to tell comes once the window is up.
  QMetaObject::invokeMethod(
      this, [this] { logic_.TellStartProblems(); }, Qt::QueuedConnection);
}

// --- MainWindowView ---

void TfrmMain::Present(const MainWindowState& state, MainParts changed) {
  using P = MainPart;
  if (changed.Has(P::Caption)) setWindowTitle(FromUtf8(state.Caption));
  if (changed.Has(P::VersionLabel)) Label2->setText(FromUtf8(state.VersionLabel));
  if (changed.Has(P::PortLabel)) Label3->setText(FromUtf8(state.PortLabel));
  if (changed.Has(P::Guidance)) {
    Label1->setText(ShownText(state.Guidance));
    FitGuidance();
  }
  if (changed.Has(P::StatusText)) StatusPanel0->setText(FromUtf8(state.StatusText));
  if (changed.Has(P::Lamp)) {
    imgRed->setVisible(state.LampShown == Lamp::Writing);
    imgGreen->setVisible(state.LampShown == Lamp::Ready);
    imgYellow->setVisible(state.LampShown == Lamp::Trouble);
  }
  if (changed.Has(P::WriteEnabled)) btnWRITE->setEnabled(state.WriteEnabled);
  if (changed.Has(P::Files)) ShowRows(state.Files);
  if (changed.Has(P::Memo)) {
    const MemoUpdate update = MemoChange(memoLines_, state.MemoLines);
    if (update.Clear) Memo1->clear();
    for (std::size_t i = update.FirstAdded; i < state.MemoLines.size(); ++i) {
      Memo1->appendPlainText(FromUtf8(state.MemoLines[i]));
    }
    memoLines_ = state.MemoLines.size();
  }
  if (changed.Has(P::ProgressRange)) {
    ProgressBar->setRange(state.ProgressMinimum, state.ProgressMaximum);
  }
  if (changed.Has(P::ProgressPosition)) ProgressBar->setValue(state.ProgressPosition);
  if (changed.Has(P::ProgressBarVisible)) {
    if (state.ProgressBarVisible) ProgressBar->setStyleSheet(ProgressStyle());
    ProgressBar->setVisible(state.ProgressBarVisible);
  }
  if (changed.Has(P::RateLine)) {
    lblRate->setText(FromUtf8(state.RateLine));
    lblRate->setVisible(!state.RateLine.empty());
  }
  if (changed.Has(P::ProgressWindow)) ShowProgressWindow(state);
  if (changed.Has(P::WindowEnabled)) {
    // Its input is held in eventFilter; a widget that had the focus keeps it.
    if (state.WindowEnabled && isVisible()) activateWindow();
  }
}

void TfrmMain::ShowRows(const FileRows& rows) {
  for (int column = 0; column < FileGridColumns; ++column) {
    const QString heading = FromUtf8(rows.Headings[static_cast<std::size_t>(column)]);
    QTableWidgetItem* item = grdFileList->horizontalHeaderItem(column);
    if (item == nullptr || item->text() != heading) {
      grdFileList->setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
    }
  }
  const int count = static_cast<int>(rows.Rows.size());
  if (grdFileList->rowCount() != count) grdFileList->setRowCount(count);
  for (int row = 0; row < count; ++row) {
    const GridRow& cells = rows.Rows[static_cast<std::size_t>(row)];
    for (int column = 0; column < FileGridColumns; ++column) {
      const QString text = FromUtf8(cells[static_cast<std::size_t>(column)]);
      QTableWidgetItem* item = grdFileList->item(row, column);
      if (item == nullptr) {
        item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grdFileList->setItem(row, column, item);
      } else if (item->text() != text) {
        item->setText(text);
      }
    }
  }
  if (rows.Current) {
    if (grdFileList->currentRow() != *rows.Current || grdFileList->selectedItems().isEmpty()) {
      grdFileList->setCurrentCell(*rows.Current, 0);
      grdFileList->selectRow(*rows.Current);
    }
  } else {
    grdFileList->setCurrentCell(-1, -1);
    grdFileList->clearSelection();
  }
}

void TfrmMain::ShowProgressWindow(const MainWindowState& state) {
  frmMsg_.Follow(
      state,
      [this, &state] {
        auto frmMsg =
            std::make_unique<TfrmMsg>(MainWindowOrigin(), [this] { logic_.btnWCancelClick(); });
        frmMsg->setWindowTitle(FromUtf8(state.ProgressWindowCaption));
        SetOwnerWindow(frmMsg.get(), this);
        frmMsg->show();
        frmMsg->raise();
        frmMsg->activateWindow();
        return frmMsg;
      },
      [](TfrmMsg& frmMsg) { frmMsg.hide(); });
}

ScreenPoint TfrmMain::MainWindowOrigin() {
  const QPoint origin = frameGeometry().topLeft();
  return ScreenPoint{origin.x(), origin.y()};
}

int TfrmMain::RunMessageBox(const MessageBoxRequest& box) {
  QWidget* owner = OwnerWindow(box.Owner);
  const int result = qt::RunMessageBox(owner, box.Look, box.X, box.Y);
  // Back to the window the box was over, as after the configuration dialog.
  if (owner == this && isVisible() && logic_.WindowEnabled()) activateWindow();
  return result;
}

void TfrmMain::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::optional<std::string> TfrmMain::RunFolderDialog(const std::string& initialFolder) {
  const FolderDialogFunction& dialog = options_.FolderDialog
                                           ? options_.FolderDialog
                                           : FolderDialogFunction(RunSelectDirectoryDialog);
  return dialog(this, initialFolder);
}

int TfrmMain::RunConfigDialog(ConfigDialogLogic& dialog) {
  TfrmConfig frmConfig(dialog, this);
  frmConfig_ = &frmConfig;
  const struct Forget {
    QWidget*& Dialog;
    ~Forget() { Dialog = nullptr; }
  } forget{frmConfig_};
  const int result = frmConfig.exec();
  // The window is active again, its focused control with the focus (a
  // window manager would activate it; without one nothing else does).
  if (isVisible()) activateWindow();
  return result;
}

void TfrmMain::CloseWindow() {
  close();
}

}  // namespace morvel::qt
