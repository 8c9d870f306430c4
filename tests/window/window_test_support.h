// Helpers for driving the converter window in Qt's offscreen platform.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include "file_dialogs.h"

namespace cfconv::testing {

// Spins the event loop until the predicate holds or the time is up; the predicate's last value.
inline bool WaitFor(const std::function<bool()>& predicate, int milliseconds = 5000) {
  QDeadlineTimer deadline(milliseconds);
  while (!predicate()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Once a modal widget of type W is the active one, runs act on it. Meant to be set up right
// before a call that opens the widget and blocks in its loop. If none shows in time, whatever
// modal dialog is open is rejected so that the blocked call returns, and found stays false.
template <typename W>
void WhenModalShows(std::function<void(W*)> act, bool* found = nullptr, int milliseconds = 5000) {
  if (found) *found = false;
  auto* timer = new QTimer;
  timer->setInterval(5);
  const QDeadlineTimer deadline(milliseconds);
  QObject::connect(timer, &QTimer::timeout, [timer, deadline, act, found] {
    QWidget* modal = QApplication::activeModalWidget();
    if (W* widget = qobject_cast<W*>(modal); widget && widget->isVisible()) {
      timer->stop();
      timer->deleteLater();
      if (found) *found = true;
      act(widget);
    } else if (deadline.hasExpired()) {
      timer->stop();
      timer->deleteLater();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  timer->start();
}

// Dialogs that answer from a script and record who asked.
struct ScriptedDialogs {
  std::vector<std::string> sourceAnswers;
  std::vector<std::string> destinationAnswers;
  std::vector<std::string> asked;  // "source" / "destination", in order
  std::vector<QWidget*> owners;

  FileDialogs Seam() {
    FileDialogs dialogs;
    dialogs.chooseSource = [this](QWidget* owner) { return Answer("source", sourceAnswers, owner); };
    dialogs.chooseDestination = [this](QWidget* owner) {
      return Answer("destination", destinationAnswers, owner);
    };
    return dialogs;
  }

  std::string Answer(const char* which, std::vector<std::string>& answers, QWidget* owner) {
    asked.emplace_back(which);
    owners.push_back(owner);
    if (answers.empty()) return "";
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

}  // namespace cfconv::testing
