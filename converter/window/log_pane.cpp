#include "log_pane.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace cfconv {

void ClearPane(LogPane& pane) {
  pane.gathered.clear();
  pane.gatheredLines = 0;
  FinishPaneBatch(pane);
  pane.edit->clear();
  pane.holdsEmptyFirstLine = false;
}

void FinishPaneBatch(LogPane& pane) {
  if (!pane.batchOpen) return;
  pane.batchOpen = false;
  pane.batch.endEditBlock();
  pane.batch = QTextCursor();
  pane.edit->ensureCursorVisible();
}

namespace {

void GatherLine(LogPane& pane, std::string_view line) {
  if (pane.gatheredLines++ > 0) pane.gathered += '\n';
  pane.gathered += line;
}

}  // namespace

void BeginPaneRun(LogPane& pane) {
  FinishPaneBatch(pane);
  pane.gathering = true;
  pane.gathered.clear();
  pane.gatheredLines = 0;
}

void EndPaneRun(LogPane& pane) {
  pane.gathering = false;
  if (pane.gatheredLines == 0) return;
  QPlainTextEdit* edit = pane.edit;
  QTextDocument* document = edit->document();
  const bool empty = document->isEmpty();
  QString text = QString::fromUtf8(pane.gathered.data(), static_cast<qsizetype>(pane.gathered.size()));
  // The lines go on after the last one; an empty first line counts as a line already there.
  if (!empty || pane.holdsEmptyFirstLine) text.prepend(u'\n');
  pane.holdsEmptyFirstLine = text.isEmpty();
  pane.gathered.clear();
  pane.gatheredLines = 0;
  QTextCursor end(document);
  end.movePosition(QTextCursor::End);
  end.insertText(text);  // each "\n" becomes a block boundary
  edit->setTextCursor(end);
  edit->ensureCursorVisible();
  // The view shows the last lines from their starts: the caret at the end of a long warning
  // line would leave it scrolled to the far right.
  edit->horizontalScrollBar()->setValue(edit->horizontalScrollBar()->minimum());
}

void AppendPaneLine(LogPane& pane, const QString& text) {
  if (pane.gathering) {
    GatherLine(pane, text.toStdString());
    return;
  }
  QPlainTextEdit* edit = pane.edit;
  QTextDocument* document = edit->document();
  if (!pane.batchOpen) {
    pane.batch = QTextCursor(document);
    pane.batch.beginEditBlock();
    pane.batchOpen = true;
    QTimer::singleShot(0, edit, [&pane] { FinishPaneBatch(pane); });
  }
  const bool empty = document->isEmpty();
  QTextCursor& end = pane.batch;
  // setPosition, unlike movePosition, needs no layout of the block it lands in.
  end.setPosition(document->characterCount() - 1);
  // Setting the caret scrolls the view, which per line would cost a scroll of the whole pane.
  // Once the caret sits at the end it moves along with every insertion there by itself.
  const QTextCursor caret = edit->textCursor();
  const bool caretAtEnd = !caret.hasSelection() && caret.position() == end.position();
  if (!empty || pane.holdsEmptyFirstLine) end.insertBlock();
  end.insertText(text);
  // An empty text on an empty pane leaves the document empty but still counts as line one.
  pane.holdsEmptyFirstLine = empty && !pane.holdsEmptyFirstLine && text.isEmpty();
  if (!caretAtEnd) edit->setTextCursor(end);
}

LogView PaneLogView(LogPane& pane) {
  LogView view;
  view.clear = [&pane] { ClearPane(pane); };
  view.appendLine = [&pane](std::string_view line) {
    if (pane.gathering)
      GatherLine(pane, line);
    else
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
