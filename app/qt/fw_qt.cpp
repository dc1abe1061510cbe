#include "app/qt/fw_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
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

#include "app/lamp_name.h"
#include "app/qt/U_Config_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/layout_qt.h"
#include "app/qt/message_box_qt.h"
#include "app/qt/text_qt.h"
#include "base/lamp.h"

namespace morvel {

namespace {

// The widget keeps its enabled colours when its window is disabled.
void KeepLookWhenDisabled(QWidget* widget) {
  QPalette palette = widget->palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto r = static_cast<QPalette::ColorRole>(role);
    palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
  }
  widget->setPalette(palette);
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
  CreateControls();
  logic_.ShowGrid();
}

TfrmMain::~TfrmMain() {
  frmMsg_.reset();
}

void TfrmMain::CreateControls() {
  const LayoutWidgets widgets = CreateLayoutControls(this, layout::MainWindow());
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

  Panel1->setMouseTracking(true);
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
  for (int column = 0; column < layout::GridColumnCount; ++column) {
    grdFileList->setColumnWidth(column, layout::GridColumnWidths[column]);
  }
  grdFileList->setMouseTracking(true);
  grdFileList->viewport()->setMouseTracking(true);
  heading->setMouseTracking(true);
  heading->viewport()->setMouseTracking(true);
  connect(grdFileList, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { logic_.GridRowBecameCurrent(row); });

  Image1->SetPicture(DrawLogoPicture());

  // The write log takes the focus with a click only (it is not in the keyboard order).
  Memo1->setFocusPolicy(Qt::ClickFocus);
  for (QWidget* tracked :
       {static_cast<QWidget*>(btnWRITE), static_cast<QWidget*>(btnClose),
        static_cast<QWidget*>(btnConfig), static_cast<QWidget*>(Memo1), Memo1->viewport()}) {
    tracked->setMouseTracking(true);
  }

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

  imgGreen->SetPicture(DrawGreenLamp());
  imgRed->SetPicture(DrawRedLamp());
  imgYellow->SetPicture(DrawYellowLamp());
  for (PictureBox* lamp : {imgGreen, imgRed, imgYellow}) lamp->raise();
  // Each lamp picture carries its meaning for assistive technology; the one
  // shown names the state.
  imgGreen->setAccessibleName(FromUtf8(LampAccessibleName(LampReady)));
  imgRed->setAccessibleName(FromUtf8(LampAccessibleName(LampWriting)));
  imgYellow->setAccessibleName(FromUtf8(LampAccessibleName(LampTrouble)));

  if (options_.ReplyTimeoutMs > 0) {
    logic_.Link().SetReplyTimeout(std::chrono::milliseconds(options_.ReplyTimeoutMs));
  }

  // While a write holds the window disabled, the texts it shows stay readable.
  for (QWidget* display : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                           static_cast<QWidget*>(Label3), static_cast<QWidget*>(StatusPanel0),
                           static_cast<QWidget*>(lblRate), static_cast<QWidget*>(Memo1)}) {
    KeepLookWhenDisabled(display);
  }

