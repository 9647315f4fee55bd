/*
 * Hosts the room's web page, decides which addresses it may load and passes its script messages to
 * the program. RoomWebPage draws one random secret, gives it to the bridge and writes it into a
 * script that runs before the page's own; that script offers window.webkit.messageHandlers and
 * sends each post over a QWebChannel. RoomScriptBridge checks the secret, the shown address and
 * the handler's name before it calls the receiver. roomNavigationFor holds the host rule for both
 * navigation and messages, so a change there affects both.
 */
#include "app/cloudboard/SXCloudBoardWorkingWindowController/RoomWebPage.h"

#include <QDesktopServices>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtDebug>

#include "platform/hub/HubConnection.h"

namespace sx {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString freshSecret() {
    QByteArray bytes(24, Qt::Uninitialized);
    // fillRange counts in 32-bit words: 24 bytes are 6 words. The size must stay a multiple of 4,
    // or the last bytes would remain uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    // 24 bytes become 32 characters of letters, digits, "-" and "_".
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString webChannelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Without the library the shim still installs its handlers but returns before it connects, so
    // posts pile up in its queue and none arrives.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cloud board: qwebchannel.js is missing; the room page cannot post messages");
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

}  // namespace

RoomNavigation roomNavigationFor(const QUrl& url, const QString& serverHost, bool isMainFrame) {
    const QString scheme = url.scheme().toLower();
    // about:blank is where every frame starts; it carries nothing.
    if (url.toString() == QStringLiteral("about:blank")) return RoomNavigation::Load;
    const bool web = scheme == QStringLiteral("https") || scheme == QStringLiteral("http");
    if (!web) return RoomNavigation::Refuse;
    // An empty server host matches nothing; otherwise an address without a host would count as the
    // room's.
    const bool sameHost =
        !serverHost.isEmpty() && url.host().compare(serverHost, Qt::CaseInsensitive) == 0;
    // Plain http loads only from a loopback host. The room's own host over http goes to the
    // browser from the main frame and is refused in a subframe.
    const bool secureEnough = scheme == QStringLiteral("https") || isLoopbackHost(url.host());
    if (sameHost && secureEnough) return RoomNavigation::Load;
    // A foreign address embedded in a subframe must not make a browser window pop up, so only the
    // main frame hands over.
    return isMainFrame ? RoomNavigation::OpenInBrowser : RoomNavigation::Refuse;
}

QString roomScriptShim(const QString& secret) {
    // Messages posted before the channel is up wait in a queue, so a page
    // that posts during its own start-up loses nothing.
    QString names;
    // The list ends in a comma, which a JavaScript array literal takes without an extra element.
    // The names go in unescaped, so they must hold no quote or backslash.
    for (const char* name : kRoomScriptHandlerNames)
        names += QStringLiteral("\"%1\",").arg(QString::fromLatin1(name));
    // The secret is quoted by way of JSON: a one-element array ["abc"] loses its first and last
    // character and leaves "abc" with its quotes. A body that is not a string is sent as empty
    // text. Queued posts go out in their order once the channel is up.
    return QStringLiteral(R"JS(
(function () {
  var secret = %1;
  var names = [%2];
  var bridge = null;
  var waiting = [];
  function send(name, body) {
    var text = (typeof body === "string") ? body : "";
    if (bridge) bridge.postMessage(secret, name, text); else waiting.push([name, text]);
  }
  var handlers = {};
  names.forEach(function (name) {
    handlers[name] = Object.freeze({ postMessage: function (body) { send(name, body); } });
  });
  window.webkit = window.webkit || {};
  window.webkit.messageHandlers = Object.freeze(handlers);
  if (typeof QWebChannel === "undefined" || typeof qt === "undefined") return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.roomBridge;
    waiting.forEach(function (m) { bridge.postMessage(secret, m[0], m[1]); });
    waiting = [];
  });
})();
)JS")
        .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{secret})
                                   .toJson(QJsonDocument::Compact)
                                   .mid(1)
                                   .chopped(1)),
             names);
}

RoomScriptBridge::RoomScriptBridge(QWebEnginePage* page, QString serverHost, QString secret,
                                   Receiver receiver, QObject* parent)
    : QObject(parent),
      page_(page),
      serverHost_(std::move(serverHost)),
      secret_(std::move(secret)),
      receiver_(std::move(receiver)) {
    for (const char* name : kRoomScriptHandlerNames) handlers_.insert(name);
}

