#include "app/qt/fw_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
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

#include "app/qt/U_Config_qt.h"
#include "app/qt/fonts_qt.h"
#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/message_box_qt.h"
#include "base/lamp.h"
#include "serial/port_discovery.h"
#include "serial/port_setting.h"

namespace morvel {

namespace {

QString FromLocal(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLocal(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The widget keeps its enabled colours when its window is disabled.
void KeepLookWhenDisabled(QWidget* widget) {
  QPalette palette = widget->palette();
  for (int role = 0; role < QPalette::NColorRoles; ++role) {
    const auto r = static_cast<QPalette::ColorRole>(role);
    palette.setBrush(QPalette::Disabled, r, palette.brush(QPalette::Active, r));
  }
  widget->setPalette(palette);
}

constexpr int kGridRowHeight = 18;
constexpr int kGridColumnWidths[FileGridColumns] = {133, 132, 52};

constexpr std::string_view kFileListGuidance = "Choose the file which should written.";
constexpr std::string_view kConfigGuidance = "Select the COM port which is connected to the radio.";
constexpr std::string_view kCloseGuidance = "Exit from the program.";
constexpr std::string_view kWriteGuidance =
    "When you click on this button, the firmware writing process begins.\r\n"
    "Before clicking on the button, follow the steps below.\r\n"
    "1. Confirm that the radio is turned off then disconnect DC cable and all other cables from "
    "the transceiver unit.\r\n"
    "2. Connect a USB cable.\r\n"
    "3. Connect the DC cable to the tranceiver, and turn the external power supply unit power "
    "on.\r\n"
    "4. Press and hold the [POWER] key while pressing the [F] + [MEMU] + [BAND] keys on the "
    "transceiver main panel.";

// The progress bar while a write runs: green segments.
const char* const kProgressStyle =
    "QProgressBar { border: 1px solid rgb(150, 150, 150); background: rgb(255, 255, 255); "
    "padding: 1px; }"
    "QProgressBar::chunk { background-color: rgb(107, 194, 46); width: 8px; margin: 1px; }";

}  // namespace

std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder) {
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, QStringLiteral("Select Directory"),
                                        FromLocal(initialFolder), QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  return ToLocal(QDir::toNativeSeparators(chosen));
}

// --- TBevelPanel ---

TBevelPanel::TBevelPanel(QWidget* parent) : QFrame(parent) {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Client"));
}

void TBevelPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // One pixel of border around the client area; the two bevels lie inside it.
  client_->setGeometry(1, 1, width() - 2, height() - 2);
}

void TBevelPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QPalette& pal = palette();
  const QRect outer = rect().adjusted(0, 0, -1, -1);
  // The single border.
  painter.setPen(pal.color(QPalette::Shadow));
  painter.drawRect(outer);
  // Lowered outer bevel: dark above and left, light below and right.
  const QRect lowered = outer.adjusted(1, 1, -1, -1);
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(lowered.topLeft(), lowered.topRight());
  painter.drawLine(lowered.topLeft(), lowered.bottomLeft());
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(lowered.bottomLeft(), lowered.bottomRight());
  painter.drawLine(lowered.topRight(), lowered.bottomRight());
  // Raised inner bevel: the other way round.
  const QRect raised = lowered.adjusted(1, 1, -1, -1);
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(raised.topLeft(), raised.topRight());
  painter.drawLine(raised.topLeft(), raised.bottomLeft());
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(raised.bottomLeft(), raised.bottomRight());
  painter.drawLine(raised.topRight(), raised.bottomRight());
}

// --- TfrmMain ---

