// The preview on a real display (run under Xvfb by its own CTest entry, skipped elsewhere): the
// page composes through the graphics stack in a window of its own, embedded in the panel and
// following it, while the main window keeps painting plainly.
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include "GuiFixture.h"

namespace {

class PreviewDisplayTest : public GuiFixture {
 protected:
  PreviewDisplayTest() {
    window.reset();
    app.reset();
    qt.reset();
    OpenWindow(true);
  }
  bool Loaded(const QString& title) {
    return ServeUntil([&] {
      const QWebEngineView* view = window->PanelWebBrowser->WebBrowser;
      return view && !window->PanelWebBrowser->Loading() && view->title() == title;
    });
  }
  // The area the browser should cover, in screen coordinates.
  QRect Area() const {
    const QWidget* area = window->PanelWebBrowser->WebBrowser->parentWidget()->parentWidget();
    return {area->mapToGlobal(QPoint(0, 0)), area->size()};
  }
  QRect View() const {
    const QWebEngineView* view = window->PanelWebBrowser->WebBrowser;
    return {view->mapToGlobal(QPoint(0, 0)), view->size()};
  }
};

TEST_F(PreviewDisplayTest, APreviewedPageLeavesTheWindowPaintingPlainly) {
  if (qEnvironmentVariable("TESSALY_DISPLAY_TESTS") != QStringLiteral("1")) GTEST_SKIP() << "needs a display";
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  TestServer site;
  ServeSite(site);
  site.Start();
  CrawlFromAddressBox(site.URL("/"));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  ClickTreeEntry(Entry("about.html"));
  ASSERT_TRUE(Loaded(QStringLiteral("About")));
  const QWidget* holder = window->PanelWebBrowser->WebBrowser->window();
  ASSERT_NE(holder, window.get());
  EXPECT_EQ(holder->windowHandle()->surfaceType(), QSurface::OpenGLSurface);
  EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::RasterSurface);
  // The page covers the panel's area, and follows it when the window changes size.
  EXPECT_TRUE(ServeUntil([&] { return View() == Area(); })) << "view " << View().x() << "," << View().y();
  window->resize(window->width() - 120, window->height() - 60);
  EXPECT_TRUE(ServeUntil([&] { return View() == Area(); }));
  // The page's window never takes the activation: the keys stay with the main window, whose
  // shortcuts work while a page is shown.
  EXPECT_EQ(QApplication::activeWindow(), window.get());
  EXPECT_TRUE(holder->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Hidden and shown again: the page comes back, the window still plain.
  window->Menu->MIWebBrowser->trigger();
  EXPECT_EQ(window->PanelWebBrowser->WebBrowser, nullptr);
  window->Menu->MIWebBrowser->trigger();
  ASSERT_TRUE(Loaded(QStringLiteral("About")));
  EXPECT_TRUE(ServeUntil([&] { return View() == Area(); }));
  EXPECT_EQ(window->windowHandle()->surfaceType(), QSurface::RasterSurface);
  app->Map.Modified = false;
}

}  // namespace
