// The converter window in Qt's offscreen platform: layout, fonts, the pane's line semantics,
// the "New" and "Help" commands, and conversion runs started by a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "command_line.h"
#include "converter_window.h"
#include "elf_builder.h"
#include "help_box.h"
#include "test_files.h"
#include "window_test_support.h"

namespace cfconv {
namespace {

using namespace cfconv::testing;
namespace fs = std::filesystem;

// Splitting keeps empty parts, so an empty pane gives a list holding one empty string, never an
// empty list; last() and front accesses on the result therefore have something to return.
QStringList PaneLines(const ConverterWindow& converter) {
  return converter.logView->toPlainText().split(u'\n');
}

// The five lines "New" leaves when a source was chosen.
QStringList NewLines(const std::string& source, const std::string& destination) {
  // The spacer lines hold one space rather than being empty, and "saving to" has two spaces behind
  // it so that both paths start in the same column, the fifteenth. With a cancelled destination
  // the second line ends after those two spaces. Comparisons with PaneLines are exact, blanks
  // included.
  return {QString::fromStdString("'  processing " + source),
          QString::fromStdString("'  saving to  " + destination), " ",
          "'  Select Merge or Join to start processing", " "};
}

// A new window and new scripted answers for each test. dialogs must stay declared before
// converter: its Seam() is taken while converter is being built, and members are destroyed in
// reverse order, so the window goes first.
struct WindowTest : ::testing::Test {
  ScriptedDialogs dialogs;
  std::unique_ptr<ConverterWindow> converter = CreateConverterWindow(dialogs.Seam());
};

TEST_F(WindowTest, WindowHasItsSizeTitleAndFrame) {
  QWidget* window = converter->window.get();
  EXPECT_EQ(window->size(), QSize(780, 640));
  EXPECT_EQ(window->windowTitle(), "VavovaDevuzo");
  const Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  // A sizing border: the size is not fixed.
  EXPECT_NE(window->minimumSize(), window->maximumSize());
}

// QObject::children() lists children in the order they were created, which is what lets one table
// check creation order and focus order together. A new control has to be added here at the
// position where the window creates it.
TEST_F(WindowTest, ControlsFollowTheTableInCreationAndFocusOrder) {
  struct Row {
    QWidget* control;
    QString caption;
  };
  const std::vector<Row> table = {
      {converter->logView, ""},
      {converter->mergeButton, "Merge"},
      {converter->joinButton, "Join"},
      {converter->newButton, "New"},
      {converter->helpButton, "Help"},
  };
  std::vector<QWidget*> created;
  // children() also returns objects that are not widgets; the cast drops them so that they don't
  // shift the indexes compared with the table.
  for (QObject* child : converter->window->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child)) created.push_back(widget);
  }
  // The loop below indexes created with the table's positions, so a difference in size has to end
  // the test here.
  ASSERT_EQ(created.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(created[i], table[i].control);
    if (auto* button = qobject_cast<QPushButton*>(table[i].control)) {
      EXPECT_EQ(button->text(), table[i].caption);
      EXPECT_EQ(button->font(), QApplication::font(button));
    }
    // Focus order: each control hands the focus on to the next one of the table.
    QWidget* next = table[i].control->nextInFocusChain();
    // Qt's focus chain is a ring that also runs through the window itself and through inner
    // widgets such as the pane's viewport and scroll bars. The loop passes over whatever takes no
    // focus or is not a direct child of the window, leaving just the controls a user reaches with
    // Tab.
    while (next->focusPolicy() == Qt::NoFocus || next->parentWidget() != converter->window.get())
      next = next->nextInFocusChain();
    // The modulo closes the ring: after Help, at index 4, (4 + 1) % 5 = 0 expects the pane again.
    EXPECT_EQ(next, table[(i + 1) % table.size()].control);
  }
}

// The buttons stand in one row above the pane, in their focus order from the left, none over
// another, and the window at its first size shows every control whole.
TEST_F(WindowTest, ButtonsStandInARowAboveThePaneAllInsideTheWindow) {
  const std::vector<QWidget*> buttons = {converter->mergeButton, converter->joinButton, converter->newButton,
                                         converter->helpButton};
  // geometry() is in the parent's coordinates and rect() starts at 0,0 in the window's own, so the
  // two can be compared directly because the controls are direct children of the window.
  const QRect pane = converter->logView->geometry();
  const QRect inside = converter->window->rect();
  EXPECT_TRUE(inside.contains(pane)) << pane.right() << "," << pane.bottom();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect b = buttons[i]->geometry();
    EXPECT_TRUE(inside.contains(b));
    EXPECT_FALSE(b.isEmpty());
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), so a strict "less
    // than" the pane's top means that they share no row. The same holds for right() and left() in
    // the check between neighbours.
    EXPECT_LT(b.bottom(), pane.top());
    EXPECT_EQ(b.top(), buttons[0]->geometry().top());
    EXPECT_EQ(b.height(), buttons[0]->geometry().height());
    if (i > 0) {
      EXPECT_GT(b.left(), buttons[i - 1]->geometry().right());
    }
  }
}

// The controls keep fixed positions: a larger window gains empty space and a smaller one cuts
// controls off. Giving the window a layout that stretches them would break this test.
TEST_F(WindowTest, ResizingMovesNoControl) {
  const std::vector<QWidget*> controls = {converter->logView, converter->mergeButton, converter->joinButton,
                                          converter->newButton, converter->helpButton};
  std::vector<QRect> before;
  for (QWidget* c : controls) before.push_back(c->geometry());
  // One size above the first 780 x 640 and one below it in both directions, applied one after the
  // other to the same window, so a shift caused by the first would still show after the second.
  for (QSize size : {QSize(1000, 900), QSize(300, 200)}) {
    converter->window->resize(size);
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->geometry(), before[i]) << i;
  }
}

