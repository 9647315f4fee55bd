/*
 * Runs KeychainSecretStore against a real keyring and against two broken ones. Tests that need a
 * working keyring skip themselves when none answers, and each store gets its own random service
 * name. The two broken set-ups each need a process of their own: the first pass through such a
 * test prepares an environment, runs this program again in it and returns, and the copy falls
 * through to the checks below the branch. Failures are judged by the Error that is filled in,
 * since a missing entry and a failed read both give nullopt.
 */
#include "platform/KeychainSecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <random>

#include "platform/MainLoop.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/PrivateSessionBus.h"

using namespace sx;

namespace {

// Set in the copy of this program that checks the behaviour without a keyring.
constexpr const char* kNoKeyringRun = "SX_TEST_NO_KEYRING_RUN";

// A service name of our own, so that runs never see each other's entries.
std::string uniqueService() {
    return "org.example.sxtest." + std::to_string(std::random_device{}());
}

// The bus address is tested first, so availability() is not called at all when the variable is
// unset.
bool keyringAnswers() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") &&
           KeychainSecretStore::availability() == KeychainSecretStore::Availability::Ready;
}

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in; inside
// a helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_KEYRING()                                                           \
    if (!keyringAnswers())                                                               \
    GTEST_SKIP() << "needs a D-Bus session bus with an unlocked Secret Service keyring " \
                    "(gnome-keyring); scripts/test provides one"

}  // namespace

TEST(KeychainSecretStore, RoundTripsOnTheMainThread) {
    SKIP_WITHOUT_KEYRING();
    KeychainSecretStore store(uniqueService());
    const std::string key = "room password";
    Error error;
    // A missing entry is no failure: the result is nullopt and the error keeps its empty domain.
    EXPECT_EQ(store.read(key, &error), std::nullopt);
    EXPECT_TRUE(error.domain.empty()) << "missing entry reported as " << error.failureReason();

    ASSERT_TRUE(store.write(key, "p\xC3\xA4ss w\xC3\xB6rd", &error)) << error.failureReason();
    EXPECT_EQ(store.read(key, &error), "p\xC3\xA4ss w\xC3\xB6rd") << error.failureReason();
    // Writing to a key that already has a value replaces it, so the read below gives only the
    // newer one.
    ASSERT_TRUE(store.write(key, "second", &error)) << error.failureReason();
    EXPECT_EQ(store.read(key), "second");

    KeychainSecretStore otherService(uniqueService());
    EXPECT_EQ(otherService.read(key), std::nullopt) << "services must not share entries";

    EXPECT_TRUE(store.remove(key, &error)) << error.failureReason();
    Error afterRemove;
    EXPECT_EQ(store.read(key, &afterRemove), std::nullopt);
    EXPECT_TRUE(afterRemove.domain.empty()) << afterRemove.failureReason();
    EXPECT_TRUE(store.remove(key)) << "removing what is gone succeeds";
}

TEST(KeychainSecretStore, WorksFromAnotherThreadWhileTheMainLoopRuns) {
    SKIP_WITHOUT_KEYRING();
    KeychainSecretStore store(uniqueService());
    bool wrote = false;
    std::optional<std::string> readBack;
    bool removed = false;
    // The lambda writes to locals of the test by reference. They are read only after wait() has
    // returned, so no lock is needed.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        wrote = store.write("token", "from a worker");
        readBack = store.read("token");
        removed = store.remove("token");
    }));
    QEventLoop loop;
    // Connected before start(), so the signal cannot be missed. It is emitted in the worker while
    // the loop belongs to the main thread, so quit() is queued and still arrives if the worker
    // ends before exec() begins.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(readBack, "from a worker");
    EXPECT_TRUE(removed);
}

TEST(KeychainSecretStore, RefusesSecretsThatAreNotText) {
    KeychainSecretStore store(uniqueService());
    // The length 3 is needed, as a string built from the bare literal would end at the zero byte.
    // The second sample is not valid UTF-8. No keyring is needed here, so the text check has to
    // win over kNoKeyring on a machine without one.
    for (const std::string& secret : {std::string("a\0b", 3), std::string("\xFF\xFE")}) {
        Error error;
        EXPECT_FALSE(store.write("k", secret, &error));
        EXPECT_EQ(error.code, KeychainSecretStore::kNotText);
        // The description may end up in a log or on screen, so it must not repeat the secret.
        EXPECT_EQ(error.localizedDescription().find(secret), std::string::npos);
    }
}