  // Enter, like Space, presses the button that has the focus.
  for (QPushButton* button : {btnWRITE, btnClose, btnReload, btnBrowse, btnConfig}) {
    button->setAutoDefault(true);
  }
  connect(btnWRITE, &QPushButton::clicked, this, [this] { btnWRITEClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnReload, &QPushButton::clicked, this, [this] { btnReloadClick(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  connect(btnConfig, &QPushButton::clicked, this, [this] { btnConfigClick(); });

  // The guidance texts follow the mouse over these controls.
  for (QObject* watched :
       {static_cast<QObject*>(Panel1), static_cast<QObject*>(grdFileList),
        static_cast<QObject*>(grdFileList->viewport()), static_cast<QObject*>(heading),
        static_cast<QObject*>(heading->viewport()), static_cast<QObject*>(btnConfig),
        static_cast<QObject*>(btnWRITE), static_cast<QObject*>(btnClose),
        static_cast<QObject*>(Memo1), static_cast<QObject*>(Memo1->viewport())}) {
    watched->installEventFilter(this);
  }
}

MainControl TfrmMain::ControlKind(const QObject* watched, const QMouseEvent& move) const {
  // Moves that a control passes on to the panel are not the panel's own.
  if (watched == Panel1 && Panel1->childAt(move.position().toPoint()) != nullptr) {
    return MainControl::Other;
  }
  // The table's control that the widget is, or is a part of (a viewport, the heading).
  for (const QObject* part = watched; part != nullptr; part = part->parent()) {
    const std::string name = ToUtf8(part->objectName());
    if (layout::FindControl(layout::MainWindow(), name) != nullptr) return MainControlNamed(name);
  }
  return MainControl::Other;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    if (const auto* widget = qobject_cast<QWidget*>(watched)) {
      const MainControl kind = ControlKind(watched, static_cast<const QMouseEvent&>(*event));
      // A move over the panel that a control passed on is not reported: the
      // control's own move was.
      if (watched != Panel1 || kind == MainControl::Background) {
        logic_.MouseMovedOver(kind, widget->isEnabled());
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!logic_.CanClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

QWidget* TfrmMain::BoxOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return this;
}

void TfrmMain::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  QWidget* modal = QApplication::activeModalWidget();
  QWidget* target = nullptr;
  switch (WhenActivated(isEnabled(), modal != nullptr && modal != this,
                        frmMsg_ && frmMsg_->isVisible())) {
    case ActivationTarget::ModalWindow:
      target = modal;
      break;
    case ActivationTarget::ProgressWindow:
      target = frmMsg_.get();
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
  // Centred on the desktop when first shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    const ScreenPoint at =
        CentredIn(ScreenSize{outer.width(), outer.height()},
                  ScreenRect{area.left(), area.top(), area.width(), area.height()});
    move(at.x, at.y);
  }
}

// --- UserInterface ---

void TfrmMain::SetStatusLamp(int state) {
  if (!IsLampState(state)) return;
  const LampPictures pictures = PicturesFor(state);
  imgRed->setVisible(pictures.red);
  imgGreen->setVisible(pictures.green);
  imgYellow->setVisible(pictures.yellow);
}

void TfrmMain::SetGuidanceText(std::string_view text) {
  Label1->setText(ShownText(text));
}

void TfrmMain::SetMainWindowEnabled(bool enabled) {
  setEnabled(enabled);
  if (enabled && isVisible()) activateWindow();
}

ScreenPoint TfrmMain::MainWindowOrigin() {
  const QPoint origin = frameGeometry().topLeft();
  return ScreenPoint{origin.x(), origin.y()};
}

void TfrmMain::SetProgressRange(int minimum, int maximum) {
  ProgressBar->setRange(minimum, maximum);
}

void TfrmMain::SetProgressPosition(int position) {
  ProgressBar->setValue(position);
}

void TfrmMain::ShowProgressBar(bool visible) {
  if (visible) ProgressBar->setStyleSheet(ProgressStyle());
  ProgressBar->setVisible(visible);
}

void TfrmMain::CreateProgressWindow(std::string_view caption) {
  frmMsg_.reset();
  frmMsg_ = std::make_unique<TfrmMsg>(MainWindowOrigin(), [this] { logic_.btnWCancelClick(); });
  frmMsg_->setWindowTitle(FromUtf8(caption));
  SetOwnerWindow(frmMsg_.get(), this);
  frmMsg_->show();
  frmMsg_->raise();
  frmMsg_->activateWindow();
}

void TfrmMain::HideProgressWindow() {
  if (frmMsg_) frmMsg_->hide();
}

void TfrmMain::ReleaseProgressWindow() {
  frmMsg_.reset();
}

int TfrmMain::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) {
  return ExecMessageBox(BoxOwner(), text, kind, buttons, x, y);
}

void TfrmMain::ShowErrorReport(std::string_view text) {
  ExecErrorReport(BoxOwner(), text);
}

void TfrmMain::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// --- StartupView ---

void TfrmMain::SetVersionLabel(std::string_view text) {
  Label2->setText(FromUtf8(text));
}
void TfrmMain::SetWindowCaption(std::string_view text) {
  setWindowTitle(FromUtf8(text));
}
void TfrmMain::SetPortLabel(std::string_view text) {
  Label3->setText(FromUtf8(text));
}

// --- FirmwareListView ---

void TfrmMain::GridChanged() {
  const FirmwareList& files = logic_.Files();
  QStringList headings;
  for (int column = 0; column < FileGridColumns; ++column) {
    headings << FromUtf8(files.Heading(column));
  }
  for (int column = 0; column < FileGridColumns; ++column) {
    QTableWidgetItem* item = grdFileList->horizontalHeaderItem(column);
    if (item == nullptr || item->text() != headings[column]) {
      grdFileList->setHorizontalHeaderItem(column, new QTableWidgetItem(headings[column]));
    }
  }
  const int rows = files.ViewRowCount();
  if (grdFileList->rowCount() != rows) grdFileList->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    const GridRow& cells = files.ViewRow(row);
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
  const std::optional<int> current = files.ViewCurrentRow();
  if (current && *current < rows) {
    if (grdFileList->currentRow() != *current) grdFileList->setCurrentCell(*current, 0);
  } else {
    grdFileList->setCurrentCell(-1, -1);
    grdFileList->clearSelection();
  }
}

void TfrmMain::WriteEnabledChanged(bool enabled) {
  btnWRITE->setEnabled(enabled);
}

void TfrmMain::StatusTextChanged(std::string_view text) {
  StatusPanel0->setText(FromUtf8(text));
}

void TfrmMain::MemoCleared() {
  Memo1->clear();
}

// --- MainWindowView ---

std::optional<std::string> TfrmMain::RunFolderDialog(const std::string& initialFolder) {
  const FolderDialogFunction& dialog = options_.FolderDialog
                                           ? options_.FolderDialog
                                           : FolderDialogFunction(RunSelectDirectoryDialog);
  return dialog(this, initialFolder);
}

int TfrmMain::RunConfigDialog(ConfigDialogLogic& dialog) {
  TfrmConfig frmConfig(dialog, this);
  return frmConfig.exec();
}

void TfrmMain::CloseWindow() {
  close();
}

void TfrmMain::AppendMemoLine(std::string_view line) {
  Memo1->appendPlainText(FromUtf8(line));
}

void TfrmMain::SetRateLine(std::string_view text) {
  lblRate->setText(FromUtf8(text));
  lblRate->setVisible(!text.empty());
}

}  // namespace morvel