// Each coordinate is half the difference between screen and outer size, and never below zero. For
// 1920 x 1080 and 780 x 640 that is (1140 / 2, 440 / 2) = (570, 220); for widths 1921 and 782,
// 1139 / 2 gives 569; for heights 600 and 640 the difference is -40 and the result 0.
TEST(Centring, WholeNumberDivisionAndClampToZero) {
  struct Case {
    QSize screen, outer;
    QPoint expected;
  };
  const Case cases[] = {
      {{1920, 1080}, {780, 640}, {570, 220}},
      {{1921, 1081}, {782, 671}, {569, 205}},  // odd remainders round down
      {{800, 600}, {780, 640}, {10, 0}},      // taller than the screen: top 0
      {{640, 480}, {782, 671}, {0, 0}},
      {{780, 640}, {780, 640}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredPosition(c.screen, c.outer), c.expected) << c.screen.width() << "x" << c.screen.height();
  }
}

TEST_F(WindowTest, ShowsCentredOnThePrimaryScreenAndActive) {
  ShowConverterWindow(*converter);
  QWidget* window = converter->window.get();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = window->frameGeometry();
  // CentredPosition knows sizes only, so the screen's own origin is added, which matters when the
  // primary screen does not start at 0,0. The frame's size goes in, not the client area's 780 x
  // 640, so that a title bar and borders count in the centring.
  EXPECT_EQ(frame.topLeft(), screen.topLeft() + CentredPosition(screen.size(), frame.size()));
  EXPECT_EQ(window->windowState(), Qt::WindowNoState);
  EXPECT_EQ(window->size(), QSize(780, 640));
}

// Ten points are 10/72 inch, so the height is dpi * 10 / 72 rounded to the nearest pixel: 96 gives
// 13.3 and so 13, 120 gives 16.7 and so 17. A resolution of zero or below is no usable answer from
// a screen, and gets the 13 pixels of 96 dpi.
TEST(LogFont, PixelHeightFromVerticalResolution) {
  const std::pair<double, int> cases[] = {{96, 13}, {72, 10}, {120, 17}, {144, 20},
                                          {108, 15}, {0, 13},  {-1, 13}};
  for (auto [dpi, pixels] : cases) EXPECT_EQ(LogFontPixelHeight(dpi), pixels) << dpi;
}

// QFont holds what was asked for, QFontInfo what the system found for it. The first checks pin the
// request, the later ones the face really used.
TEST_F(WindowTest, PaneUsesCourierNewAtTenPointsButtonsTheDefaultFont) {
  const QFont font = converter->logView->font();
  EXPECT_EQ(font.family(), "Courier New");
  EXPECT_EQ(font.pixelSize(),
            LogFontPixelHeight(QGuiApplication::primaryScreen()->logicalDotsPerInchY()));
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_EQ(font.style(), QFont::StyleNormal);
  EXPECT_FALSE(font.underline());
  EXPECT_FALSE(font.strikeOut());
  // fontconfig resolves the face to one with Courier New's metrics.
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
  // The exact face can be checked just where this font is installed; elsewhere the fixed-pitch
  // check above has to do.
  if (QFontDatabase::families().contains("Liberation Mono")) {
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Mono");
  }
}

TEST_F(WindowTest, PaneIsAnEditableUnwrappedPaneWithBothScrollBars) {
  QPlainTextEdit* pane = converter->logView;
  EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_FALSE(pane->isReadOnly());
  // Zero means no limit: with any other value the pane would drop its oldest lines once a long
  // listing passed it.
  EXPECT_EQ(pane->maximumBlockCount(), 0);

  ShowConverterWindow(*converter);
  ASSERT_TRUE(QTest::qWaitForWindowActive(converter->window.get()));
  // The pane can only get the keyboard focus in an active window, hence the wait above before any
  // key is sent.
  pane->setFocus();
  QTest::keyClicks(pane, "ab");
  QTest::keyClick(pane, Qt::Key_Return);
  QTest::keyClicks(pane, "c");
  EXPECT_EQ(pane->toPlainText(), "ab\nc");
}

