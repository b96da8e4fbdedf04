#include "gui/WebEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QList>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QStringList>
#include <cstdio>
#include <utility>

// Exported by Qt's GUI library (declared in its private header qopenglcontext_p.h): the context
// that every other shares its objects with, as Qt makes it when asked to at its start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace gui {
namespace {

// Qt warns when shared graphics contexts are asked for after the application object was made,
// and its web engine when it is loaded then, in case the context were missing. This program
// makes that context itself before the engine is loaded (ShareGraphicsContexts), so those warnings
// would only mislead; the other messages of the load are told after it.
QList<std::pair<QtMsgType, QString>> LoadMessages;
void KeepLoadMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (!message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) &&
      !message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set before")))
    LoadMessages.append({type, message});
}

// The web engine's views share their graphics objects through one context. Asked for before the
// application object (AA_ShareOpenGLContexts), Qt would make it at every start, some 90 ms under
// X11 with software rendering; made here, only a run that shows a page pays for it. As Qt does,
// the context is set even when it cannot be made (no graphics stack, as on the offscreen
// platform): the engine then draws in software, but it needs the object. On a display without
// OpenGL (an X server without GLX) the engine's views would still try to draw through it and
// crash, so there they draw with Qt Quick's software renderer, unless the user chose one.
void ShareGraphicsContexts() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (QOpenGLContext::globalShareContext()) return;
  auto* context = new QOpenGLContext(qApp);
  context->setFormat(QSurfaceFormat::defaultFormat());
  if (!context->create() && QGuiApplication::platformName() != QLatin1String("offscreen") &&
      qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
    qputenv("QT_QUICK_BACKEND", "software");
  qt_gl_set_global_share_context(context);
  QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

TWebEngine* Load() {
  // Beside the program (a build folder), where the package installs it, and where this build
  // wrote it (the tests and tools of the build folder).
  const QString programFolder = QCoreApplication::applicationDirPath();
  const QStringList places{programFolder + QStringLiteral("/" TESSALY_WEBENGINE_FILE),
                           QDir::cleanPath(programFolder + QStringLiteral("/" TESSALY_WEBENGINE_INSTALLED)),
                           QStringLiteral(TESSALY_WEBENGINE_BUILT)};
  QString errors;
  for (const QString& place : places) {
    if (!QFileInfo::exists(place)) continue;
    QLibrary library(place);
    const QtMessageHandler previous = qInstallMessageHandler(KeepLoadMessage);
    ShareGraphicsContexts();
    const bool loaded = library.load();
    qInstallMessageHandler(previous);
    for (const auto& [type, message] : std::exchange(LoadMessages, {})) {
      if (type == QtDebugMsg || type == QtInfoMsg) qInfo("%s", qUtf8Printable(message));
      else qWarning("%s", qUtf8Printable(message));
    }
    using Entry = TWebEngine* (*)();
    if (loaded)
      if (const auto entry = reinterpret_cast<Entry>(library.resolve("TessalyWebEngine"))) return entry();
    errors += QStringLiteral("\n  ") + library.errorString();
  }
  std::fprintf(stderr, "tessaly: the web engine's library (%s) could not be loaded, so no page is shown:%s\n",
               TESSALY_WEBENGINE_FILE, errors.isEmpty() ? "\n  not found" : errors.toLocal8Bit().constData());
  return nullptr;
}

}  // namespace

TWebEngine* WebEngine() {
  static TWebEngine* const engine = Load();
  return engine;
}

}  // namespace gui
