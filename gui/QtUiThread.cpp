#include "gui/QtUiThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <exception>
#include <iostream>

namespace gui {

QtUiThread::QtUiThread() { Q_ASSERT(QCoreApplication::instance()); }

QtUiThread::~QtUiThread() {
  std::lock_guard lock(Mutex_);
  for (const auto& item : Queue_) {
    item->Done = true;
    item->DoneSignal.notify_one();
  }
  Queue_.clear();
}

bool QtUiThread::IsUiThread() const { return QThread::currentThread() == thread(); }

void QtUiThread::HandOver(std::shared_ptr<THandOver> item) {
  {
    std::lock_guard lock(Mutex_);
    Queue_.push_back(std::move(item));
    // RunNext, waiting for the next hand-over or with its event on the way, takes this one too.
    if (Waiting_) {
      Arrived_.notify_one();
      return;
    }
    if (Posted_) return;
    Posted_ = true;
  }
  QMetaObject::invokeMethod(this, &QtUiThread::RunNext, Qt::QueuedConnection);
}

void QtUiThread::Synchronize(std::function<void()> work) {
  if (IsUiThread()) {
    work();
    return;
  }
  auto item = std::make_shared<THandOver>();
  item->Work = std::move(work);
  item->Waited = true;
  HandOver(item);
  std::unique_lock lock(Mutex_);
  item->DoneSignal.wait(lock, [&] { return item->Done; });
  // An error of the work goes back to the waiting worker: it must not cross Qt's event loop.
  if (item->Error) std::rethrow_exception(item->Error);
}

void QtUiThread::Post(std::function<void()> work) {
  auto item = std::make_shared<THandOver>();
  item->Work = std::move(work);
  HandOver(std::move(item));
}

void QtUiThread::RunNext() {
  QElapsedTimer batch;
  batch.start();
  std::unique_lock lock(Mutex_);
  Posted_ = false;
  for (bool first = true;; first = false) {
    if (!first && batch.elapsed() >= kBurstTime) {
      // The event loop has its turn; what is left runs at the next event.
      if (!Queue_.empty() && !Posted_) {
        Posted_ = true;
        lock.unlock();
        QMetaObject::invokeMethod(this, &QtUiThread::RunNext, Qt::QueuedConnection);
      }
      return;
    }
    // A crawl's workers hand over in bursts: after a hand-over the next one is awaited here for
    // a moment, which spares it the way through the event loop, but never long enough to hold
    // the window up.
    if (Queue_.empty()) {
      if (first) return;
      Waiting_ = true;
      Arrived_.wait_for(lock, kBurstGap, [this] { return !Queue_.empty(); });
      Waiting_ = false;
      if (Queue_.empty()) return;
    }
    const std::shared_ptr<THandOver> item = std::move(Queue_.front());
    Queue_.pop_front();
    // The work may serve events (a message box, a wait for the workers): hand-overs queued
    // meanwhile post an event of their own, so that they still run, in order.
    lock.unlock();
    Run(*item);
    lock.lock();
  }
}

void QtUiThread::Run(THandOver& item) {
  std::exception_ptr error;
  QElapsedTimer clock;
  clock.start();
  try {
    item.Work();
  } catch (...) {
    error = std::current_exception();
  }
  LongestWork_ = std::max(LongestWork_, clock.elapsed());
  if (!item.Waited) {
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        Report(e.what());
      } catch (...) {
        Report("unknown error");
      }
    }
    return;
  }
  {
    std::lock_guard lock(Mutex_);
    item.Error = error;
    item.Done = true;
  }
  item.DoneSignal.notify_one();
}

void QtUiThread::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void QtUiThread::Report(const std::string& text) {
  if (OnError) OnError(text);
  else std::cerr << "tessaly: " << text << "\n";
}

}  // namespace gui