// Counts the pane's pixels in the selection colour.
int HighlightPixels(QPlainTextEdit* pane) {
  // Grabbing the viewport paints it anew, without the scroll bars and the frame, so the count
  // covers the text area alone.
  const QImage image = pane->viewport()->grab().toImage();
  // The colour is taken from the active group whatever state the pane is in. A selection painted
  // in the inactive group's colour would then count as missing, which is what the test below
  // relies on. Pixels must match exactly, so blended glyph edges are left out.
  const QRgb highlight = pane->palette().color(QPalette::Active, QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == highlight;
  return count;
}

// A plain TEST and not the fixture, because the palette has to be in place before the window is
// created, and the fixture builds its window before the test body starts.
TEST(SelectionTest, SelectionStaysVisibleWithoutTheFocus) {
  // A desktop theme whose inactive selection is hard to see, as many have.
  const QPalette original = QApplication::palette();
  QPalette themed = original;
  // An inactive selection now has the colour of the window background, so a pane that simply
  // followed the theme would lose its highlight on losing the focus and the count would collapse.
  themed.setColor(QPalette::Inactive, QPalette::Highlight, themed.color(QPalette::Window));
  QApplication::setPalette(themed);
  // The application's palette outlives this test. A destructor puts it back even when an ASSERT
  // returns early, and since it is declared ahead of the converter it runs after the window is
  // gone.
  struct RestorePalette {
    QPalette palette;
    ~RestorePalette() { QApplication::setPalette(palette); }
  } restore{original};
  ScriptedDialogs dialogs;
  auto converter = CreateConverterWindow(dialogs.Seam());
  ShowConverterWindow(*converter);
  ASSERT_TRUE(QTest::qWaitForWindowActive(converter->window.get()));
  QPlainTextEdit* pane = converter->logView;
  pane->setPlainText("selected text");
  pane->setFocus();
  pane->selectAll();
  ASSERT_TRUE(WaitFor([&] { return pane->hasFocus(); }));
  const int focused = HighlightPixels(pane);
  // Proves that the measure works at all before it is used as the yardstick for the unfocused
  // pane.
  ASSERT_GT(focused, 0);
  // The focus moves to another control of the same window, so the window itself stays active and
  // only the pane's focus changes.
  converter->mergeButton->setFocus();
  ASSERT_TRUE(WaitFor([&] { return !pane->hasFocus(); }));
  // The caret no longer shows, the selection does.
  EXPECT_GT(HighlightPixels(pane), focused * 9 / 10);
}

// What a sequence of clear and appendLine leaves: "\x01" stands for clear, "\x02" for the user
// typing "typed" where the caret is.
TEST_F(WindowTest, ClearAndAppendLineLeaveExactlyTheirLines) {
  struct Case {
    std::vector<std::string> steps;
    QString text;
  };
  // The delicate cases are those with empty lines. A pane with one appended empty line and a
  // cleared pane both read as "", yet the next line goes to line two in the first and to line one
  // in the second, so the text alone can't tell the log view where to write.
  const Case cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b", "c"}, "a\nb\nc"},
      {{""}, ""},                 // looks empty ...
      {{"", "x"}, "\nx"},         // ... but the next line goes on line two
      {{"", ""}, "\n"},
      {{"a", ""}, "a\n"},          // a blank line
      {{"a", "", "b"}, "a\n\nb"},
      {{"a", "\x01", "b"}, "b"},
      {{"", "\x01", "b"}, "b"},    // clear forgets the empty first line
      {{"\x02", "x"}, "typed\nx"},  // text typed by the user counts as text
      {{"a", "\x02", "\x01"}, ""},
      {{"\u00e9 \u00fc"}, "\u00e9 \u00fc"},
  };
  // Each case also runs with its steps from "run" on gathered into one run of a command (no
  // typing happens during a run), which must leave the same text, and the caret at the end.
  for (const Case& c : cases) {
    // run is the step at which gathering starts, and run == size stands for the pass without any.
    // For {"a", "b", "c"} that makes four passes: gathered from a, from b, from c, and not at all.
    // {"\x02", "x"} skips run 0, because typing would fall inside the run, and does runs 1 and 2.
    for (std::size_t run = 0; run <= c.steps.size(); ++run) {
      const bool typedInRun = std::find(c.steps.begin() + static_cast<std::ptrdiff_t>(run), c.steps.end(),
                                        "\x02") != c.steps.end();
      const bool gathered = run < c.steps.size() && !typedInRun;
      // The plain pass must not be skipped: there the searched range is empty, and gathered is
      // false only because no step is left.
      if (run < c.steps.size() && !gathered) continue;
      LogView log = PaneLogView(converter->pane);
      // All passes share one window, so each has to start from a pane whose text and remembered
      // empty line are both gone.
      log.clear();
      std::string trace;
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const std::string& step = c.steps[i];
        // The run begins just before step number run, so the earlier steps have reached the pane
        // one by one and the run has to continue from what they left, an empty first line
        // included.
        if (gathered && i == run) {
          BeginPaneRun(converter->pane);
          trace += "(run)";
        }
        trace += "[" + step + "]";
        if (step == "\x01") {
          log.clear();
        } else if (step == "\x02") {
          // The keys go to the widget and bypass the log view, which therefore has to notice text
          // that it did not write itself.
          QTest::keyClicks(converter->logView, "typed");
        } else {
          log.appendLine(step);
        }
      }
      // The text is compared only once the run has ended; nothing is checked here about what the
      // pane shows while lines are being gathered.
      if (gathered) EndPaneRun(converter->pane);
      QPlainTextEdit* pane = converter->logView;
      EXPECT_EQ(pane->toPlainText(), c.text) << trace;
      EXPECT_FALSE(pane->textCursor().hasSelection()) << trace;
      // characterCount() includes the paragraph separator that closes the last block, so the end
      // of the text is one less: "a\nb\nc" has 5 characters, a count of 6, and the caret at 5.
      EXPECT_EQ(pane->textCursor().position(), pane->document()->characterCount() - 1) << trace;
    }
  }
}

TEST_F(WindowTest, AppendLineGoesToTheEndWhereverTheCaretIs) {
  LogView log = PaneLogView(converter->pane);
  log.appendLine("first");
  log.appendLine("second");
  QPlainTextEdit* pane = converter->logView;
  QTextCursor cursor = pane->textCursor();
  // The first call sets both anchor and position to 1, the second moves only the position. Text
  // inserted at this cursor would replace the selection, so "first" must come through unharmed.
  cursor.setPosition(1);
  cursor.setPosition(4, QTextCursor::KeepAnchor);  // "irs" selected
  // textCursor() returns a copy; the pane's own caret does not move until the copy is set back.
  pane->setTextCursor(cursor);
  log.appendLine("third");
  EXPECT_EQ(pane->toPlainText(), "first\nsecond\nthird");
  EXPECT_FALSE(pane->textCursor().hasSelection());
  EXPECT_EQ(pane->textCursor().position(), pane->document()->characterCount() - 1);
}

