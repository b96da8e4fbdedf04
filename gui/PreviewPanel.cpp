#include "gui/PreviewPanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "gui/Icons.h"
#include "gui/Names.h"
#include "gui/QtServices.h"
#include "gui/WebEngine.h"

namespace gui {

TPreviewPanel::TPreviewPanel(bool withEngine, QWidget* parent) : QWidget(parent), WithEngine_(withEngine) {
  Name(this, "PanelWebBrowser", "Web Browser");
  PanelTitle = Name(new QWidget(this), "PanelTitle", "Preview");
  PanelTitle->setAutoFillBackground(true);
  PanelTitle->setBackgroundRole(QPalette::Mid);
  LabelTitle = Name(new QLabel(PanelTitle), "LabelTitle", "Preview");
  LabelTitle->setTextFormat(Qt::PlainText);
  LabelTitle->setForegroundRole(QPalette::BrightText);
  LabelTitle->setMinimumWidth(10);
  ButtonClose = Name(new QToolButton(PanelTitle), "ButtonCloseWebBrowser", "Close");
  ButtonClose->setIcon(ToolIcon(QStringLiteral("close")));
  ButtonClose->setAutoRaise(true);
  ButtonClose->setIconSize(QSize(12, 12));
  ButtonClose->setToolTip(tr("Close"));
  auto* title = new QHBoxLayout(PanelTitle);
  title->setContentsMargins(6, 1, 2, 1);
  title->addWidget(LabelTitle, 1);
  title->addWidget(ButtonClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PanelTitle);
  // The browser's area: empty (the colour of an empty page) until the browser is made in it.
  Browser_ = Name(new QWidget(this), "WebBrowser", "Web Browser");
  Browser_->setAutoFillBackground(true);
  Browser_->setBackgroundRole(QPalette::Base);
  auto* area = new QVBoxLayout(Browser_);
  area->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Browser_, 1);
  connect(ButtonClose, &QToolButton::clicked, this, &TPreviewPanel::CloseClicked);
}

QWebEngineView* TPreviewPanel::EnsureBrowser() {
  if (WebBrowser || !WithEngine_ || !isVisible() || ShownPage()) return WebBrowser;
  TWebEngine* engine = WebEngine();
  if (!engine) return nullptr;
  // The view lives in a window of its own, embedded in the panel: a web view composes through the
  // graphics stack, and in the main window it would make every repaint of the tree and the list go
  // that way too (software GL without a graphics card). Embedded so, the window's activation and
  // keys stay with the main window (its shortcuts keep working); the page takes the mouse.
  Holder_ = new QWidget(Browser_, Qt::Window | Qt::WindowDoesNotAcceptFocus);
  auto* holderLayout = new QVBoxLayout(Holder_);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // What the view tells is heard only while it is the panel's browser (not while it goes).
  TWebViewEvents events;
  events.LoadStarted = [this] {
    if (WebBrowser) Loading_ = true;
  };
  events.LoadFinished = [this] {
    if (!WebBrowser) return;
    Loading_ = false;
    StatusTextChanged(QString());
  };
  events.TitleChanged = [this] {
    if (WebBrowser) StatusTextChanged(QString());
  };
  events.LinkHovered = [this](const QString& link) {
    if (WebBrowser) StatusTextChanged(link);
  };
  events.LinkClicked = [this](const QUrl& url) {
    if (WebBrowser) emit LinkClicked(url);
  };
  View_ = engine->NewView(Holder_, TWebViewKind::Preview, std::move(events));
  WebBrowser = View_.View;
  Page = View_.Page;
  Name(View_.Widget, "WebBrowser", "Web Browser");
  holderLayout->addWidget(View_.Widget);
  // An empty page first: it makes the view's drawing surface, so the holder's window is created
  // for the graphics stack at once (made plain first, it would be made anew under the container).
  engine->Show(View_, QUrl(QStringLiteral("about:blank")));
  Holder_->winId();
  Container_ = QWidget::createWindowContainer(Holder_->windowHandle(), Browser_);
  Container_->setFocusPolicy(Qt::NoFocus);
  Browser_->layout()->addWidget(Container_);
  return WebBrowser;
}

void TPreviewPanel::ReleaseBrowser() {
  if (!WebBrowser) return;
  const TWebView view = std::exchange(View_, {});
  WebBrowser = nullptr;
  Page = nullptr;
  Loading_ = false;
  WebEngine()->Stop(view);
  // The holder (with the view and its page) goes before the container, which would take the
  // holder's window with it.
  delete std::exchange(Holder_, nullptr);
  delete std::exchange(Container_, nullptr);
}

void TPreviewPanel::Load() {
  if (!EnsureBrowser()) return;
  // Only web pages and files are shown: another scheme would go to the desktop's handler.
  QUrl url(Location_.isEmpty() ? QStringLiteral("about:blank") : Location_);
  if (!IsShowable(url)) url = QUrl(QStringLiteral("about:blank"));
  WebEngine()->Show(View_, url);
}

void TPreviewPanel::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (!visible) ReleaseBrowser();
}

void TPreviewPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown again (or for the first time): the page it had comes back.
  if (!WebBrowser && !Location_.isEmpty() && !ShownPage()) Load();
}

QString TPreviewPanel::Title() const {
  if (!WebBrowser) return Location_;
  // An empty preview has no title.
  if (Location_.isEmpty() && WebEngine()->Url(View_) == QUrl(QStringLiteral("about:blank"))) return {};
  const QString title = WebEngine()->Title(View_);
  return title.isEmpty() ? Location_ : title;
}

void TPreviewPanel::StatusTextChanged(const QString& text) {
  if (ShownPage()) return;  // the page's own title stays
  const QString shown = text.size() > 10 ? text : Title();
  LabelTitle->setText(LabelTitle->fontMetrics().elidedText(shown, Qt::ElideRight, std::max(40, LabelTitle->width())));
  LabelTitle->setToolTip(shown);
}

void TPreviewPanel::ShowPage(QWidget* page, const QString& title) {
  if (Page_ != page) {
    if (Page_) Page_->hide();
    Page_ = page;
    page->setParent(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(page, 1);
  }
  Browser_->hide();
  page->show();
  LabelTitle->setText(title);
  LabelTitle->setToolTip(title);
}

void TPreviewPanel::HidePage() {
  if (!Page_ || Page_->isHidden()) return;
  Page_->hide();
  Browser_->show();
}

void TPreviewPanel::Navigate(const std::string& target) {
  HidePage();
  Location_ = UrlTextOf(target);
  Load();
  StatusTextChanged(QString());
}

void TPreviewPanel::Clear() {
  HidePage();
  Location_.clear();
  // An empty preview needs no browser: without one the window paints plainly (a new crawl
  // clears the preview, so the crawl is watched without one), and the next page shown makes it
  // again.
  ReleaseBrowser();
  LabelTitle->clear();
  LabelTitle->setToolTip(QString());
}

void TPreviewPanel::StopAndClear() {
  if (!WebBrowser) return;
  WebEngine()->Stop(View_);
  WebEngine()->Show(View_, QUrl(QStringLiteral("about:blank")));
  // The page's own processes finish their work before the window goes (bounded).
  QElapsedTimer waited;
  waited.start();
  while (Loading_ && waited.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace gui
