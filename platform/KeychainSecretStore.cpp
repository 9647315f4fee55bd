/*
 * Reads, writes and removes secrets in the desktop keyring through QtKeychain jobs, which are run
 * on the application's main thread. read(), write() and remove() block: runOnMainThread() moves
 * the work there if needed, and waitForJob() runs a nested loop until an answer or the time-out.
 * writeLater() starts a job without a nested loop and reports through a callback, where a shared
 * flag lets only the first of answer and time-out count. Both routes put their result into an
 * Outcome, which describeFailure() turns into an Error, asking availability() over D-Bus when the
 * library's code is too vague.
 */
#include "platform/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/MainLoop.h"

namespace sx {
namespace {

using std::chrono::milliseconds;

// What a finished (or abandoned) keychain job left behind.
struct Outcome {
    // When this and quitting are both false, the time-out came first; describeFailure() relies on
    // that.
    bool finished = false;
    bool quitting = false;  // the loop could not run: the program is quitting
    QKeychain::Error code = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// The action completes a sentence: "saved in the keyring" gives "The secret could not be saved in
// the keyring." The reason goes under its own key.
Error keychainError(KeychainSecretStore::ErrorCode code, const std::string& action,
                    std::string reason) {
    Error e(KeychainSecretStore::kErrorDomain, code, std::move(reason));
    e.userInfo[Error::kLocalizedDescriptionKey] = "The secret could not be " + action + ".";
    return e;
}

// Runs one job on the current (main) thread and waits for it in a nested
// loop. The job belongs to the application object and deletes itself once
// finished, so a wait that times out leaves nothing dangling: the handler
// below dies with the loop and a late answer goes nowhere.
Outcome waitForJob(QKeychain::Job* job, milliseconds timeout) {
    Outcome out;
    // Declared after out, so it is destroyed first and the handler that writes to out is
    // disconnected in time.
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        out.finished = true;
        out.code = done->error();
        out.message = done->errorString();
        // Only a read job carries data; for the other kinds the cast gives null and data stays
        // empty.
        if (auto reader = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            out.data = reader->binaryData();
        }
        loop.quit();
    });
    // Bound to the loop, so the timer does nothing once the loop is gone.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    // Without a keyring the job has to fail; the fallback would keep the secret unencrypted.
    job->setInsecureFallback(false);
    job->start();  // queued, so it cannot finish before the loop runs
    // A loop that cannot even start (-1) means the application is quitting.
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0 && !out.finished) out.quitting = true;
    return out;
}

// Jobs live on the main thread: qtkeychain's queue and libsecret's callbacks
// run there, whichever thread asked.
std::optional<Outcome> runOnMainThread(const std::function<QKeychain::Job*(QObject*)>& makeJob,
                                       milliseconds timeout) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return std::nullopt;
    auto work = [&] { return waitForJob(makeJob(app), timeout); };
    // A blocking queued call to the current thread would deadlock, so the main thread runs the
    // work directly.
    if (QThread::currentThread() == app->thread()) return work();
    Outcome out;
    // The calling thread sleeps until the lambda has run, which is why it may capture locals by
    // reference. The main thread has to be processing events for this to return.
    if (!QMetaObject::invokeMethod(
            app, [&] { out = work(); }, Qt::BlockingQueuedConnection)) {
        return std::nullopt;
    }
    return out;
}

// Goes from the outermost cause inward: no wait at all, a loop that could not run, no answer, then
// the code of the answer. The order matters, as an unfinished outcome still has NoError as its
// code.
Error describeFailure(const std::optional<Outcome>& outcome, const std::string& action,
                      milliseconds timeout) {
    using Code = KeychainSecretStore::ErrorCode;
    if (!outcome) {
        return keychainError(Code::kNoMainLoop, action, "the program has no main loop running");
    }
    if (outcome->quitting) {
        return keychainError(Code::kQuitting, action, "the program is quitting");
    }
    if (!outcome->finished) {
        // Whole seconds by integer division: 30000 ms reads as 30 seconds.
        return keychainError(Code::kTimedOut, action,
                             "the keyring did not answer within " +
                                 std::to_string(timeout.count() / 1000) + " seconds");
    }
    const std::string message = outcome->message.toStdString();
    switch (outcome->code) {
        case QKeychain::NoBackendAvailable:
            return keychainError(Code::kNoKeyring, action, "no keyring is available: " + message);
        case QKeychain::AccessDenied:
            return keychainError(Code::kAccessDenied, action,
                                 "the keyring is locked or refused access: " + message);
        default:
            break;
    }
    // The library folds "nobody is there" and "locked" into a generic
    // failure; ask the bus which it was.
    switch (KeychainSecretStore::availability()) {
        case KeychainSecretStore::Availability::NoSessionBus:
            return keychainError(Code::kNoKeyring, action,
                                 "no keyring answers: there is no session bus (" + message + ")");
        case KeychainSecretStore::Availability::NoService:
            return keychainError(Code::kNoKeyring, action,
                                 "no keyring answers on the session bus (" + message + ")");
        case KeychainSecretStore::Availability::Locked:
            return keychainError(
                Code::kAccessDenied, action,
                "the keyring is locked or has no default collection (" + message + ")");
        // The bus shows nothing wrong, so the library's own message is the best reason left.
        case KeychainSecretStore::Availability::Ready:
            break;
    }
    return keychainError(Code::kFailed, action, message);
}