TEST_F(WindowTest, AfterALongRunOfLinesTheLastShows) {
  ShowConverterWindow(*converter);
  LogView log = PaneLogView(converter->pane);
  for (int i = 0; i < 500; ++i) log.appendLine("line " + std::to_string(i));
  QScrollBar* bar = converter->logView->verticalScrollBar();
  // The maximum has to be above zero as well: before the bar has a range, value and maximum are
  // both 0 and the comparison would hold without any scrolling.
  ASSERT_TRUE(WaitFor([bar] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
  EXPECT_EQ(converter->logView->textCursor().block().text(), "line 499");
  // The first line fills the block an empty document already has, so 500 lines make 500 blocks and
  // not 501.
  EXPECT_EQ(converter->logView->document()->blockCount(), 500);
}

// A run whose last lines are long (warnings after a Join) leaves the view at the lines' starts,
// with the last line in view.
TEST_F(WindowTest, AfterARunTheLastLinesShowFromTheirStarts) {
  ShowConverterWindow(*converter);
  LogView log = PaneLogView(converter->pane);
  BeginPaneRun(converter->pane);
  for (int i = 0; i < 200; ++i) log.appendLine("line " + std::to_string(i));
  // Each of these lines is 412 characters long, far wider than the pane, so following the caret to
  // the end of the last one would scroll the view sideways and hide the beginnings.
  for (int i = 0; i < 3; ++i) log.appendLine("'  warning: " + std::string(400, 'w'));
  EndPaneRun(converter->pane);
  QScrollBar* across = converter->logView->horizontalScrollBar();
  QScrollBar* down = converter->logView->verticalScrollBar();
  ASSERT_TRUE(WaitFor([down] { return down->maximum() > 0 && down->value() == down->maximum(); }));
  EXPECT_GT(across->maximum(), 0);  // the lines are wider than the pane
  EXPECT_EQ(across->value(), across->minimum());
  // 200 + 3 lines, with block numbers counted from 0, put the caret in block 202.
  EXPECT_EQ(converter->logView->textCursor().block().blockNumber(), 202);
}

// The destination gets ".bas" only when its file name has no dot at all; a trailing dot counts as
// one. The base name is the file name up to its first dot: "touch.driver.bas" gives "touch",
// ".bas" gives "". Dots in the folder don't count, so "/w/v1.2/touch" still gets its extension.
TEST_F(WindowTest, NewCommandOutcomes) {
  struct Case {
    const char* name;
    std::string source, destination;       // what the two dialogs answer
    std::string wantDestination, wantBase;  // the fields afterwards
  };
  // The order matters for "destination cancelled": the case before it leaves "/w/v1.2/touch.bas"
  // in the window, so the empty path and the base name "test" show that a cancelled destination
  // resets both fields and does not keep them.
  const Case cases[] = {
      {"no dot", "/w/touch.elf", "/w/touch", "/w/touch.bas", "touch"},
      {"bas", "/w/touch.elf", "/w/touch.bas", "/w/touch.bas", "touch"},
      {"two dots", "/w/touch.elf", "/w/touch.driver.bas", "/w/touch.driver.bas", "touch"},
      {"txt", "/w/t.elf", "/w/touch.txt", "/w/touch.txt", "touch"},
      {"trailing dot", "/w/t.elf", "/w/touch.", "/w/touch.", "touch"},
      {"only extension", "/w/t.elf", "/w/.bas", "/w/.bas", ""},
      {"dotted folder", "/w/v1.2/t.elf", "/w/v1.2/touch", "/w/v1.2/touch.bas", "touch"},
      {"destination cancelled", "/w/t.elf", "", "", "test"},
      {"missing source file", "/w/absent.elf", "/w/out.bas", "/w/out.bas", "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.asked.clear();
    dialogs.owners.clear();
    dialogs.sourceAnswers = {c.source};
    dialogs.destinationAnswers = {c.destination};
    // A leftover line in the pane shows that the command clears it: the comparison at the end of
    // the loop allows its five lines and nothing else.
    PaneLogView(converter->pane).appendLine("old line");
    RunNewCommand(*converter);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"source", "destination"}));
    // Two entries, one per dialog, both naming the converter's window as the owner.
    EXPECT_EQ(dialogs.owners, (std::vector<QWidget*>(2, converter->window.get())));
    EXPECT_EQ(converter->state.sourcePath, c.source);
    EXPECT_EQ(converter->state.destinationPath, c.wantDestination);
    EXPECT_EQ(converter->state.baseName, c.wantBase);
    EXPECT_EQ(PaneLines(*converter), NewLines(c.source, c.wantDestination));
  }
}

TEST_F(WindowTest, NewWithTheSourceCancelledKeepsTheEarlierDestination) {
  // At start-up all fields are empty, and a cancelled source leaves them so.
  RunNewCommand(*converter);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"source"});
  EXPECT_EQ(converter->state.destinationPath, "");
  EXPECT_EQ(converter->state.baseName, "");
  EXPECT_EQ(converter->logView->toPlainText(), "");

  // Two source answers but a single destination answer: the first run uses one of each, the second
  // gets the empty source and stops before the destination dialog.
  dialogs.sourceAnswers = {"/w/t.elf", ""};
  dialogs.destinationAnswers = {"/w/out"};
  RunNewCommand(*converter);
  RunNewCommand(*converter);
  // Cancelling the source empties the source path alone. Destination and base name stay as the
  // first run set them, unlike with a cancelled destination, which resets them.
  EXPECT_EQ(converter->state.sourcePath, "");
  EXPECT_EQ(converter->state.destinationPath, "/w/out.bas");
  EXPECT_EQ(converter->state.baseName, "out");
  EXPECT_EQ(converter->logView->toPlainText(), "");
  // An empty document still has one block. Checking the count as well as the text rules out
  // anything but a fully cleared pane.
  EXPECT_EQ(converter->logView->document()->blockCount(), 1);
}

TEST_F(WindowTest, NewButtonRunsNewHelpChangesNothing) {
  dialogs.sourceAnswers = {"/w/t.elf"};
  dialogs.destinationAnswers = {"/w/out"};
  QTest::mouseClick(converter->newButton, Qt::LeftButton);
  EXPECT_EQ(PaneLines(*converter), NewLines("/w/t.elf", "/w/out.bas"));
  // Space on the focused button runs the command too; this time the source is cancelled.
  QTest::keyClick(converter->newButton, Qt::Key_Space);
  EXPECT_EQ(converter->logView->toPlainText(), "");
  dialogs.sourceAnswers = {"/w/t.elf"};
  dialogs.destinationAnswers = {"/w/out"};
  QTest::mouseClick(converter->newButton, Qt::LeftButton);
  // The first click asks for both files, the key press for the source only, and the second click
  // for both again: five questions in all.
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"source", "destination", "source", "source",
                                                      "destination"}));
  const QString before = converter->logView->toPlainText();
  for (int i = 0; i < 2; ++i) {
    bool found = false;
    // The handler has to be armed before the click, because the click does not return until the
    // message box has been closed. Going round twice shows that Help can be opened again.
    WhenModalShows<QMessageBox>([](QMessageBox* box) { box->accept(); }, &found);
    QTest::mouseClick(converter->helpButton, Qt::LeftButton);
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(converter->logView->toPlainText(), before);
  EXPECT_EQ(converter->state.sourcePath, "/w/t.elf");
  EXPECT_EQ(converter->state.destinationPath, "/w/out.bas");
  EXPECT_EQ(converter->state.baseName, "out");
}

