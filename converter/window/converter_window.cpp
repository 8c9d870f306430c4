#include "converter_window.h"

#include <cmath>

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "help_box.h"
#include "source_lines.h"
#include "text_encoding.h"

namespace cfconv {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* caption, int x) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setGeometry(x, 5, 140, 25);
  button->setAutoDefault(false);
  return button;
}

void AppendLine(ConverterWindow& converter, const std::string& line) {
  converter.io.log.appendLine(line);
}

}  // namespace

QPoint CentredPosition(QSize screen, QSize outer) {
  const int left = outer.width() > screen.width() ? 0 : (screen.width() - outer.width()) / 2;
  const int top = outer.height() > screen.height() ? 0 : (screen.height() - outer.height()) / 2;
  return {left, top};
}

int LogFontPixelHeight(double dpi) {
  if (!(dpi > 0)) dpi = 96;
  return static_cast<int>(std::lround(10 * dpi / 72));
}

std::optional<QFont> MakeLogFont(const QScreen* screen) {
  // With no font at all there is nothing to resolve "Courier New" to.
  if (QFontDatabase::families().isEmpty()) return std::nullopt;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(LogFontPixelHeight(screen ? screen->logicalDotsPerInchY() : 0));
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

bool SetClipboardText(const std::string& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  const QString unicode = QString::fromStdString(text);
  clipboard->setText(unicode, QClipboard::Clipboard);
  // While this program owns the clipboard, reading it back costs no round trip.
  return clipboard->text(QClipboard::Clipboard) == unicode;
}

std::unique_ptr<ConverterWindow> CreateConverterWindow(FileDialogs dialogs) {
  auto converter = std::make_unique<ConverterWindow>();
  ConverterWindow& c = *converter;
  c.dialogs = std::move(dialogs);

  // Title bar with system menu and close button, sizing border, no minimise or maximise.
  c.window = std::make_unique<QWidget>(
      nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  c.window->setWindowTitle(QString::fromUtf8(kWindowTitle));
  c.window->resize(kClientWidth, kClientHeight);

  // Creation order is the focus order.
  c.logView = new QPlainTextEdit(c.window.get());
  c.logView->setGeometry(5, 35, 760, 600);
  ConfigureLogEdit(c.logView);
  c.mergeButton = MakeButton(c.window.get(), "Merge", 5);
  c.joinButton = MakeButton(c.window.get(), "Join", 150);
  c.newButton = MakeButton(c.window.get(), "New", 300);
  c.helpButton = MakeButton(c.window.get(), "Help", 450);

  if (std::optional<QFont> font = MakeLogFont(QGuiApplication::primaryScreen())) {
    c.logView->setFont(*font);
  }

  c.pane.edit = c.logView;
  c.io.log = PaneLogView(c.pane);
  c.io.setClipboard = SetClipboardText;
  c.io.now = SystemLocalTime;
  c.io.sourcePlaces = FindSourcePlaces;
  // The saved file is the user's work: it is on the disk before it replaces the old one.
  c.io.files = io::SystemFileAccess(
      {.sync = true, .syncFile = [&c](int descriptor) { return c.syncFile(descriptor); }, .exchange = true});

  QObject::connect(c.mergeButton, &QPushButton::clicked, c.window.get(),
                   [&c] { RunMergeCommand(c); });
  QObject::connect(c.joinButton, &QPushButton::clicked, c.window.get(),
                   [&c] { RunJoinCommand(c); });
  QObject::connect(c.newButton, &QPushButton::clicked, c.window.get(), [&c] { RunNewCommand(c); });
  QObject::connect(c.helpButton, &QPushButton::clicked, c.window.get(),
                   [&c] { RunHelpCommand(c); });
  return converter;
}

namespace {

QMargins FrameMargins(QWidget* window) {
  QWindow* handle = window->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

// Centres the window by its outer size: client area plus the frame as far as it is known.
void PlaceCentred(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize outer = window->size().grownBy(FrameMargins(window));
  // For a window, move() places the frame's top-left corner.
  window->move(area.topLeft() + CentredPosition(area.size(), outer));
}

}  // namespace

void ShowConverterWindow(ConverterWindow& converter) {
  QWidget* window = converter.window.get();
  window->winId();  // the native window, so that a frame known already counts
  PlaceCentred(window);
  window->setWindowState(Qt::WindowNoState);
  window->show();
  window->raise();
  window->activateWindow();

  // On X11 the window manager's frame becomes known only after it has framed the window, which
  // moves the window: centre once more, then, by the outer size with that frame.
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return;
  struct Watch {
    QMargins used;
    QMetaObject::Connection x, y;
  };
  auto watch = std::make_shared<Watch>();
  watch->used = FrameMargins(window);
  auto recentre = [window, watch] {
    if (FrameMargins(window) == watch->used) return;
    QObject::disconnect(watch->x);
    QObject::disconnect(watch->y);
    PlaceCentred(window);
  };
  watch->x = QObject::connect(handle, &QWindow::xChanged, window, recentre);
  watch->y = QObject::connect(handle, &QWindow::yChanged, window, recentre);
}

void RunMergeCommand(ConverterWindow& converter) {
  BeginPaneRun(converter.pane);
  RunConversion(ConversionMode::Merge, converter.state, converter.table, converter.io);
  EndPaneRun(converter.pane);
}

void RunJoinCommand(ConverterWindow& converter) {
  BeginPaneRun(converter.pane);
  RunConversion(ConversionMode::Join, converter.state, converter.table, converter.io);
  EndPaneRun(converter.pane);
}

namespace {

// The end of "New" once a source is chosen: the destination's names and the five pane lines.
void RecordDestination(ConverterWindow& converter, const std::string& chosenDestination) {
  ConverterState& state = converter.state;
  const DestinationNames names = DeriveDestinationNames(chosenDestination);
  state.destinationPath = names.destinationPath;
  state.baseName = names.baseName;
  // As the run's lines show them: a control character in a path cannot break or forge a line.
  AppendLine(converter, "'  processing " + EscapeControls(state.sourcePath));
  AppendLine(converter, "'  saving to  " + EscapeControls(state.destinationPath));
  AppendLine(converter, " ");
  AppendLine(converter, "'  Select Merge or Join to start processing");
  AppendLine(converter, " ");
}

}  // namespace

void RunNewCommand(ConverterWindow& converter) {
  converter.io.log.clear();
  converter.state.sourcePath = converter.dialogs.chooseSource(converter.window.get());
  if (converter.state.sourcePath.empty()) return;
  RecordDestination(converter, converter.dialogs.chooseDestination(converter.window.get()));
}

void SelectFiles(ConverterWindow& converter, const std::string& source,
                 const std::string& chosenDestination) {
  converter.io.log.clear();
  converter.state.sourcePath = source;
  if (source.empty()) return;
  RecordDestination(converter, chosenDestination);
}

void RunHelpCommand(ConverterWindow& converter) { ShowHelp(converter.window.get()); }

}  // namespace cfconv