void RoomScriptBridge::postMessage(const QString& secret, const QString& name,
                                   const QString& body) {
    // This is the address the page shows when the message arrives, which may have changed since
    // the script posted it.
    const QUrl shown = page_->url();
    if (secret != secret_) {
        qWarning("cloud board: a script message without the page's secret was dropped (%s)",
                 qPrintable(hub::HubConnection::loggableUrl(shown)));
        return;
    }
    // The main-frame flag only chooses between the two refusals, and anything but Load drops the
    // message. about:blank counts as Load, so it is excluded by its scheme.
    if (roomNavigationFor(shown, serverHost_, true) != RoomNavigation::Load ||
        shown.scheme() == QStringLiteral("about")) {
        qWarning("cloud board: a script message from %s was dropped: not the room's host",
                 qPrintable(hub::HubConnection::loggableUrl(shown)));
        return;
    }
    const std::string handler = name.toStdString();
    if (!handlers_.count(handler)) {
        qInfo("cloud board: a script message to the removed or unknown handler \"%s\" was dropped",
              handler.c_str());
        return;
    }
    if (receiver_) receiver_(handler, body.toStdString());
}

RoomWebPage::RoomWebPage(QString serverHost, Hooks hooks, RoomScriptBridge::Receiver receiver,
                         QObject* parent)
    : QWebEnginePage(parent), serverHost_(std::move(serverHost)), hooks_(std::move(hooks)) {
    // One secret serves the page object for its whole life, across reloads too; the bridge and the
    // shim must get the same one.
    const QString secret = freshSecret();
    channel_ = new QWebChannel(this);
    // The page is the bridge's parent as well as its page_, so the bridge is deleted with the page
    // it reads.
    bridge_ = new RoomScriptBridge(this, serverHost_, secret, std::move(receiver), this);
    channel_->registerObject(QStringLiteral("roomBridge"), bridge_);
    // Must be the same world as the shim's below, or the shim would not find the `qt` transport
    // object.
    setWebChannel(channel_, QWebEngineScript::MainWorld);

    QWebEngineScript shim;
    shim.setName(QStringLiteral("roomMessageHandlers"));
    // Early enough that the handlers exist when the page's first script looks for them.
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    // Subframes get neither the handlers nor the secret.
    shim.setRunsOnSubFrames(false);
    // The library comes first because the shim tests for QWebChannel as soon as it runs.
    shim.setSourceCode(webChannelScript() + roomScriptShim(secret));
    scripts().insert(shim);
}

RoomWebPage::~RoomWebPage() = default;

bool RoomWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    const RoomNavigation navigation = roomNavigationFor(url, serverHost_, isMainFrame);
    // Set for a main-frame address handed to the browser as well as for a refused one; subframes
    // leave it as it is.
    if (isMainFrame && navigation != RoomNavigation::Load) refusedNavigation_ = true;
    switch (navigation) {
        case RoomNavigation::Load:
            return true;
        case RoomNavigation::OpenInBrowser:
            qInfo("cloud board: %s is not the room's host; it opens in the browser",
                  qPrintable(hub::HubConnection::loggableUrl(url)));
            // The hook replaces the desktop's browser call entirely; only without one is openUrl
            // tried, and its failure is just logged.
            if (hooks_.openInBrowser)
                hooks_.openInBrowser(url);
            else if (!QDesktopServices::openUrl(url))
                qWarning("cloud board: the browser did not take %s",
                         qPrintable(hub::HubConnection::loggableUrl(url)));
            return false;
        case RoomNavigation::Refuse:
            qWarning("cloud board: the room page may not load %s",
                     qPrintable(hub::HubConnection::loggableUrl(url)));
            return false;
    }
    return false;
}

QWebEnginePage* RoomWebPage::createWindow(WebWindowType) {
    qWarning("cloud board: the room page asked for a new window; refused");
    // Null tells Qt WebEngine that there is no page for the new window, so none opens.
    return nullptr;
}

void RoomWebPage::javaScriptAlert(const QUrl&, const QString& msg) {
    if (hooks_.alert) hooks_.alert(msg);
}

bool RoomWebPage::javaScriptConfirm(const QUrl&, const QString& msg) {
    // Without a hook the page's question is answered as if the user had cancelled.
    return hooks_.confirm ? hooks_.confirm(msg) : false;
}

QStringList RoomWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
    // The selection mode, suggested names and accepted types are not passed to the hook; an empty
    // list means that nothing was chosen.
    return hooks_.chooseFiles ? hooks_.chooseFiles() : QStringList();
}

}  // namespace sx