TEST(HelpText, SeventeenLinesJoinedByCrLf) {
  const QString text = QString::fromUtf8(kHelpText);
  const QStringList lines = text.split("\r\n");
  // Guards the fixed indexes below: seventeen lines, so sixteen separators and no separator after
  // the last line.
  ASSERT_EQ(lines.size(), 17);
  EXPECT_EQ(lines[0], "When choosing the name of the file for the Basic output, ");
  EXPECT_EQ(lines[16],
            "As well as writing to the destination BAS file, the output is copied to the clipboard.");
  for (int empty : {2, 10, 13, 15}) EXPECT_EQ(lines[empty], "") << empty;
  // Matches a carriage return without a line feed after it, or a line feed without a carriage
  // return before it. Splitting at "\r\n" alone would leave such strays hidden inside a line.
  EXPECT_FALSE(text.contains(QRegularExpression("\r(?!\n)|(?<!\r)\n")));
}

TEST_F(WindowTest, HelpBoxShowsExactlyTheHelpLines) {
  ShowConverterWindow(*converter);
  bool found = false;
  // Everything in this handler runs while RunHelpCommand is waiting on the modal box, so it must
  // be armed first, and it has to close the box at its end for the command to return.
  WhenModalShows<QMessageBox>(
      [this](QMessageBox* box) {
        EXPECT_EQ(box->parentWidget(), converter->window.get());
        EXPECT_TRUE(box->isModal());
        EXPECT_FALSE(converter->window->isEnabled() && converter->window->isActiveWindow());
        EXPECT_EQ(box->windowTitle(), "Help:");
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        // This is the object name Qt's own message box gives its text label; the label has no
        // public accessor.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        const QStringList wanted = QString::fromUtf8(kHelpText).split("\r\n");
        QTextDocument shown;
        // The label's text is read as HTML and turned back into plain text, so the comparison is
        // between the lines the user sees, whatever markup is used to lay them out.
        shown.setHtml(label->text());
        EXPECT_EQ(shown.toPlainText().split('\n'), wanted);
        // Each line shows on one line of its own: nothing is wrapped.
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : wanted) widest = std::max(widest, metrics.horizontalAdvance(line));
        // The label must be at least as wide as its longest line in its own font; anything
        // narrower would force a wrap.
        EXPECT_GE(label->contentsRect().width(), widest);
        QTest::keyClick(box, Qt::Key_Return);
      },
      &found);
  RunHelpCommand(*converter);
  EXPECT_TRUE(found);
}

// The text is a sequence of caption and pattern pairs divided by pipes, and semicolons between
// patterns become spaces: "Images|*.elf;*.o|" gives "Images (*.elf *.o)", with no extra entry for
// the closing pipe. "*.*" has to become "*", since Qt takes the dot literally and would hide names
// without an extension.
TEST(NameFilters, PipeTextBecomesQtFiltersAndStarDotStarMatchesAll) {
  EXPECT_EQ(ToNameFilters(kSourceDialog.filter),
            (QStringList{"ELF File (*.elf)", "All files (*.*) (*)"}));
  EXPECT_EQ(ToNameFilters(kDestinationDialog.filter),
            (QStringList{"BAS File (*.bas)", "All files (*.*) (*)"}));
  EXPECT_EQ(ToNameFilters("Images|*.elf;*.o|"), QStringList{"Images (*.elf *.o)"});
}

// The names the dialog's file list shows, once its folder is loaded.
QStringList ListedNames(QFileDialog& dialog) {
  auto* view = dialog.findChild<QListView*>("listView");
  QStringList names;
  if (!view) return names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    // A file dialog can keep entries that its filter rejects in the list but disabled. Only
    // enabled ones count as offered to the user.
    if (view->model()->flags(index) & Qt::ItemIsEnabled) names.append(index.data().toString());
  }
  // Sorting makes the result independent of the order in the view. The comparison is
  // case-sensitive, so "TOUCH2.ELF" comes ahead of the lower-case names, as in the expected lists.
  names.sort();
  return names;
}

