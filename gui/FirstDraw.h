// The first drawing of a window: work that should begin in a window the user already sees.
#pragma once

#include <functional>

class QWidget;

namespace gui {

// Runs `then` in the event loop once `window` has been drawn for the first time: at the next turn
// of the loop when it is drawn already or not shown, and at the latest after kLongestDrawWait
// (a window shown minimized is never drawn). Not run when the window goes first.
void WhenDrawn(QWidget& window, std::function<void()> then);
inline constexpr int kLongestDrawWait = 500;  // ms

}  // namespace gui
