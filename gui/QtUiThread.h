// The user-interface hand-over on Qt: the one place where worker threads meet Qt. Work from a
// worker runs on the thread of the application object, the worker waiting for it (Synchronize)
// or not (Post).
#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Platform.h"

namespace gui {

class QtUiThread : public QObject, public platform::UiThread {
  Q_OBJECT
 public:
  // Created on the user-interface thread, after the QApplication.
  QtUiThread();
  // A worker still waiting then goes on without its work run.
  ~QtUiThread() override;
  void Synchronize(std::function<void()> work) override;
  void Post(std::function<void()> work) override;
  // Serves queued hand-overs and window events, but no user input (no command may start while
  // the logic waits for its workers).
  void ProcessMessages() override;
  bool Terminating() const override { return Terminating_; }
  bool IsUiThread() const override;
  void SetTerminating(bool value) { Terminating_ = value; }
  // The longest any one hand-over ran, in milliseconds (for the benchmark).
  qint64 LongestWork() const { return LongestWork_; }

  // What to do with an error that posted work raised (shown in the error box by the program);
  // without a handler it is written to standard error.
  std::function<void(const std::string&)> OnError;

 private:
  // One piece of work handed over, waited for (Synchronize) or not (Post).
  struct THandOver {
    std::function<void()> Work;
    bool Waited = false;
    bool Done = false;  // ran, or was dropped: the waiting worker goes on
    std::exception_ptr Error;
    // Wakes the one worker waiting for this work, not every waiting worker.
    std::condition_variable DoneSignal;
  };
  // Queues `item` and the event that runs it.
  void HandOver(std::shared_ptr<THandOver> item);
  // Runs the queued hand-overs in order, and those that follow them closely. One event runs
  // them; while work serves events (a message box, a wait for the workers), a hand-over queued
  // meanwhile posts another, so that it still runs.
  Q_INVOKABLE void RunNext();
  void Run(THandOver& item);
  void Report(const std::string& text);
  // How long RunNext waits for the next hand-over of a burst, and for how long in all it serves
  // hand-overs before the event loop has its turn.
  static constexpr std::chrono::microseconds kBurstGap{1000};
  static constexpr qint64 kBurstTime = 8;  // ms
  bool Terminating_ = false;
  qint64 LongestWork_ = 0;
  // The hand-overs wait here behind a lock of this program's own rather than only inside Qt's
  // event queue, so that a sanitized build sees each one (Qt is not built with the sanitizer).
  std::mutex Mutex_;
  std::deque<std::shared_ptr<THandOver>> Queue_;
  // Told when a hand-over is queued while RunNext waits a moment for the next one of a burst.
  std::condition_variable Arrived_;
  bool Waiting_ = false;  // RunNext waits for Arrived_
  bool Posted_ = false;   // an event to run RunNext is queued and has not yet run
};

}  // namespace gui
