#include "gui/FirstDraw.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

namespace gui {
namespace {

// Watches a native window for its first expose, whose handling draws the window, and then runs
// the work once, after that drawing; or after kLongestDrawWait when no expose comes.
class TFirstDrawWatch : public QObject {
 public:
  TFirstDrawWatch(QWindow* window, std::function<void()> then) : QObject(window), Then_(std::move(then)) {
    window->installEventFilter(this);
    QTimer::singleShot(kLongestDrawWait, this, [this] { Run(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Seen before the window handles it: the work is queued behind that handling.
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
      QTimer::singleShot(0, this, [this] { Run(); });
    return false;
  }

 private:
  void Run() {
    if (!Then_) return;
    const std::function<void()> then = std::exchange(Then_, nullptr);
    deleteLater();
    then();
  }
  std::function<void()> Then_;
};

}  // namespace

void WhenDrawn(QWidget& window, std::function<void()> then) {
  QWindow* handle = window.windowHandle();
  if (!window.isVisible() || !handle || handle->isExposed()) {
    QTimer::singleShot(0, &window, [then = std::move(then)] { then(); });
    return;
  }
  new TFirstDrawWatch(handle, std::move(then));
}

}  // namespace gui