// The source dialog's first filter lists ELF images by content as well as *.elf: "app" is an
// image without an extension, as add_cfunction writes them; "image" has no extension either, but
// is no ELF file. The destination dialog lists *.bas only.
TEST(FileDialogSetupTest, FiltersTitlesAndOptions) {
  TemporaryFolder folder;
  for (const char* name : {"image", "touch.elf", "TOUCH2.ELF", "out.bas", "notes.txt"})
    WriteFile(folder.path / name, "x");
  // The literal is split because a hex escape takes every hex digit that follows, and the E of
  // "ELF" is one. The length of 7 is passed explicitly so that the string does not depend on a
  // terminator.
  WriteFile(folder.path / "app", std::string("\x7F" "ELF\x01\x01\x01", 7));
  struct Case {
    const FileDialogSetup* setup;
    QString title;
    QStringList shown, firstFilterNames, allNames;
  };
  const QStringList all = {"TOUCH2.ELF", "app", "image", "notes.txt", "out.bas", "touch.elf"};
  // Either the name or the content is enough for the first source filter: touch.elf holds just "x"
  // and is still listed, and "app" is listed with no extension. "TOUCH2.ELF" shows that case does
  // not matter.
  const Case cases[] = {
      {&kSourceDialog, ".ELF file", {"ELF File", "All files (*.*)"}, {"TOUCH2.ELF", "app", "touch.elf"}, all},
      {&kDestinationDialog, ".BAS file", {"BAS File", "All files (*.*)"}, {"out.bas"}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    QFileDialog dialog;
    ConfigureFileDialog(dialog, *c.setup);
    EXPECT_EQ(dialog.windowTitle(), c.title);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    // The dialog adds no extension of its own; the New command does that, under its own rule about
    // dots.
    EXPECT_EQ(dialog.defaultSuffix(), "");
    auto* filterBox = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(filterBox, nullptr);
    EXPECT_EQ(filterBox->currentIndex(), 0);
    QStringList shown;
    for (int i = 0; i < filterBox->count(); ++i) shown.append(filterBox->itemText(i));
    EXPECT_EQ(shown, c.shown);

    dialog.setDirectory(QString::fromStdString(folder.path.string()));
    dialog.show();
    // Qt's file system model reads the folder in the background, so the list fills some time after
    // show() and has to be waited for. The same goes for the change of filter below.
    EXPECT_TRUE(WaitFor([&] { return ListedNames(dialog) == c.firstFilterNames; }))
        << ListedNames(dialog).join(",").toStdString();
    QTest::keyClick(filterBox, Qt::Key_Down);  // the user picks "All files (*.*)"
    EXPECT_EQ(filterBox->currentIndex(), 1);
    EXPECT_TRUE(WaitFor([&] { return ListedNames(dialog) == c.allNames; }))
        << ListedNames(dialog).join(",").toStdString();
  }
}

// Types the path into the dialog's file name field and clicks its Open or Save button.
void TypePathAndAccept(QFileDialog* dialog, const std::string& path) {
  // The children are found by the object names Qt's own dialog gives them; a native dialog would
  // have none, which is why the setup's DontUseNativeDialog option is needed here.
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(edit->text(), "");
  // As for a user, the keys go to the focused field of the active dialog.
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  edit->setFocus();
  ASSERT_TRUE(WaitFor([edit] { return edit->hasFocus(); }));
  QTest::keyClicks(edit, QString::fromStdString(path));
  for (QAbstractButton* button : buttons->buttons()) {
    // Choosing the button by role rather than by text serves both dialogs, as one says Open and
    // the other Save.
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
      ASSERT_TRUE(WaitFor([button] { return button->isEnabled(); }));
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no accept button";
}

TEST(RealFileDialogs, NewTakesTypedPathsThroughQtsOwnDialogs) {
  TemporaryFolder folder;
  const std::string source = (folder.path / "absent.elf").string();  // need not exist
  const std::string destination = (folder.path / "touch").string();
  auto converter = CreateConverterWindow(StandardFileDialogs());
  ShowConverterWindow(*converter);
  const QString workingFolder = QDir::currentPath();

  bool sourceShown = false;
  bool destinationShown = false;
  // The second handler is armed inside the first, after the source has been accepted. Both wait
  // for a QFileDialog, so arming them together would not make clear which dialog each one gets.
  WhenModalShows<QFileDialog>(
      [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), ".ELF file");
        EXPECT_EQ(dialog->parentWidget(), converter->window.get());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        TypePathAndAccept(dialog, source);
        WhenModalShows<QFileDialog>(
            [&](QFileDialog* dialog) {
              EXPECT_EQ(dialog->windowTitle(), ".BAS file");
              EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
              TypePathAndAccept(dialog, destination);
            },
            &destinationShown);
      },
      &sourceShown);
  RunNewCommand(*converter);
  EXPECT_TRUE(sourceShown);
  EXPECT_TRUE(destinationShown);
  EXPECT_EQ(converter->state.sourcePath, source);
  EXPECT_EQ(converter->state.destinationPath, destination + ".bas");
  EXPECT_EQ(converter->state.baseName, "touch");
  EXPECT_EQ(PaneLines(*converter), NewLines(source, destination + ".bas"));
  // Walking through the dialogs must not change the process's working folder, against which
  // relative paths on the command line are resolved.
  EXPECT_EQ(QDir::currentPath(), workingFolder);
  EXPECT_FALSE(fs::exists(source));  // choosing creates nothing
}

TEST(RealFileDialogs, APathInAMissingFolderIsRefusedCancelGivesEmpty) {
  TemporaryFolder folder;
  const std::string missing = (folder.path / "no-such-folder" / "touch.elf").string();
  bool warned = false;
  bool stillOpen = false;
  WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
    // Armed before the path is typed, because clicking the accept button opens the warning and
    // does not return until it has been dismissed.
    WhenModalShows<QMessageBox>([&](QMessageBox* box) {
      warned = true;
      box->accept();
      // Back in the file dialog, which stayed open; the user gives up.
      QTimer::singleShot(0, dialog, [&, dialog] {
        stillOpen = dialog->isVisible();
        dialog->reject();
      });
    });
    TypePathAndAccept(dialog, missing);
  });
  EXPECT_EQ(ChooseFile(nullptr, kSourceDialog), "");
  EXPECT_TRUE(warned);
  EXPECT_TRUE(stillOpen);
}

// Four words of code from 0x9D000000 on, with main starting at offset 0x0C, the fourth word, so
// that the three words before it belong to touch.
ElfBuilder SmallImage() {
  ElfBuilder elf;
  elf.Text(0x9D000000, {0x27BDFFE8, 0x0F400000, 0, 0x03E00008})
      .Function("touch", 0x9D000000)
      .Function("main", 0x9D00000C);
  return elf;
}