// The keyring stores text, and stops at the first NUL.
bool isStorableText(const std::string& s) {
    if (s.find('\0') != std::string::npos) return false;
    QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    // Invalid bytes do not survive the round trip: FF decodes to U+FFFD, which encodes as EF BF BD
    // and no longer matches.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service, milliseconds writeTimeout,
                                         milliseconds readTimeout)
    : service_(std::move(service)), writeTimeout_(writeTimeout), readTimeout_(readTimeout) {}

std::optional<std::string> KeychainSecretStore::read(const std::string& key, Error* error) {
    const QString service = QString::fromStdString(service_);
    // The lambda runs on the main thread, so the job is created there. Capturing by reference
    // holds because this call does not return before the work is over.
    auto outcome = runOnMainThread(
        [&](QObject* owner) {
            auto job = new QKeychain::ReadPasswordJob(service, owner);
            job->setKey(QString::fromStdString(key));
            return job;
        },
        readTimeout_);
    if (outcome && outcome->finished) {
        if (outcome->code == QKeychain::NoError) {
            return std::string(outcome->data.constData(),
                               static_cast<size_t>(outcome->data.size()));
        }
        // A locked keyring hides its entries rather than refusing; only an
        // open one can say that there is nothing under the key.
        if (outcome->code == QKeychain::EntryNotFound && availability() != Availability::Locked) {
            // Leaves the error slot untouched, which is how a caller tells a missing entry from a
            // failure; the slot should therefore start out empty.
            return std::nullopt;
        }
    }
    // A missing entry in a locked keyring also ends here. describeFailure() asks for the
    // availability again and, if it is still locked, reports kAccessDenied.
    setError(error, describeFailure(outcome, "read from the keyring", readTimeout_));
    return std::nullopt;
}

bool KeychainSecretStore::write(const std::string& key, const std::string& secret, Error* error) {
    const std::string action = "saved in the keyring";
    // Refused before a job exists, so what is already stored under the key stays as it was.
    if (!isStorableText(secret)) {
        setError(error, keychainError(kNotText, action,
                                      "the secret is not text (invalid UTF-8 or a NUL byte)"));
        return false;
    }
    const QString service = QString::fromStdString(service_);
    auto outcome = runOnMainThread(
        [&](QObject* owner) {
            auto job = new QKeychain::WritePasswordJob(service, owner);
            job->setKey(QString::fromStdString(key));
            job->setTextData(QString::fromStdString(secret));
            return job;
        },
        writeTimeout_);
    if (outcome && outcome->finished && outcome->code == QKeychain::NoError) return true;
    // A time-out does not cancel the job, so kTimedOut is no proof that nothing was stored.
    setError(error, describeFailure(outcome, action, writeTimeout_));
    return false;
}

bool KeychainSecretStore::remove(const std::string& key, Error* error) {
    const QString service = QString::fromStdString(service_);
    auto outcome = runOnMainThread(
        [&](QObject* owner) {
            auto job = new QKeychain::DeletePasswordJob(service, owner);
            job->setKey(QString::fromStdString(key));
            return job;
        },
        writeTimeout_);
    // A key that was not there counts as removed, so removing twice succeeds.
    if (outcome && outcome->finished &&
        (outcome->code == QKeychain::NoError || outcome->code == QKeychain::EntryNotFound)) {
        return true;
    }
    setError(error, describeFailure(outcome, "removed from the keyring", writeTimeout_));
    return false;
}

