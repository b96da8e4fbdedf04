#include "gui/WebEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QList>
#include <QStringList>
#include <cstdio>
#include <utility>

namespace gui {
namespace {

// Qt's web engine warns when it is loaded after the application object was made, in case the
// program did not ask for shared graphics contexts in time. This program always does
// (PrepareApplication), so that warning would only mislead; the other messages of the load are
// told after it.
QList<std::pair<QtMsgType, QString>> LoadMessages;
void KeepLoadMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (!message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")))
    LoadMessages.append({type, message});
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