TfrmMain::TfrmMain(MainWindowOptions options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      options_(std::move(options)),
      link_(state_, *this),
      files_(state_, GridHeader::Separate) {
  files_.SetView(this);
  if (options_.DateFormat) files_.SetDateTextFormat(options_.DateFormat);
  CreateControls();
  GridChanged();
}

TfrmMain::~TfrmMain() {
  files_.SetView(nullptr);
  frmMsg_.reset();
}

void TfrmMain::CreateControls() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("MORVEL for ZR-484"));
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont(QStringLiteral("Arial"), 12));

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 617, 400);
  Panel1->setMouseTracking(true);

  grdFileList = new QTableWidget(2 - 1, FileGridColumns, Panel1);
  grdFileList->setObjectName(QStringLiteral("grdFileList"));
  grdFileList->setGeometry(12, 12, 341, 161);
  grdFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdFileList->setSelectionMode(QAbstractItemView::SingleSelection);
  grdFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdFileList->setDragEnabled(false);
  grdFileList->setShowGrid(true);
  grdFileList->setWordWrap(false);
  grdFileList->setTabKeyNavigation(false);
  grdFileList->verticalHeader()->setVisible(false);
  grdFileList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdFileList->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  grdFileList->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  QHeaderView* heading = grdFileList->horizontalHeader();
  heading->setSectionResizeMode(QHeaderView::Interactive);
  heading->setSectionsMovable(false);
  heading->setStretchLastSection(false);
  heading->setHighlightSections(false);
  heading->setSectionsClickable(false);
  heading->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  heading->setMinimumSectionSize(8);
  heading->setFixedHeight(kGridRowHeight + 1);
  for (int column = 0; column < FileGridColumns; ++column) {
    grdFileList->setColumnWidth(column, kGridColumnWidths[column]);
  }
  grdFileList->setMouseTracking(true);
  grdFileList->viewport()->setMouseTracking(true);
  heading->setMouseTracking(true);
  heading->viewport()->setMouseTracking(true);
  connect(grdFileList, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { CellBecameCurrent(row); });

  btnReload = new QPushButton(QStringLiteral("&Reload"), Panel1);
  btnReload->setObjectName(QStringLiteral("btnReload"));
  btnReload->setGeometry(368, 12, 98, 25);

  btnConfig = new QPushButton(QStringLiteral("&Configure"), Panel1);
  btnConfig->setObjectName(QStringLiteral("btnConfig"));
  btnConfig->setGeometry(504, 12, 98, 25);

  Label3 = new QLabel(QStringLiteral("COM Port:COM1"), Panel1);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setGeometry(498, 42, 110, 15);
  Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label3->setFont(WindowFont(QStringLiteral("Arial"), 12, true));

  btnBrowse = new QPushButton(QStringLiteral("&Browse"), Panel1);
  btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
  btnBrowse->setGeometry(368, 60, 98, 25);

  Label2 = new QLabel(QStringLiteral("MORVEL x.xx"), Panel1);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(463, 95, 141, 15);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setFont(WindowFont(QApplication::font().family(), 12, true));

  Image1 = new TPicture(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(463, 112, 141, 29);
  Image1->SetPicture(DrawLogoPicture());

  btnWRITE = new QPushButton(QStringLiteral("&WRITE"), Panel1);
  btnWRITE->setObjectName(QStringLiteral("btnWRITE"));
  btnWRITE->setGeometry(368, 147, 98, 25);
  btnWRITE->setEnabled(false);
  btnWRITE->setMouseTracking(true);

  btnClose = new QPushButton(QStringLiteral("Cl&ose"), Panel1);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(502, 147, 98, 25);
  btnClose->setMouseTracking(true);
  btnConfig->setMouseTracking(true);

  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(12, 190, 341, 176);
  Memo1->setEnabled(false);
  Memo1->setFont(WindowFont(QStringLiteral("Courier New"), 11));
  Memo1->setMouseTracking(true);
  Memo1->viewport()->setMouseTracking(true);

  Panel7 = new TBevelPanel(Panel1);
  Panel7->setObjectName(QStringLiteral("Panel7"));
  Panel7->setGeometry(368, 190, 235, 177);

  Label1 = new QLabel(Panel7->Client());
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(2, 2, 227, 169);
  Label1->setWordWrap(true);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setFont(WindowFont(QStringLiteral("Tahoma"), 11));

  ProgressBar = new QProgressBar(Panel7->Client());
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setGeometry(10, 74, 207, 25);
  ProgressBar->setTextVisible(false);
  ProgressBar->setRange(0, 100);
  ProgressBar->setVisible(false);

  StatusBar1 = new QStatusBar(Panel1);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(1, 370, 615, 28);
  StatusBar1->setSizeGripEnabled(false);
  // The two panels are placed by hand: the status bar's own layout would
  // shift them by its margins and spacing. Panel 0 (the folder) is 580 wide
  // from the left edge, panel 1 (under the lamp) 30 wide after a 2-pixel gap.
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
  StatusPanel0->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel0->setIndent(2);
  StatusPanel0->setGeometry(0, 3, 580, 23);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
  StatusPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel1->setGeometry(582, 3, 30, 23);

  imgGreen = new TPicture(StatusBar1);
  imgGreen->setObjectName(QStringLiteral("imgGreen"));
  imgGreen->SetPicture(DrawGreenLamp());
  imgRed = new TPicture(StatusBar1);
  imgRed->setObjectName(QStringLiteral("imgRed"));
  imgRed->SetPicture(DrawRedLamp());
  imgYellow = new TPicture(StatusBar1);
  imgYellow->setObjectName(QStringLiteral("imgYellow"));
  imgYellow->SetPicture(DrawYellowLamp());
  for (TPicture* lamp : {imgGreen, imgRed, imgYellow}) {
    lamp->setGeometry(592, 7, LampPictureSize, LampPictureSize);
    lamp->raise();
  }
  imgRed->setVisible(false);
  imgYellow->setVisible(false);

  if (options_.ReplyTimeoutMs > 0) {
    link_.SetReplyTimeout(std::chrono::milliseconds(options_.ReplyTimeoutMs));
  }

  // While a write holds the window disabled, the texts it shows stay readable.
  for (QWidget* display : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                           static_cast<QWidget*>(Label3), static_cast<QWidget*>(StatusPanel0)}) {
    KeepLookWhenDisabled(display);
  }

  // Keyboard order; the panels, labels and pictures take no focus.
  for (QWidget* w : {Panel1, static_cast<QWidget*>(Panel7), Panel7->Client(),
                     static_cast<QWidget*>(StatusBar1)}) {
    w->setFocusPolicy(Qt::NoFocus);
  }
  setTabOrder(grdFileList, btnWRITE);
  setTabOrder(btnWRITE, btnClose);
  setTabOrder(btnClose, btnReload);
  setTabOrder(btnReload, btnBrowse);
  setTabOrder(btnBrowse, btnConfig);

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

void TfrmMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorReport(error.what());
  } catch (...) {
    ShowErrorReport("Unexpected error.");
  }
}

void TfrmMain::FormCreate() {
  Guarded([this] {
    std::vector<std::string_view> arguments(options_.Arguments.begin(), options_.Arguments.end());
    const PortStep step =
        options_.PortNumberStep ? options_.PortNumberStep : LoadOrProbePortStep(link_);
    startup_ = RunStartupSequence(arguments, state_, *this, *this, files_, step, options_.Sources);
  });
  // The taskbar styling: a Qt program has no hidden application window, so the
  // main window's own taskbar button is already the only one.
}

// --- Handlers ---

void TfrmMain::btnWRITEClick() {
  if (writing_) return;
  writing_ = true;
  Guarded([this] { link_.RunWriteProcedure(); });
  writing_ = false;
  // However the procedure ended, the window is usable again and no progress
  // window is left behind.
  frmMsg_.reset();
  if (!isEnabled()) setEnabled(true);
}

void TfrmMain::btnCloseClick() {
  close();
}

void TfrmMain::btnReloadClick() {
  Guarded([this] { files_.btnReloadClick(); });
}

void TfrmMain::btnBrowseClick() {
  Guarded([this] {
    const FolderDialogFunction& dialog = options_.FolderDialog
                                             ? options_.FolderDialog
                                             : FolderDialogFunction(RunSelectDirectoryDialog);
    const std::optional<std::string> chosen = dialog(this, state_.FirmwareFolder);
    files_.btnBrowseClick(chosen);
  });
}

void TfrmMain::btnConfigClick() {
  Guarded([this] {
    std::vector<std::string> labels;
    if (options_.PortList) {
      labels = options_.PortList();
    } else {
      EnumerateComPorts(labels);
    }
    TfrmConfig frmConfig(*this, state_.PortNumber, std::move(labels), this);
    frmConfig.ChosenPort = state_.PortNumber;
    const int result = frmConfig.exec();
    if (result == mrOk && frmConfig.ChosenPort != state_.PortNumber) {
      state_.PortNumber = frmConfig.ChosenPort;
      // A save that cannot be made is dropped quietly; one that fails after
      // the file was opened is reported, and the new port stays in use.
      std::optional<IoFailure> failure;
      static_cast<void>(SavePortSetting(state_, &failure));
      SetPortLabel(PortLabelText(state_.PortNumber));
      if (failure) ShowErrorReport(failure->Text);
    }
  });
}