// The job's signal and a timer take the place of the nested loop; either one passes the result to
// report, which hands it to done by way of runOnMain(). An empty done is allowed.
void KeychainSecretStore::writeLater(const std::string& key, const std::string& secret,
                                     WriteCompletion done) {
    const std::string action = "saved in the keyring";
    // Owns the callback and is copied into the handlers below, so it lasts beyond this call.
    auto report = [done = std::move(done)](bool stored, Error error) {
        runOnMain([done, stored, error = std::move(error)] {
            if (done) done(stored, error);
        });
    };
    if (!isStorableText(secret)) {
        Error e =
            keychainError(kNotText, action, "the secret is not text (invalid UTF-8 or a NUL byte)");
        runLater([report, e] { report(false, e); });
        return;
    }
    if (!QCoreApplication::instance()) {
        qWarning("keyring: no application object; a secret cannot be saved");
        return;
    }
    // Captures copies and not the store itself, so the store may be destroyed before the keyring
    // answers.
    runOnMain([service = QString::fromStdString(service_), key = QString::fromStdString(key),
               secret = QString::fromStdString(secret), timeout = writeTimeout_, action,
               report]() mutable {
        QCoreApplication* app = QCoreApplication::instance();
        // Whichever comes first, the keyring's answer or the time-out, reports.
        auto reported = std::make_shared<bool>(false);
        auto job = new QKeychain::WritePasswordJob(service, app);
        job->setKey(key);
        job->setTextData(secret);
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        // With app as the context, both handlers run on its thread, so the shared flag needs no
        // lock.
        QObject::connect(job, &QKeychain::Job::finished, app,
                         [reported, report, action, timeout](QKeychain::Job* finished) {
                             // An answer after the time-out is dropped here, though the secret may
                             // have been stored all the same.
                             if (*reported) return;
                             *reported = true;
                             // Rebuilds what a blocking wait would have returned, so that
                             // describeFailure() serves both routes.
                             Outcome out;
                             out.finished = true;
                             out.code = finished->error();
                             out.message = finished->errorString();
                             if (out.code == QKeychain::NoError) {
                                 report(true, Error());
                             } else {
                                 report(false, describeFailure(out, action, timeout));
                             }
                         });
        QTimer::singleShot(timeout, app, [reported, report, action, timeout] {
            // The timer is not stopped by an answer; it still fires and finds the flag set.
            if (*reported) return;
            *reported = true;
            // A fresh Outcome is neither finished nor quitting, which describeFailure() reads as a
            // time-out.
            report(false, describeFailure(Outcome{}, action, timeout));
        });
        job->start();
    });
}

// Asks in three steps: is the service there, which collection is the default, is that one locked.
// The time-out holds for each call, so 2000 ms allows up to 6000 ms in all. In the last two steps
// an error or an empty reply counts as Locked, not as Ready.
KeychainSecretStore::Availability KeychainSecretStore::availability(milliseconds timeout) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Availability::NoSessionBus;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    auto call = [&](const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // Block waits without an event loop, so no other handler runs on this thread meanwhile.
        return bus.call(message, QDBus::Block, static_cast<int>(timeout.count()));
    };
    // Ping wakes a service that is started on demand and says whether it is there.
    QDBusMessage ping =
        call(QStringLiteral("/org/freedesktop/secrets"),
             QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"), {});
    if (ping.type() != QDBusMessage::ReplyMessage) return Availability::NoService;

    // Secrets go to the collection behind the "default" alias; "/" means none.
    QDBusMessage alias = call(QStringLiteral("/org/freedesktop/secrets"),
                              QStringLiteral("org.freedesktop.Secret.Service"),
                              QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty()) {
        return Availability::Locked;
    }
    const QString collection = alias.arguments().first().value<QDBusObjectPath>().path();
    // A reply of another type converts to an empty path, so it is caught here as well.
    if (collection.isEmpty() || collection == QLatin1String("/")) return Availability::Locked;

    QDBusMessage locked =
        call(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    if (locked.type() != QDBusMessage::ReplyMessage || locked.arguments().isEmpty()) {
        return Availability::Locked;
    }
    // The Get call wraps the property in a D-Bus variant, so it is unwrapped before the boolean is
    // read.
    const QVariant value = locked.arguments().first().value<QDBusVariant>().variant();
    return value.toBool() ? Availability::Locked : Availability::Ready;
}

}  // namespace sx
