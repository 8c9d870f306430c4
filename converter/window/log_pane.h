// The window's text pane as the converter's line sink (the LogView).
#pragma once

#include <QString>

#include "types.h"

class QPlainTextEdit;

namespace cfconv {

// A QPlainTextEdit cannot tell an empty document from one that holds a single empty line, so
// the pane remembers whether an empty first line was appended since the last clear.
struct LogPane {
  QPlainTextEdit* edit = nullptr;
  bool holdsEmptyFirstLine = false;
};

// Empties the pane.
void ClearPane(LogPane& pane);
// Adds the text as the pane's new last line, at the end whatever the caret or selection; the
// caret ends after the text.
void AppendPaneLine(LogPane& pane, const QString& text);
// The two LogView operations carried out by the pane; the pane must outlive the result.
LogView PaneLogView(LogPane& pane);

// Sets the pane's fixed properties: no wrap, both scroll bars, editable, no size limit,
// selection kept visible when the pane loses the focus.
void ConfigureLogEdit(QPlainTextEdit* edit);

}  // namespace cfconv
