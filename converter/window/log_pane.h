// The window's text pane as the converter's line sink (the LogView).
#pragma once

#include <string>

#include <QString>
#include <QTextCursor>

#include "types.h"

class QPlainTextEdit;

namespace cfconv {

struct LogPane {
  QPlainTextEdit* edit = nullptr;
  // A QPlainTextEdit cannot tell an empty document from one that holds a single empty line, so
  // the pane remembers whether an empty first line was appended since the last clear.
  bool holdsEmptyFirstLine = false;
  // Lines that arrive while the event loop waits (a whole conversion run) go into one edit
  // block, so that the pane lays out and paints them once instead of once per line. The block
  // closes, and the pane scrolls to its last line, when the event loop runs again.
  QTextCursor batch;
  bool batchOpen = false;
  // During a command's run the lines are gathered here (UTF-8, "\n" between them) and go into
  // the pane in one insertion when the run ends, instead of one insertion per line.
  bool gathering = false;
  std::string gathered;
  std::size_t gatheredLines = 0;
};

// Empties the pane.
void ClearPane(LogPane& pane);
// Adds the text as the pane's new last line, at the end whatever the caret or selection; the
// caret ends after the text.
void AppendPaneLine(LogPane& pane, const QString& text);
// Closes the open batch of lines, if any, and brings the caret into view.
void FinishPaneBatch(LogPane& pane);
// Between these two, lines appended to the pane are gathered and inserted at the end in one
// operation; the pane then holds the same lines, with the caret where single appends leave it.
void BeginPaneRun(LogPane& pane);
void EndPaneRun(LogPane& pane);
// The two LogView operations carried out by the pane; the pane must outlive the result.
LogView PaneLogView(LogPane& pane);

// Sets the pane's fixed properties: no wrap, both scroll bars, editable, no size limit,
// selection kept visible when the pane loses the focus.
void ConfigureLogEdit(QPlainTextEdit* edit);

}  // namespace cfconv
