/*
 * Answers tablet driver queries by handing each one to a forwarder function and falling back to a
 * fixed reply when that gives nothing. The forwarder is passed in, so the slots know nothing of
 * the bus behind it; sessionBusForwarder supplies the one that makes real D-Bus calls. An empty
 * forwarder counts as no answer.
 */
#include "tabletapps/glimmerbar/DriverQueries.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include <algorithm>

namespace sx {

// With a minimum of 0x044B0000, a forwarded 0x04000000 is raised to it and 0x05000000 passes
// unchanged; a negative number is raised too.
int32_t driverVersionAnswer(std::optional<int32_t> forwarded) {
    if (!forwarded) return kOwnVersion;
    return std::max(*forwarded, kMinimumVersion);
}

DriverQueries::DriverQueries(Forwarder forwarder, QObject* parent)
    : QObject(parent), forwarder_(std::move(forwarder)) {}

DriverQueries::Forwarder DriverQueries::sessionBusForwarder() {
    return [](const QString& method, const QVariantList& parameters) -> std::optional<QVariant> {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface() ||
            !bus.interface()->isServiceRegistered(kOtherDriverService).value())
            return std::nullopt;
        QDBusInterface driver(kOtherDriverService, "/", QString(), bus);
        // The other driver may ask its user; a minute is the most we wait.
        driver.setTimeout(60'000);
        // Blocks the calling thread until the reply or the timeout. An error, a timeout and a
        // reply without arguments all count as no answer.
        const QDBusMessage reply = driver.call(method, parameters);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qWarning("Glimmerbar: the other tablet driver did not answer %s", qPrintable(method));
            return std::nullopt;
        }
        return reply.arguments().first();
    };
}

// An answer of a type that cannot become an int is dropped, which gives our own version, not the
// minimum.
int DriverQueries::GetData(const QVariantList& parameters) {
    std::optional<int32_t> forwarded;
    if (forwarder_)
        if (const auto answer = forwarder_("GetData", parameters);
            answer && answer->canConvert<int>())
            forwarded = answer->toInt();
    return driverVersionAnswer(forwarded);
}

// A caller cannot tell this fallback 0 from a 0 the driver sent.
int DriverQueries::element(const QString& method, const QVariantList& parameters) {
    if (forwarder_)
        if (const auto answer = forwarder_(method, parameters); answer && answer->canConvert<int>())
            return answer->toInt();
    return 0;
}

int DriverQueries::CountElements(const QVariantList& p) {
    return element("CountElements", p);
}
int DriverQueries::CreateElement(const QVariantList& p) {
    return element("CreateElement", p);
}
int DriverQueries::Delete(const QVariantList& p) {
    return element("Delete", p);
}
int DriverQueries::SetData(const QVariantList& p) {
    return element("SetData", p);
}

QVariant DriverQueries::DriverEvent(const QVariantList& parameters) {
    if (forwarder_)
        if (auto answer = forwarder_("DriverEvent", parameters)) return *answer;
    // Only a call from the bus has a message to refuse; once the error is sent, Qt does not send
    // the empty value returned below as a second reply.
    if (calledFromDBus())
        sendErrorReply(kNoDriverError, "no tablet driver of the other vendor runs");
    return {};
}

}  // namespace sx