// The keyring library settles on its bus once per process, so the missing
// keyring is checked in a fresh copy of this program pointed at no bus.
TEST(KeychainSecretStore, WriteFailsAndSaysSoWhenNoKeyringAnswers) {
    if (!test::inFreshProcess(kNoKeyringRun)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sx-no-bus");
        const auto run = test::runInFreshProcess(kNoKeyringRun, env);
        EXPECT_TRUE(run.passed()) << run.output;
        return;
    }
    KeychainSecretStore store(uniqueService());
    Error error;
    EXPECT_FALSE(store.write("token", "never stored", &error));
    EXPECT_EQ(error.domain, KeychainSecretStore::kErrorDomain);
    EXPECT_EQ(error.code, KeychainSecretStore::kNoKeyring) << error.failureReason();
    EXPECT_NE(error.failureReason().find("no keyring"), std::string::npos) << error.failureReason();
    EXPECT_EQ(error.failureReason().find("never stored"), std::string::npos);

    Error readError;
    EXPECT_EQ(store.read("token", &readError), std::nullopt);
    EXPECT_EQ(readError.code, KeychainSecretStore::kNoKeyring) << readError.failureReason();

    // Stays empty until the callback runs, which tells "not reported yet" apart from "reported as
    // failed".
    std::optional<std::pair<bool, Error>> later;
    store.writeLater("token", "never stored",
                     [&](bool stored, const Error& e) { later.emplace(stored, e); });
    ASSERT_TRUE(waitUntil([&] { return later.has_value(); }, 30));
    EXPECT_FALSE(later->first);
    EXPECT_EQ(later->second.code, KeychainSecretStore::kNoKeyring) << later->second.failureReason();
}

TEST(KeychainSecretStore, WriteLaterReportsOnTheMainLoop) {
    SKIP_WITHOUT_KEYRING();
    KeychainSecretStore store(uniqueService());
    std::optional<bool> stored;
    store.writeLater("token", "written later", [&](bool ok, const Error& error) {
        EXPECT_TRUE(isMainThread());
        EXPECT_TRUE(ok) << error.failureReason();
        stored = ok;
    });
    // This asks whether the optional holds anything, not whether the write worked: the callback
    // must not have run inside writeLater().
    EXPECT_FALSE(stored) << "the caller does not wait";
    ASSERT_TRUE(waitUntil([&] { return stored.has_value(); }, 30));
    EXPECT_EQ(store.read("token"), "written later");
    EXPECT_TRUE(store.remove("token"));
}

// A keyring that takes calls and never answers (a hung daemon, a prompt
// nobody answers) must not hold the program up: writeLater() returns at once
// and reports the time-out, and a read gives up after its short time-out.
// Checked in a fresh copy of this program on a private bus, for the reason
// given above.
TEST(KeychainSecretStore, AKeyringThatNeverAnswersHoldsNothingUp) {
    constexpr const char* kStalledRun = "SX_TEST_STALLED_KEYRING_RUN";
    if (!test::inFreshProcess(kStalledRun)) {
        test::PrivateSessionBus bus;
        ASSERT_TRUE(bus.start()) << bus.failure();
        QProcess service;
        service.setProcessEnvironment(bus.environment());
        service.start(SX_STALLED_SECRET_SERVICE, {});
        // The stalled service prints a line once it is up. Starting the copy before that could
        // meet a bus with no service on it, which is a different failure from a time-out.
        ASSERT_TRUE(service.waitForReadyRead(10000)) << "the stalled service did not start";
        ASSERT_EQ(service.readLine().trimmed(), "ready");

        const auto run = test::runInFreshProcess(kStalledRun, bus.environment());
        EXPECT_TRUE(run.passed()) << run.output;
        service.kill();
        service.waitForFinished(5000);
        return;
    }
    using std::chrono::milliseconds;
    // The time-outs are far apart on purpose. At one tick per 10 ms, 1500 ms leaves room for about
    // 150 ticks, so asking for more than 50 allows for a slow machine, while a write that gave up
    // after 300 ms would reach only about 30.
    KeychainSecretStore store(uniqueService(), milliseconds(1500), milliseconds(300));

    std::optional<std::pair<bool, Error>> later;
    store.writeLater("token", "stuck", [&](bool ok, const Error& e) { later.emplace(ok, e); });
    EXPECT_FALSE(later) << "the caller does not wait";
    // The loop keeps turning while the keyring says nothing.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(10);
    ASSERT_TRUE(waitUntil([&] { return later.has_value(); }, 30));
    EXPECT_GT(turns, 50);
    EXPECT_FALSE(later->first);
    EXPECT_EQ(later->second.code, KeychainSecretStore::kTimedOut) << later->second.failureReason();

    Error readError;
    EXPECT_EQ(store.read("token", &readError), std::nullopt);
    EXPECT_EQ(readError.code, KeychainSecretStore::kTimedOut) << readError.failureReason();
}
