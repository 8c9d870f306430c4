#include "log_pane.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace cfconv {

void ClearPane(LogPane& pane) {
  pane.edit->clear();
  pane.holdsEmptyFirstLine = false;
}

void AppendPaneLine(LogPane& pane, const QString& text) {
  QTextDocument* document = pane.edit->document();
  const bool empty = document->isEmpty();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  if (!empty || pane.holdsEmptyFirstLine) cursor.insertBlock();
  cursor.insertText(text);
  // An empty text on an empty pane leaves the document empty but still counts as line one.
  pane.holdsEmptyFirstLine = empty && !pane.holdsEmptyFirstLine && text.isEmpty();
  pane.edit->setTextCursor(cursor);
}

LogView PaneLogView(LogPane& pane) {
  LogView view;
  view.clear = [&pane] { ClearPane(pane); };
  view.appendLine = [&pane](std::string_view line) {
    AppendPaneLine(pane, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  };
  return view;
}

void ConfigureLogEdit(QPlainTextEdit* edit) {
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setReadOnly(false);
  edit->setMaximumBlockCount(0);
  // Tab moves the focus on to the buttons instead of being typed.
  edit->setTabChangesFocus(true);
  // Selection colours of the inactive state are those of the active one, so the selection
  // stays visible after the focus moves away.
  QPalette palette = edit->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
  }
  edit->setPalette(palette);
}

}  // namespace cfconv
