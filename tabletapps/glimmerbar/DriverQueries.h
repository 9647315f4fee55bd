#pragma once
// Answers to programs that ask the session bus about a tablet driver: one
// method per event pair the indicator answers (get data, count elements,
// create element, delete, set data, and the other vendor's driver event).
//
// When the other vendor's driver runs (it owns kOtherDriverService on the
// session bus), each call is forwarded to it with its parameters and its
// answer passed back; GetData's version is then raised to at least
// kMinimumVersion. When it does not run, GetData answers kOwnVersion, the
// four element calls answer 0, and DriverEvent is refused with the error
// kNoDriverError, since only that driver could answer it; a caller is told
// at once rather than left waiting.

#include <QDBusContext>
#include <QObject>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>

namespace sx {

inline constexpr const char* kDriverQueriesService = "com.Stylorant.Glimmerbar";
inline constexpr const char* kDriverQueriesPath = "/com/Stylorant/Glimmerbar";
inline constexpr const char* kDriverQueriesInterface = "com.Stylorant.Glimmerbar.DriverQueries";
inline constexpr const char* kOtherDriverService = "com.wacom.TabletDriver";
inline constexpr const char* kNoDriverError = "com.Stylorant.Glimmerbar.Error.NoDriver";
inline constexpr int32_t kOwnVersion = 0x06150000;
inline constexpr int32_t kMinimumVersion = 0x044B0000;

// The version GetData answers: the forwarded one raised to the minimum (as
// signed numbers), else our own.
int32_t driverVersionAnswer(std::optional<int32_t> forwarded);

class DriverQueries : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.Stylorant.Glimmerbar.DriverQueries")
public:
    // Forwards `method` with `parameters` to the other driver: none when it
    // does not run or did not answer.
    using Forwarder = std::function<std::optional<QVariant>(const QString& method,
                                                            const QVariantList& parameters)>;
    explicit DriverQueries(Forwarder forwarder, QObject* parent = nullptr);

    // Forwards over the session bus to kOtherDriverService.
    static Forwarder sessionBusForwarder();

public slots:
    int GetData(const QVariantList& parameters);
    int CountElements(const QVariantList& parameters);
    int CreateElement(const QVariantList& parameters);
    int Delete(const QVariantList& parameters);
    int SetData(const QVariantList& parameters);
    QVariant DriverEvent(const QVariantList& parameters);

private:
    int element(const QString& method, const QVariantList& parameters);
    Forwarder forwarder_;
};

}  // namespace sx