TEST_F(WindowTest, MergeThenJoinDeliverFileClipboardAndPane) {
  TemporaryFolder folder;
  const fs::path source = folder.path / "touch.elf";
  const fs::path destination = folder.path / "touch.bas";
  const std::vector<std::uint8_t> image = SmallImage().Build();
  WriteFile(source, std::string(image.begin(), image.end()));
  // If the file were overwritten in place without being cut short, the rest of these 5000
  // characters would follow the listing and the comparison with the clipboard would fail.
  WriteFile(destination, std::string(5000, 'x'));  // longer than any listing here
  dialogs.sourceAnswers = {source.string()};
  dialogs.destinationAnswers = {destination.string()};
  ShowConverterWindow(*converter);
  RunNewCommand(*converter);

  struct Run {
    QPushButton* button;
    QString modeLine, header;
  };
  // The two modes differ in the header, so a button wired to the wrong mode fails. Merge comes a
  // second time to show that a Join in between leaves nothing behind.
  const Run runs[] = {
      {converter->mergeButton, "'  Using merge Mode", "CFunction touch\r\n    00000003\r\n"},
      {converter->joinButton, "'  Using join Mode", "CFunction touch\r\n    00000000\r\n"},
      {converter->mergeButton, "'  Using merge Mode", "CFunction touch\r\n    00000003\r\n"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.modeLine.toStdString());
    // Resets the clipboard for each round, so a run that did not write to it can't pass on the
    // text of the round before.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(run.button, Qt::LeftButton);
    const QString clipboard = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(clipboard.contains(run.header)) << clipboard.toStdString();
    EXPECT_EQ(QString::fromStdString(ReadFile(destination)), clipboard);

    const QStringList pane = PaneLines(*converter);
    ASSERT_GE(pane.size(), 5);
    EXPECT_EQ(pane.mid(0, 5), (QStringList{"'  processing " + QString::fromStdString(source),
                                           "'  saving to  " + QString::fromStdString(destination),
                                           " ", run.modeLine, " "}));
    EXPECT_EQ(pane.count(pane[0]), 1);  // the pane was cleared first
    // Every line of the listing shows in the pane, in one stretch.
    QStringList listing = clipboard.split("\r\n");
    // The listing ends with a line break, so the split leaves one empty piece at the end. It has
    // to go before the lines are looked up in the pane.
    ASSERT_EQ(listing.takeLast(), "");
    const qsizetype at = pane.indexOf(listing.first());
    ASSERT_GE(at, 0);
    EXPECT_EQ(pane.mid(at, listing.size()), listing);
  }
}

// The saved listing is the user's work: the window syncs the new file (and its folder) before it
// replaces the old one, and says so when the clipboard did not take the listing.
TEST_F(WindowTest, TheDestinationIsSyncedAndARefusingClipboardIsReported) {
  TemporaryFolder folder;
  const fs::path source = folder.path / "touch.elf";
  const fs::path destination = folder.path / "touch.bas";
  const std::vector<std::uint8_t> image = SmallImage().Build();
  WriteFile(source, std::string(image.begin(), image.end()));
  WriteFile(destination, "old");
  dialogs.sourceAnswers = {source.string()};
  dialogs.destinationAnswers = {destination.string()};
  ShowConverterWindow(*converter);
  RunNewCommand(*converter);
  int syncs = 0;
  bool syncedBeforeReplace = false;
  // Wraps the real sync to watch the order of steps. The flag is latched with "or": the old text
  // is still in the destination when the new file is synced but no longer once it has been
  // replaced, and a later sync must not wipe out the first finding.
  converter->syncFile = [&](int descriptor) {
    ++syncs;
    syncedBeforeReplace = syncedBeforeReplace || ReadFile(destination) == "old";
    return io::SyncFile(descriptor);
  };
  // Another program takes the clipboard the moment the listing lands on it.
  QClipboard* clipboard = QGuiApplication::clipboard();
  // setText() raises dataChanged again, so without the test for "taken" this handler would call
  // itself without end.
  const QMetaObject::Connection taker = QObject::connect(clipboard, &QClipboard::dataChanged, [clipboard] {
    if (clipboard->text() != "taken") clipboard->setText("taken");
  });
  QTest::mouseClick(converter->mergeButton, Qt::LeftButton);
  // The clipboard belongs to the application and outlives the test, so a connection left in place
  // would spoil the clipboard for the tests that follow.
  QObject::disconnect(taker);
  EXPECT_GE(syncs, 2);  // the file, then its folder
  EXPECT_TRUE(syncedBeforeReplace);
  // A clipboard that refuses the listing costs a warning only; the file is still written.
  EXPECT_NE(ReadFile(destination), "old");
  EXPECT_TRUE(PaneLines(*converter).contains("'  warning: the listing could not be put on the clipboard"))
      << converter->logView->toPlainText().toStdString();
  EXPECT_EQ(clipboard->text(), "taken");
}

TEST_F(WindowTest, FailureLinesOfTheCoreShowInThePane) {
  TemporaryFolder folder;
  const fs::path source = folder.path / "notes.txt";
  WriteFile(source, "not an image");
  // Sets the source directly, without New, so the destination is still empty when Join is clicked.
  converter->state.sourcePath = source.string();
  QTest::mouseClick(converter->joinButton, Qt::LeftButton);
  const QStringList pane = PaneLines(*converter);
  ASSERT_GT(pane.size(), 5);
  EXPECT_TRUE(pane.last().contains(QString::fromStdString(source.string())))
      << pane.last().toStdString();
  // The converter's window has to be the only top-level widget. This also depends on the other
  // tests destroying the windows they create.
  EXPECT_EQ(QApplication::topLevelWidgets().size(), 1);  // no message box was added
}

