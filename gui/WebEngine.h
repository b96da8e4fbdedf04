// The web engine lives in a library of its own, which the program loads when it first shows a
// page. Linked into the program, its libraries would be loaded (and relocated) at every start,
// some 60 ms here, also by the starts that never show a page: a crawl started with an address,
// a project opened with the preview hidden. The program holds the engine's views by pointer but
// reaches them only through this interface, so that it links no web engine itself.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineView;
class QWidget;

namespace gui {

class TPreviewPage;

// A view made by the engine: the view, the same object as a widget, and its page.
struct TWebView {
  QWebEngineView* View = nullptr;
  QWidget* Widget = nullptr;
  TPreviewPage* Page = nullptr;
};

// What a view tells its owner; each is optional.
struct TWebViewEvents {
  std::function<void()> LoadStarted;
  std::function<void()> LoadFinished;
  std::function<void()> TitleChanged;
  std::function<void(const QString&)> LinkHovered;
  std::function<void(const QUrl&)> LinkClicked;
};

// The preview shows web pages with their pictures and media; the spelling check's copy of a
// page reaches neither the web nor (until allowed) local files.
enum class TWebViewKind { Preview, Spelling };

class TWebEngine {
 public:
  virtual ~TWebEngine() = default;
  // A view in `parent` whose page shows exactly the document given to it (TPreviewPage) and runs
  // no scripts or plugins. The view belongs to `parent`; deleting its widget releases it.
  virtual TWebView NewView(QWidget* parent, TWebViewKind kind, TWebViewEvents events) = 0;
  // Shows `url`: the page expects it, so that its load is not refused.
  virtual void Show(const TWebView& view, const QUrl& url) = 0;
  virtual void Stop(const TWebView& view) = 0;
  virtual QUrl Url(const TWebView& view) const = 0;
  virtual QString Title(const TWebView& view) const = 0;
  // Whether the page may show local files (those beside a local document).
  virtual void AllowLocalFiles(const TWebView& view, bool allow) = 0;
};

// The engine, loaded at the first call; null when its library is missing or does not load (told
// once on standard error), and the program then shows no pages.
TWebEngine* WebEngine();

// Whether a preview may show `url` at all: http, https, file and about:blank.
inline bool IsShowable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") || url.isLocalFile() ||
         url == QUrl(QStringLiteral("about:blank"));
}

}  // namespace gui
