// The web engine's library: makes the program's web views and answers for them. Loaded by the
// program when it first shows a page (gui/WebEngine.cpp), it is the only part that links Qt's
// web engine.
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include "gui/PreviewPage.h"
#include "gui/WebEngine.h"

namespace gui {
namespace {

class TQtWebEngine final : public TWebEngine {
 public:
  TWebView NewView(QWidget* parent, TWebViewKind kind, TWebViewEvents events) override {
    auto* view = new QWebEngineView(parent);
    // The page shows exactly the document given to it; a click on a link is told.
    auto* page = new TPreviewPage(view);
    view->setPage(page);
    QWebEngineSettings* settings = view->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    const bool preview = kind == TWebViewKind::Preview;
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, !preview);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, preview);
    // A local document (a local crawl) shows its pictures in the preview; web pages never reach
    // local files. The spelling check's copy may, once allowed, for a local document.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, preview);
    if (events.LoadStarted) QObject::connect(view, &QWebEngineView::loadStarted, view, events.LoadStarted);
    if (events.LoadFinished)
      QObject::connect(view, &QWebEngineView::loadFinished, view, [f = events.LoadFinished](bool) { f(); });
    if (events.TitleChanged)
      QObject::connect(view, &QWebEngineView::titleChanged, view, [f = events.TitleChanged](const QString&) { f(); });
    if (events.LinkHovered) QObject::connect(page, &QWebEnginePage::linkHovered, view, events.LinkHovered);
    if (events.LinkClicked) QObject::connect(page, &TPreviewPage::LinkClicked, view, events.LinkClicked);
    return {view, view, page};
  }
  void Show(const TWebView& view, const QUrl& url) override {
    view.Page->Expect(url);
    view.View->setUrl(url);
  }
  void Stop(const TWebView& view) override { view.View->stop(); }
  QUrl Url(const TWebView& view) const override { return view.View->url(); }
  QString Title(const TWebView& view) const override { return view.View->title(); }
  void AllowLocalFiles(const TWebView& view, bool allow) override {
    view.View->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, allow);
  }
};

}  // namespace
}  // namespace gui

extern "C" Q_DECL_EXPORT gui::TWebEngine* TessalyWebEngine() {
  static gui::TQtWebEngine engine;
  return &engine;
}
