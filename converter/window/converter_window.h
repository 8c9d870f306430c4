// The converter's one window: the LogView pane, the four command buttons and the program state
// they share with the conversion run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFont>
#include <QPoint>
#include <QSize>

#include "conversion.h"
#include "file_replace.h"
#include "file_dialogs.h"
#include "log_pane.h"
#include "types.h"

class QPlainTextEdit;
class QPushButton;
class QScreen;
class QWidget;

namespace cfconv {

inline constexpr int kClientWidth = 780;
inline constexpr int kClientHeight = 640;
inline constexpr const char* kWindowTitle = "VavovaDevuzo";

struct ConverterWindow {
  ConverterState state;
  FunctionTable table;
  FileDialogs dialogs;
  ConversionIo io;
  // How the destination's new file and its folder are synced before the new file replaces the
  // old one (the saved file is the user's work); a test may watch the calls.
  std::function<io::IoResult<>(int descriptor)> syncFile = io::SyncFile;
  LogPane pane;
  std::unique_ptr<QWidget> window;
  // Children of window, in creation (and focus) order.
  QPlainTextEdit* logView = nullptr;
  QPushButton* mergeButton = nullptr;
  QPushButton* joinButton = nullptr;
  QPushButton* newButton = nullptr;
  QPushButton* helpButton = nullptr;
};

// Builds the window with its controls, the pane's font and the buttons' commands. The window is
// not shown yet. The result must stay where it is: the pane and the buttons refer to it.
std::unique_ptr<ConverterWindow> CreateConverterWindow(FileDialogs dialogs);

// Centres the window on the primary screen by its outer size, shows it normal and active.
void ShowConverterWindow(ConverterWindow& converter);

// The commands bound to the buttons.
void RunMergeCommand(ConverterWindow& converter);
void RunJoinCommand(ConverterWindow& converter);
void RunNewCommand(ConverterWindow& converter);
void RunHelpCommand(ConverterWindow& converter);

// "New" with its two answers given instead of asked: the selection of the command line. An empty
// source leaves the pane empty and the destination as it was, as a cancelled source dialog does.
void SelectFiles(ConverterWindow& converter, const std::string& source,
                 const std::string& chosenDestination);

// Top-left corner that centres an outer size on a screen, by whole-number division, 0 in a
// dimension where the window is larger than the screen.
QPoint CentredPosition(QSize screen, QSize outer);

// The pane's character height for a vertical resolution: round(10 * dpi / 72); 96 dpi when the
// screen reports none.
int LogFontPixelHeight(double dpi);
// "Courier New", 10 points at the screen's resolution; none when no font can be made.
std::optional<QFont> MakeLogFont(const QScreen* screen);

// Replaces the clipboard by the text; false when the clipboard did not take it.
bool SetClipboardText(const std::string& text);

}  // namespace cfconv
