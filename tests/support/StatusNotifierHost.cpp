/*
 * Plays the tray's watcher on the session bus and acts as the user's mouse towards a docked
 * program. The constructor exports this object and claims the watcher's name; a docking program
 * then calls RegisterStatusNotifierItem, which stores the name that waitForItem returns. A test
 * passes that name to clickMenuEntry or activateItem, which send calls to the program's own
 * objects. Failures in the constructor are kept in error_, while the click methods report theirs
 * through why, which must not be null.
 */
#include "tests/support/StatusNotifierHost.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QList>
#include <QVariantMap>

#include "platform/MainLoop.h"

namespace sx::test {

namespace {
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Where a docked item's menu answers, in the menu protocol's interface.
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
// Where a docked item itself answers.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// Menu entries are numbered from 1 in the order they were made; a program's
// status menu has a handful.
constexpr int kEntriesLookedAt = 200;
constexpr int kCallTimeoutMs = 5000;
}  // namespace

StatusNotifierHost::StatusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        error_ = "no session bus: " + bus.lastError().message().toStdString();
        return;
    }
    // Exported before the name is claimed, so that a program that sees the name appear finds the
    // object already there. The slots and properties answer under their C++ names, so renaming one
    // changes the D-Bus interface.
    if (!bus.registerObject(
            kWatcherPath, this,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        error_ = "the watcher's object could not be registered";
        return;
    }
    // Kept apart from isOpen(): when the name is taken, the object is exported all the same and
    // the destructor must still remove it.
    registered_ = true;
    if (!bus.registerService(kWatcherService)) {
        error_ = "another tray holds " + kWatcherService.toStdString();
    }
}

StatusNotifierHost::~StatusNotifierHost() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name is given back only if this host got it; otherwise another watcher holds it.
    if (isOpen()) bus.unregisterService(kWatcherService);
    if (registered_) bus.unregisterObject(kWatcherPath);
}

void StatusNotifierHost::RegisterStatusNotifierItem(const QString& service) {
    // A later item replaces an earlier one and nothing clears it, so waitForItem returns at once
    // when an item has docked before.
    item_ = service;
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString& service) {
    (void)service;
}

std::optional<QString> StatusNotifierHost::waitForItem(double timeoutSeconds) {
    if (!waitUntil([this] { return item_.has_value(); }, timeoutSeconds)) return std::nullopt;
    return item_;
}

// Works in two steps: asks the menu for the labels of entries 1 to 200 in one call, then sends a
// click to the entry whose label matches. The numbers must be looked up because the caller knows
// only the label.
bool StatusNotifierHost::clickMenuEntry(const QString& service, const QString& label,
                                        std::string* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QList<int> ids;
    for (int id = 1; id <= kEntriesLookedAt; ++id) ids.append(id);
    QDBusMessage ask = QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface,
                                                      QStringLiteral("GetGroupProperties"));
    // Asks for the label alone, which keeps the reply small.
    ask.setArguments({QVariant::fromValue(ids), QStringList{QStringLiteral("label")}});
    // Blocks this thread for up to 5 seconds, so the menu must belong to another process or thread
    // that can answer meanwhile.
    const QDBusMessage answer = bus.call(ask, QDBus::Block, kCallTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        *why = "the menu did not answer: " + answer.errorMessage().toStdString();
        return false;
    }
    // a(ia{sv}): each entry's number and the properties asked for.
    const QDBusArgument entries = answer.arguments().first().value<QDBusArgument>();
    // When several entries carry the same label, the last one in the reply wins.
    std::optional<int> found;
    QStringList labels;
    entries.beginArray();
    while (!entries.atEnd()) {
        int id = 0;
        QVariantMap properties;
        entries.beginStructure();
        entries >> id >> properties;
        entries.endStructure();
        // The protocol marks a mnemonic with "_" where Qt has "&".
        const QString shown = properties.value(QStringLiteral("label")).toString();
        // Collected for the error text, so that a failed lookup shows what the menu did offer.
        labels << shown;
        // The caller writes the label as the program does in Qt: "&Quit" is compared as "_Quit".
        if (shown == QString(label).replace('&', '_')) found = id;
    }
    entries.endArray();
    if (!found) {
        *why = "no entry labelled " + label.toStdString() + " among " +
               labels.join(", ").toStdString();
        return false;
    }
    QDBusMessage click =
        QDBusMessage::createMethodCall(service, kMenuPath, kMenuInterface, QStringLiteral("Event"));
    // The argument types must match the protocol's signature: int, string, variant, unsigned int.
    // QDBusVariant wraps the empty data so that it travels as a variant and not as a plain string,
    // and uint keeps the timestamp from going out as a signed int.
    click.setArguments({*found, QStringLiteral("clicked"),
                        QVariant::fromValue(QDBusVariant(QVariant(QString()))),
                        QVariant::fromValue(uint(0))});
    // Does not wait for a reply: true means the click was handed to the bus, not that the program
    // has acted on it.
    if (!bus.send(click)) {
        *why = "the click could not be sent: " + bus.lastError().message().toStdString();
        return false;
    }
    return true;
}

// Like the click in clickMenuEntry, this is sent without waiting, so a test must watch for the
// effect itself.
bool StatusNotifierHost::activateItem(const QString& service, std::string* why) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Where on the screen the click was; the item may place a window there.
    QDBusMessage click = QDBusMessage::createMethodCall(service, kItemPath, kItemInterface,
                                                        QStringLiteral("Activate"));
    click.setArguments({0, 0});
    if (!bus.send(click)) {
        *why = "the click could not be sent: " + bus.lastError().message().toStdString();
        return false;
    }
    return true;
}

}  // namespace sx::test