void TfrmMain::grdFileListMouseMove() {
  SetGuidanceText(kFileListGuidance);
}
void TfrmMain::btnConfigMouseMove() {
  SetGuidanceText(kConfigGuidance);
}
void TfrmMain::btnWRITEMouseMove() {
  SetGuidanceText(kWriteGuidance);
}
void TfrmMain::btnCloseMouseMove() {
  SetGuidanceText(kCloseGuidance);
}
void TfrmMain::Panel1MouseMove() {
  SetGuidanceText({});
}

void TfrmMain::CellBecameCurrent(int row) {
  if (refreshingGrid_ || row < 0) return;
  if (files_.ViewCurrentRow() == row) return;
  Guarded([this, row] { files_.SelectViewRow(row); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Nothing follows the mouse while the whole window is disabled.
    if (widget != nullptr && Panel1->isEnabled()) {
      if (watched == Panel1) {
        // Only over the bare background: moves that a control passes on to
        // its parent are not the panel's.
        const auto* move = static_cast<const QMouseEvent*>(event);
        if (Panel1->childAt(move->position().toPoint()) == nullptr) Panel1MouseMove();
      } else if (!widget->isEnabled()) {
        // A disabled control (the memo, WRITE while no file is listed) takes
        // no mouse input: the move goes to the panel beneath it.
        Panel1MouseMove();
      } else if (watched == btnConfig) {
        btnConfigMouseMove();
      } else if (watched == btnWRITE) {
        btnWRITEMouseMove();
      } else if (watched == btnClose) {
        btnCloseMouseMove();
      } else {
        grdFileListMouseMove();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A write ends only through its own endings.
  if (writing_) {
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
  if (event->type() != QEvent::ActivationChange || !isActiveWindow() || isEnabled()) return;
  // Activated while disabled: the focus goes to the program's foremost usable
  // window, an open box before the progress window.
  QWidget* target = QApplication::activeModalWidget();
  if (target == nullptr && frmMsg_ && frmMsg_->isVisible()) target = frmMsg_.get();
  if (target != nullptr && target != this) {
    target->raise();
    target->activateWindow();
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // Centred on the desktop when first shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size();
    move(area.left() + (area.width() - outer.width()) / 2,
         area.top() + (area.height() - outer.height()) / 2);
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
  QString shown = FromLocal(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Label1->setText(shown);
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
  if (visible) ProgressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
  ProgressBar->setVisible(visible);
}

void TfrmMain::CreateProgressWindow(std::string_view caption) {
  frmMsg_.reset();
  frmMsg_ = std::make_unique<TfrmMsg>(MainWindowOrigin(), [this] { link_.btnWCancelClick(); });
  frmMsg_->setWindowTitle(FromLocal(caption));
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
  Label2->setText(FromLocal(text));
}
void TfrmMain::SetWindowCaption(std::string_view text) {
  setWindowTitle(FromLocal(text));
}
void TfrmMain::SetPortLabel(std::string_view text) {
  Label3->setText(FromLocal(text));
}

// --- FirmwareListView ---

void TfrmMain::GridChanged() {
  refreshingGrid_ = true;
  QStringList headings;
  for (int column = 0; column < FileGridColumns; ++column) {
    headings << FromLocal(files_.Heading(column));
  }
  for (int column = 0; column < FileGridColumns; ++column) {
    QTableWidgetItem* item = grdFileList->horizontalHeaderItem(column);
    if (item == nullptr || item->text() != headings[column]) {
      grdFileList->setHorizontalHeaderItem(column, new QTableWidgetItem(headings[column]));
    }
  }
  const int rows = files_.ViewRowCount();
  if (grdFileList->rowCount() != rows) grdFileList->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    const GridRow& cells = files_.ViewRow(row);
    for (int column = 0; column < FileGridColumns; ++column) {
      const QString text = FromLocal(cells[static_cast<std::size_t>(column)]);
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
  const std::optional<int> current = files_.ViewCurrentRow();
  if (current && *current < rows) {
    if (grdFileList->currentRow() != *current) grdFileList->setCurrentCell(*current, 0);
  } else {
    grdFileList->setCurrentCell(-1, -1);
    grdFileList->clearSelection();
  }
  refreshingGrid_ = false;
}

void TfrmMain::WriteEnabledChanged(bool enabled) {
  btnWRITE->setEnabled(enabled);
}

void TfrmMain::StatusTextChanged(std::string_view text) {
  StatusPanel0->setText(FromLocal(text));
}

void TfrmMain::MemoCleared() {
  Memo1->clear();
}

}  // namespace morvel
