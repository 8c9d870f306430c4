// The window's text pane as the converter's line sink (the LogView).
#pragma once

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
};

// Empties the pane.
void ClearPane(LogPane& pane);
// Adds the text as the pane's new last line, at the end whatever the caret or selection; the
// caret ends after the text.
void AppendPaneLine(LogPane& pane, const QString& text);
// Closes the open batch of lines, if any, and brings the caret into view.
void FinishPaneBatch(LogPane& pane);
// The two LogView operations carried out by the pane; the pane must outlive the result.
LogView PaneLogView(LogPane& pane);

// Sets the pane's fixed properties: no wrap, both scroll bars, editable, no size limit,
// selection kept visible when the pane loses the focus.
void ConfigureLogEdit(QPlainTextEdit* edit);

}  // namespace cfconv
