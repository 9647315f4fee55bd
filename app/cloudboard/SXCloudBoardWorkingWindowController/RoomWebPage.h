#pragma once
// The room page in its web engine page, and the bridge through which the page
// posts its script messages.
//
// Rules:
// - Only http(s) pages on the configured server's host load, in the main
//   frame and in sub-frames alike; plain http only when that host is a
//   loopback host. A main-frame navigation to another http(s) address opens
//   in the system browser instead; anything else (file:, data:, custom
//   schemes) is refused. Every refusal is logged with the address stripped
//   of its query.
// - New windows are refused: the page gets no window object back.
// - The page sees window.webkit.messageHandlers.<name>.postMessage(text) for
//   the three handler names. The shim that provides it runs in the main frame
//   only and holds a secret of this page; the bridge takes a message only
//   with that secret, while the main frame shows the configured host, and
//   for a handler that has not been removed. Everything else is dropped and
//   logged.
// - A body that is not a text reaches the receiver as an empty text.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <set>
#include <string>
#include <utility>

class QWebChannel;

namespace sx {

// The script-message handler names the room page talks through.
inline constexpr const char* kRoomScriptHandlerNames[] = {"Mobile", "Disconnected",
                                                          "InvalidWhiteboardSize"};

enum class RoomNavigation { Load, OpenInBrowser, Refuse };

// What becomes of a navigation to url for a room served from serverHost.
RoomNavigation roomNavigationFor(const QUrl& url, const QString& serverHost, bool isMainFrame);

// The secret-holding script that gives the page its message handlers, to run
// after qwebchannel.js at document creation.
QString roomScriptShim(const QString& secret);

class RoomScriptBridge : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const std::string& name, const std::string& body)>;
    RoomScriptBridge(QWebEnginePage* page, QString serverHost, QString secret, Receiver receiver,
                     QObject* parent = nullptr);

    void removeHandler(const std::string& name) { handlers_.erase(name); }
    bool hasHandler(const std::string& name) const { return handlers_.count(name) > 0; }

    // Called by the page through the channel.
    Q_INVOKABLE void postMessage(const QString& secret, const QString& name, const QString& body);

private:
    QWebEnginePage* page_;  // the parent's page; outlives the bridge
    QString serverHost_;
    QString secret_;
    Receiver receiver_;
    std::set<std::string> handlers_;
};

class RoomWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    struct Hooks {
        // The page's alert and confirmation; confirm answers true for Done.
        std::function<void(const QString& text)> alert;
        std::function<bool(const QString& text)> confirm;
        // The system browser; QDesktopServices unless a test hands in another.
        std::function<void(const QUrl& url)> openInBrowser;
        std::function<QStringList()> chooseFiles;
    };

    // Serves the room of serverHost; the page gets a channel and the shim.
    RoomWebPage(QString serverHost, Hooks hooks, RoomScriptBridge::Receiver receiver,
                QObject* parent = nullptr);
    ~RoomWebPage() override;

    RoomScriptBridge& bridge() { return *bridge_; }
    const QString& serverHost() const { return serverHost_; }
    // Whether a main-frame navigation was refused since the last call: the
    // failed load it causes is ours, not the network's.
    bool takeRefusedNavigation() { return std::exchange(refusedNavigation_, false); }
    // The page's alerts and confirmations stop reaching the window.
    void detachInterface() { hooks_.alert = nullptr, hooks_.confirm = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    QString serverHost_;
    Hooks hooks_;
    QWebChannel* channel_ = nullptr;      // child
    RoomScriptBridge* bridge_ = nullptr;  // child
    bool refusedNavigation_ = false;
};

}  // namespace sx
