#include "app/qt/fw_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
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

constexpr int kGridRowHeight = 18;
constexpr int kGridColumnWidths[FileGridColumns] = {133, 132, 52};

// The progress bar while a write runs: green segments.
const char* const kProgressStyle =
    "QProgressBar { border: 1px solid rgb(150, 150, 150); background: rgb(255, 255, 255); "
    "padding: 1px; }"
    "QProgressBar::chunk { background-color: rgb(107, 194, 46); width: 8px; margin: 1px; }";

}  // namespace

std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder) {
  // Folder names cross the file system's boundary here.
  const QString chosen = QFileDialog::getExistingDirectory(
      owner, FromUtf8(SelectDirectoryTitle),
      QFile::decodeName(
          QByteArray(initialFolder.data(), static_cast<qsizetype>(initialFolder.size()))),
      QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  const QByteArray name = QFile::encodeName(QDir::toNativeSeparators(chosen));
  return std::string(name.constData(), static_cast<std::size_t>(name.size()));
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
      logic_(*this, options_) {
  CreateControls();
  logic_.ShowGrid();
}

TfrmMain::~TfrmMain() {
  frmMsg_.reset();
}

void TfrmMain::CreateControls() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(FromUtf8(DesignCaption));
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
          [this](int row, int, int, int) { logic_.GridRowBecameCurrent(row); });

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
  // The write log: read-only, but enabled so that it can be selected and copied.
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setFocusPolicy(Qt::ClickFocus);  // not in the keyboard order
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

  lblRate = new QLabel(Panel7->Client());
  lblRate->setObjectName(QStringLiteral("lblRate"));
  lblRate->setGeometry(2, 104, 227, 16);
  lblRate->setTextFormat(Qt::PlainText);
  lblRate->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblRate->setFont(WindowFont(QStringLiteral("Tahoma"), 11));
  lblRate->setVisible(false);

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
    logic_.Link().SetReplyTimeout(std::chrono::milliseconds(options_.ReplyTimeoutMs));
  }

  // While a write holds the window disabled, the texts it shows stay readable.
  for (QWidget* display : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                           static_cast<QWidget*>(Label3), static_cast<QWidget*>(StatusPanel0),
                           static_cast<QWidget*>(lblRate), static_cast<QWidget*>(Memo1)}) {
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

MainControl TfrmMain::ControlKind(const QObject* watched, const QMouseEvent& move) const {
  if (watched == Panel1) {
    // Moves that a control passes on to its parent are not the panel's own.
    return Panel1->childAt(move.position().toPoint()) == nullptr ? MainControl::Background
                                                                 : MainControl::Other;
  }
  if (watched == btnConfig) return MainControl::Configure;
  if (watched == btnWRITE) return MainControl::Write;
  if (watched == btnClose) return MainControl::Close;
  if (watched == Memo1 || watched == Memo1->viewport()) return MainControl::Other;
  return MainControl::FileList;  // the grid, its cells and its heading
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
  if (visible) ProgressBar->setStyleSheet(QString::fromLatin1(kProgressStyle));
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