TEST_F(WindowTest, CommandLineSelectionTakesThePlaceOfNew) {
  struct Case {
    const char* name;
    std::string source, destination;
    std::string wantDestination, wantBase;
  };
  const Case cases[] = {
      {"both, no dot", "/w/touch.elf", "/w/touch", "/w/touch.bas", "touch"},
      {"both, two dots", "/w/touch.elf", "/w/touch.driver.bas", "/w/touch.driver.bas", "touch"},
      {"source only", "/w/touch.elf", "", "", "test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneLogView(converter->pane).appendLine("old line");
    // Follows the same rules for the extension, the base name and the five pane lines as New does,
    // without opening a dialog. Leaving the destination out is treated like a cancelled
    // destination: empty path and base name "test".
    SelectFiles(*converter, c.source, c.destination);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(converter->state.sourcePath, c.source);
    EXPECT_EQ(converter->state.destinationPath, c.wantDestination);
    EXPECT_EQ(converter->state.baseName, c.wantBase);
    EXPECT_EQ(PaneLines(*converter), NewLines(c.source, c.wantDestination));
  }
  // An empty SOURCE argument is a cancelled source dialog: empty pane, destination kept.
  SelectFiles(*converter, "", "/w/other");
  EXPECT_EQ(converter->state.sourcePath, "");
  EXPECT_EQ(converter->state.destinationPath, "");
  EXPECT_EQ(converter->state.baseName, "test");
  EXPECT_EQ(converter->logView->toPlainText(), "");
}

TEST_F(WindowTest, AMissingSourceArgumentIsRefusedAtTheFirstRun) {
  TemporaryFolder folder;
  const fs::path source = folder.path / "absent.elf";
  const fs::path destination = folder.path / "out.bas";
  // Selecting does not look at the disk; the missing file comes to light only when a run tries to
  // open it, and that run must not create the destination.
  SelectFiles(*converter, source.string(), destination.string());
  QTest::mouseClick(converter->mergeButton, Qt::LeftButton);
  const QStringList pane = PaneLines(*converter);
  ASSERT_GT(pane.size(), 1);
  EXPECT_TRUE(pane.last().contains(QString::fromStdString(source.string())))
      << pane.last().toStdString();
  EXPECT_FALSE(fs::exists(destination));
}

TEST(CommandLineTest, ArgumentsGiveTheActionAndTheFiles) {
  const std::string here = fs::current_path().string();
  struct Case {
    QStringList arguments;
    StartAction action;
    bool hasSelection;
    std::string source, destination;
  };
  // Relative paths are completed with the working folder, but an empty argument stays empty and
  // still counts as a selection. "--" ends the options, so "-t.elf" after it is a file. Help wins
  // over a file given with it; an unknown option or a third file is refused, with no files set.
  const Case cases[] = {
      {{"cfconv"}, StartAction::OpenWindow, false, "", ""},
      {{"cfconv", "/w/t.elf"}, StartAction::OpenWindow, true, "/w/t.elf", ""},
      {{"cfconv", "/w/t.elf", "/w/out"}, StartAction::OpenWindow, true, "/w/t.elf", "/w/out"},
      {{"cfconv", "t.elf", "out/touch"}, StartAction::OpenWindow, true, here + "/t.elf",
       here + "/out/touch"},
      {{"cfconv", ""}, StartAction::OpenWindow, true, "", ""},
      {{"cfconv", "--", "-t.elf"}, StartAction::OpenWindow, true, here + "/-t.elf", ""},
      {{"cfconv", "--help"}, StartAction::PrintHelp, false, "", ""},
      {{"cfconv", "-h", "/w/t.elf"}, StartAction::PrintHelp, false, "", ""},
      {{"cfconv", "-V"}, StartAction::PrintVersion, false, "", ""},
      {{"cfconv", "--version"}, StartAction::PrintVersion, false, "", ""},
      {{"cfconv", "--merge"}, StartAction::Refuse, false, "", ""},
      {{"cfconv", "a", "b", "c"}, StartAction::Refuse, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLine command = ReadCommandLine(c.arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.hasSelection, c.hasSelection);
    EXPECT_EQ(command.source, c.source);
    EXPECT_EQ(command.destination, c.destination);
  }
  EXPECT_EQ(ReadCommandLine({"cfconv", "-V"}).text, std::string("cfconv ") + kProgramVersion + "\n");
  const std::string refusal = ReadCommandLine({"cfconv", "--merge"}).text;
  // rfind with position 0 can match only at the very start, so this tests for the prefix.
  EXPECT_EQ(refusal.rfind("cfconv: ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("--help"), std::string::npos) << refusal;
}

TEST_F(WindowTest, OutOfMemorySaysSoInThePaneAndTheWindowStays) {
  TemporaryFolder folder;
  const fs::path destination = folder.path / "touch.bas";
  WriteFile(destination, "kept");
  converter->state.sourcePath = (folder.path / "touch.elf").string();
  converter->state.destinationPath = destination.string();
  // Stands in for memory running out at the first step of a conversion. The return type must be
  // spelled out: a lambda that only throws would be deduced as returning void and would not fit
  // the hook.
  converter->io.files.openSource = [](const std::string&) -> io::IoResult<io::OpenSource> { throw std::bad_alloc(); };
  ShowConverterWindow(*converter);
  QGuiApplication::clipboard()->setText("before");
  QTest::mouseClick(converter->mergeButton, Qt::LeftButton);
  EXPECT_EQ(PaneLines(*converter).last().toStdString(),
            "'  cannot convert " + converter->state.sourcePath + ": out of memory");
  EXPECT_TRUE(converter->window->isVisible());
  // The failure came before anything was delivered, so both the old file and the clipboard keep
  // their contents.
  EXPECT_EQ(ReadFile(destination), "kept");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST(Clipboard, SetClipboardTextPutsUnicodeText) {
  // The two escaped bytes are one accented letter in UTF-8. Read as Latin-1 they would arrive as
  // two characters, and the comparison below would fail; it also requires the CR LF pairs to come
  // through unchanged.
  const std::string text = "CFunction t\xc3\xa9st\r\nEnd CFunction\r\n";
  EXPECT_TRUE(SetClipboardText(text));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(text));
}

}  // namespace
}  // namespace cfconv

// The order of the steps matters: both environment variables are set before QApplication is
// constructed, since Qt reads them then, and GoogleTest takes its own options out of argv before
// Qt sees it.
int main(int argc, char* argv[]) {
  // Listing the tests at build time must not need a display either.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt keeps its runtime files in XDG_RUNTIME_DIR and, without one, makes runtime-USER in the
  // temporary folder and leaves it there: a run without one has a folder of its own, removed at
  // the end, so that the tests leave the temporary folder as they found it.
  std::filesystem::path ownRuntime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "cfconv-runtime-XXXXXX").string();
    // mkdtemp writes the real name over the six X's, so pattern must be a writable string and
    // holds the path of the new folder afterwards. The folder is open to its owner only. If the
    // call fails, ownRuntime stays empty and nothing is removed at the end.
    if (mkdtemp(pattern.data()) != nullptr) {
      ownRuntime = pattern;
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(pattern));
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  int status = 0;
  {
    // The inner block destroys the application before the runtime folder is deleted, so Qt no
    // longer uses the folder by then.
    QApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  // This overload reports an error through its argument and does not throw, so a folder that can't
  // be removed does not change the test result.
  if (!ownRuntime.empty()) std::filesystem::remove_all(ownRuntime, ignored);
  return status;
}
