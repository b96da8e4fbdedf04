// Work that should begin in a window the user already sees (what the command line asks for)
// runs once the window has been drawn, and is neither lost nor held up for long otherwise.
#include <QPaintEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "Serve.h"
#include "gui/FirstDraw.h"

namespace {

class PaintCounter : public QWidget {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++Paints; }
};

TEST(FirstDrawTest, TheWorkRunsAfterTheWindowsFirstPaintNeverAtOnce) {
  PaintCounter window;
  window.resize(300, 200);
  window.show();
  int paintsBefore = -1;
  gui::WhenDrawn(window, [&] { paintsBefore = window.Paints; });
  EXPECT_EQ(paintsBefore, -1);
  ASSERT_TRUE(ServeUntil([&] { return paintsBefore >= 0; }));
  EXPECT_GE(paintsBefore, 1);
}

TEST(FirstDrawTest, AWindowDrawnAlreadyOrNotShownDoesNotHoldTheWorkUp) {
  PaintCounter shown;
  shown.show();
  ASSERT_TRUE(ServeUntil([&] { return shown.Paints > 0; }));
  QWidget hidden;
  int ran = 0;
  gui::WhenDrawn(shown, [&] { ++ran; });
  gui::WhenDrawn(hidden, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  // Both at the next turn of the event loop, long before the longest wait.
  ASSERT_TRUE(ServeUntil([&] { return ran == 2; }, gui::kLongestDrawWait / 2));
}

TEST(FirstDrawTest, AWindowThatIsNeverDrawnRunsTheWorkAfterTheLongestWait) {
  PaintCounter window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  ASSERT_TRUE(window.isVisible());
  int ran = 0;
  gui::WhenDrawn(window, [&] { ++ran; });
  // Not at once: the window may yet be drawn.
  EXPECT_FALSE(ServeUntil([&] { return ran > 0; }, gui::kLongestDrawWait / 2));
  ASSERT_TRUE(ServeUntil([&] { return ran > 0; }, 10 * gui::kLongestDrawWait));
  ServeUntil([] { return false; }, gui::kLongestDrawWait);
  EXPECT_EQ(ran, 1);  // once, though it may be drawn later
}

TEST(FirstDrawTest, NothingRunsWhenTheWindowGoesFirst) {
  auto* window = new PaintCounter;
  window->show();
  bool ran = false;
  gui::WhenDrawn(*window, [&] { ran = true; });
  delete window;
  ServeUntil([] { return false; }, 2 * gui::kLongestDrawWait);
  EXPECT_FALSE(ran);
}

}  // namespace
