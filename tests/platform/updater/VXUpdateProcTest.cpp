// The updater end to end against a feed served on the loopback interface and
// a key pair made for the run: what is reported, when, on which thread, what
// is left in the save folder, and what is refused with a log line.

#include "platform/updater/VXUpdateProc.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "platform/MainLoop.h"
#include "tests/platform/updater/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
// Bounds every waitUntil in these tests, so that a check which never ends fails its test instead
// of hanging the run.
constexpr double kTimeout = 15;

// An Ed25519 key pair made for the run.
class TestKey {
public:
    // The length goes in as the buffer's size and comes back as the number of bytes written. The
    // buffer is a member with its own initializer, so it is ready before this body runs.
    TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        size_t length = publicKey_.size();
        EVP_PKEY_get_raw_public_key(key_.get(), publicKey_.data(), &length);
    }
    const UpdatePublicKey& publicKey() const { return publicKey_; }
    // Ed25519 takes the whole message in one call and no separate digest, hence the null digest
    // and the one-shot EVP_DigestSign. The result is 64 raw bytes, not text, which is the form the
    // server hands out.
    std::string sign(const std::string& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
        std::string signature(64, '\0');
        size_t length = signature.size();
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    UpdatePublicKey publicKey_{};
};

// Records every call with the thread it came on, and at UpdateFileReady
// whether the package was already in place.
class RecordingDelegate : public VXUpdateProcDelegate {
public:
    // The file is looked for during the call itself. Looking after the test has waited could not
    // tell a package that was in place from one that arrived a moment too late.
    void UpdateFileReady(const std::string& packagePath) override {
        record("UpdateFileReady");
        readyPath = packagePath;
        packageInPlace = fs::is_regular_file(packagePath);
    }
    void windowClosedUpdateAction() override { record("windowClosedUpdateAction"); }
    void windowClosedCancelAction() override { record("windowClosedCancelAction"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex);
        return calls_;
    }
    std::string readyPath;
    bool packageInPlace = false;
    bool offMain = false;

private:
    // Calls may come from any thread, so the list is guarded. offMain is never reset: a single
    // call off the main thread marks the whole run.
    void record(const char* name) {
        std::lock_guard lock(mutex);
        calls_.push_back(name);
        if (!isMainThread()) offMain = true;
    }
    mutable std::mutex mutex;
    std::vector<std::string> calls_;
};

// Lets every call queued to the main loop so far run.
void drainMainLoop() {
    bool ran = false;
    // The marker queues behind the calls already waiting, so once it has run they have run too. A
    // failed ASSERT here ends only this helper, not the test that called it.
    runLater([&] { ran = true; });
    ASSERT_TRUE(waitUntil([&] { return ran; }, kTimeout));
}

// Returns bare names from the top level only, as a set, so a test can compare the folder's whole
// content regardless of the order in which it is listed.
std::set<std::string> folderNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What the updater asked to have run. The fixture's startInstaller only notes it, so no test
// starts a real installer.
struct InstallerCall {
    std::string program;
    std::vector<std::string> arguments;
};

// Holds everything an updater under test talks to: the server, the key, the save folder and the
// delegate. The updaters made in the test bodies are locals, so they go before these members do.
// Tests run the good release as it is or spoil one part of it.
class VXUpdateProcTest : public ::testing::Test {
public:  // the table cases below change the release through the fixture
    const std::string kPackagePath = "/pkg/release-124.deb";
    const std::string kSignaturePath = "/pkg/release-124.deb.sig";

    VXUpdateProcTest() {
        package_.resize(5000);
        // The bytes start 7, 138, 18 and repeat only every 251, so neighbours differ and a lost or
        // shifted byte shows when the stored file is compared.
        for (size_t i = 0; i < package_.size(); ++i) package_[i] = char((i * 131 + 7) % 251);
    }

    // The size is the caller's claim and need not match the served package, which lets a test make
    // the two disagree. The addresses carry the server's port, so the text is valid for this
    // fixture only.
    std::string feed(const std::string& version, uint64_t size,
                     const std::string& product = "SXOMAC") const {
        return R"({"productID":")" + product + R"(","version":")" + version +
               R"(","packageURL":")" + server_.url(kPackagePath) + R"(","packageSize":)" +
               std::to_string(size) + R"(,"signatureURL":")" + server_.url(kSignaturePath) +
               R"("})";
    }

    // A good release of version 124 for a product at 123.
    void serveRelease() {
        // Serving again overwrites earlier answers, so this also undoes what a previous case
        // spoiled. The signature is made over exactly the bytes served as the package.
        server_.serve("/feed.json", {200, feed("124", package_.size())});
        server_.serve(kPackagePath, {200, package_});
        server_.serve(kSignaturePath, {200, key_.sign(package_)});
    }

    UpdaterConfiguration configuration() {
        UpdaterConfiguration c;
        c.feedURL = server_.url("/feed.json");
        c.publicKey = key_.publicKey();
        // The test server speaks plain http, so without this the updater would refuse its own feed
        // address.
        c.allowLoopbackHttp = true;
        c.feedLimits = {2, 3, 10};
        c.packageLimits = {2, 3, 10};
        // installerStarts_ is read when the installer is asked for, not when the configuration is
        // made, so a test can switch it while an updater exists. The lambda holds this, so no copy
        // of the configuration may be used after the fixture is gone.
        c.startInstaller = [this](const std::string& program,
                                  const std::vector<std::string>& arguments) {
            installerCalls_.push_back({program, arguments});
            return installerStarts_;
        };
        return c;
    }

    // The product must be set before the check starts, since a start without one is refused.
    // Version 123 is one below the served 124.
    void start(VXUpdateProc& proc) {
        proc.setProductID("SXOMAC", "123", folder_.path().string());
        proc.updateWithDelegate(&delegate_);
    }

    // Waits for the check's end and for what it queued to the main loop.
    VXUpdateProc::State finished(const VXUpdateProc& proc) {
        // Call this only after a start: Idle is not Checking either, so an updater that was never
        // started would pass at once. The state can change before the delegate's queued call has
        // run, which is why the main loop is drained before anything is read.
        EXPECT_TRUE(
            waitUntil([&] { return proc.state() != VXUpdateProc::State::Checking; }, kTimeout));
        drainMainLoop();
        return proc.state();
    }

    // Puts old files under the very names the updater stores to, so a test can see them replaced
    // on success and removed on failure.
    void placeStalePackage() {
        test::writeFile(folder_ / VXUpdateProc::kPackageFileName, "stale");
        test::writeFile(folder_ / VXUpdateProc::kSignatureFileName, "stale");
    }

    test::LoopbackHttpServer server_;
    TestKey key_;
    test::TempDir folder_;
    RecordingDelegate delegate_;
    std::string package_;
    std::vector<InstallerCall> installerCalls_;
    bool installerStarts_ = true;
};

// Follows a good release through to the stored files. The stale files placed first make the
// content checks meaningful, as files left untouched would read "stale".
TEST_F(VXUpdateProcTest, ReportsTheFileReadyOnlyOnceItsSignatureVerified) {
    serveRelease();
    placeStalePackage();
    VXUpdateProc proc(configuration());
    start(proc);
    ASSERT_EQ(finished(proc), VXUpdateProc::State::Ready);

    const fs::path stored = folder_ / VXUpdateProc::kPackageFileName;
    EXPECT_EQ(delegate_.calls(), std::vector<std::string>{"UpdateFileReady"});
    EXPECT_FALSE(delegate_.offMain);
    EXPECT_TRUE(delegate_.packageInPlace);
    EXPECT_EQ(delegate_.readyPath, stored.string());
    EXPECT_EQ(proc.verifiedPackagePath(), stored.string());
    // The program's own names, whatever the feed called them, and no leftovers.
    EXPECT_EQ(test::readFile(stored), package_);
    EXPECT_EQ(test::readFile(folder_ / VXUpdateProc::kSignatureFileName), key_.sign(package_));
    // Comparing the whole set of names also catches a temporary or partial file left behind.
    EXPECT_EQ(
        folderNames(folder_.path()),
        (std::set<std::string>{VXUpdateProc::kPackageFileName, VXUpdateProc::kSignatureFileName}));
    // The signature is fetched before the package, and each address exactly once.
    EXPECT_EQ(server_.requests(),
              (std::vector<std::string>{"/feed.json", kSignaturePath, kPackagePath}));
}

// Every case starts from the good release and spoils one part. The updater must then fail, report
// nothing, empty the folder of even the stale files, log the reason and refuse to install.
TEST_F(VXUpdateProcTest, RefusesAndRemovesWhatDoesNotVerifyOrDoesNotMatchTheFeed) {
    struct Case {
        const char* name;
        std::function<void(VXUpdateProcTest&)> serve;  // changes the good release
        const char* reason;
    } const cases[] = {
        {"signature of other bytes",
         [](auto& t) {
             // The signature has the right length and comes from the right key, so only the
             // verification itself can refuse it.
             t.server_.serve(t.kSignaturePath, {200, t.key_.sign("other bytes")});
         },
         "signature does not verify"},
        {"signature missing",
         [](auto& t) {
             t.server_.serve(t.kSignaturePath, {404, ""});
         },
         "answered 404"},
        {"signature short",
         [](auto& t) {
             // 63 and 65 bytes stand on either side of the 64 a signature has, and each has its
             // own message.
             t.server_.serve(t.kSignaturePath, {200, std::string(63, 'x')});
         },
         "63 bytes long"},
        {"signature long",
         [](auto& t) {
             t.server_.serve(t.kSignaturePath, {200, std::string(65, 'x')});
         },
         "longer than 64"},
        {"package short of the feed's size",
         [](auto& t) {
             // The short package is signed anew, so its signature is good and only the count, 4000
             // of the feed's 5000, can refuse it.
             t.server_.serve(t.kPackagePath, {200, t.package_.substr(0, 4000)});
             t.server_.serve(t.kSignaturePath, {200, t.key_.sign(t.package_.substr(0, 4000))});
         },
         "short: 4000 of 5000"},
        {"package longer than the feed's size",
         [](auto& t) {
             // The 6000 bytes are properly signed as well, so the refusal has to come from the
             // feed's packageSize.
             const std::string longer = t.package_ + std::string(1000, 'y');
             t.server_.serve(t.kPackagePath, {200, longer});
             t.server_.serve(t.kSignaturePath, {200, t.key_.sign(longer)});
         },
         "more than the feed's packageSize"},
        {"feed not JSON",
         [](auto& t) {
             t.server_.serve("/feed.json", {200, "<html>"});
         },
         "not a JSON object"},
        {"feed not served",
         [](auto& t) {
             t.server_.serve("/feed.json", {500, "down"});
         },
         "answered 500"},
        {"feed of another product",
         [](auto& t) {
             // Version, size and addresses are all good here; only the product differs from the
             // one that was set.
             t.server_.serve("/feed.json", {200, t.feed("124", 5000, "OTHER")});
         },
         "describes OTHER"},
        {"package off https",
         [](auto& t) {
             std::string text = t.feed("124", 5000);
             const std::string from = t.server_.url(t.kPackagePath);
             // Allowing loopback http must not open the way to plain http on other hosts, even
             // when the feed itself came from loopback.
             text.replace(text.find(from), from.size(), "http://updates.example/p.deb");
             t.server_.serve("/feed.json", {200, text});
         },
         "not https"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        // The order matters: the good release is restored first and then spoiled, so nothing
        // carries over from the case before.
        serveRelease();
        c.serve(*this);
        placeStalePackage();
        test::WarningCapture warnings;
        VXUpdateProc proc(configuration());
        proc.setProductID("SXOMAC", "123", folder_.path().string());
        proc.updateWithDelegate(&delegate);
        EXPECT_EQ(finished(proc), VXUpdateProc::State::Failed);
        EXPECT_TRUE(delegate.calls().empty());
        EXPECT_TRUE(folderNames(folder_.path()).empty());
        EXPECT_EQ(proc.verifiedPackagePath(), "");
        EXPECT_TRUE(warnings.contains(c.reason));
        EXPECT_TRUE(warnings.contains("nothing is installed"));
        bool installed = proc.installVerifiedPackage();
        EXPECT_FALSE(installed);
    }
    // Checked once after the loop, as the list gathers calls from all the cases.
    EXPECT_TRUE(installerCalls_.empty());
}

// Covers the same version, the same number with a leading zero, and an older one. "0123" would
// count as different if versions were compared as text.
TEST_F(VXUpdateProcTest, DownloadsNothingWhenTheFeedIsNotNewer) {
    for (const char* version : {"123", "0123", "122"}) {
        SCOPED_TRACE(version);
        serveRelease();
        server_.serve("/feed.json", {200, feed(version, package_.size())});
        // The server's log grows over the rounds, so the count is taken relative to this point.
        // One more request means that only the feed was fetched.
        const size_t before = server_.requests().size();
        VXUpdateProc proc(configuration());
        start(proc);
        EXPECT_EQ(finished(proc), VXUpdateProc::State::UpToDate);
        EXPECT_TRUE(delegate_.calls().empty());
        EXPECT_EQ(server_.requests().size(), before + 1);
        EXPECT_TRUE(folderNames(folder_.path()).empty());
    }
}

TEST_F(VXUpdateProcTest, RefusesAFeedAddressThatIsNotHttps) {
    serveRelease();
    // The configuration the program ships with is checked directly, since every other test
    // replaces it.
    const UpdaterConfiguration builtIn = builtInUpdaterConfiguration();
    EXPECT_TRUE(builtIn.feedURL.starts_with("https://"));
    EXPECT_FALSE(builtIn.allowLoopbackHttp);

    UpdaterConfiguration plainHttp = configuration();
    plainHttp.feedURL = "http://updates.example/feed.json";
    // The program's configuration with a loopback feed: loopback is for tests only.
    UpdaterConfiguration loopbackInProgram = builtIn;
    loopbackInProgram.feedURL = server_.url("/feed.json");
    // The second address really is being served, so the empty request log at the end shows that it
    // was refused before any connection was made.
    for (const auto& c : {plainHttp, loopbackInProgram}) {
        SCOPED_TRACE(c.feedURL);
        test::WarningCapture warnings;
        VXUpdateProc proc(c);
        start(proc);
        EXPECT_EQ(finished(proc), VXUpdateProc::State::Failed);
        EXPECT_TRUE(warnings.contains("is refused: only https"));
    }
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(delegate_.calls().empty());
}

// Each case breaks one of the three values: the identifier, the version or the folder, which must
// be absolute. The state stays Idle rather than Failed, because no check ever began, and two
// warnings appear: one from setting the product and one from the start that found none.
TEST_F(VXUpdateProcTest, RefusesAProductNotOfItsFormAndStartsNothing) {
    serveRelease();
    struct Case {
        const char* id;
        const char* version;
        std::string folder;
    } const cases[] = {
        {"../SXOMAC", "123", folder_.path().string()},
        {"SXOMAC", "1.2.3", folder_.path().string()},
        {"SXOMAC", "123", "relative/folder"},
    };
    for (const auto& c : cases) {
        test::WarningCapture warnings;
        VXUpdateProc proc(configuration());
        proc.setProductID(c.id, c.version, c.folder);
        proc.updateWithDelegate(&delegate_);
        EXPECT_EQ(proc.state(), VXUpdateProc::State::Idle) << c.id << " " << c.version;
        EXPECT_TRUE(warnings.contains("refused"));
        EXPECT_TRUE(warnings.contains("no product is set"));
    }
    EXPECT_TRUE(server_.requests().empty());
}

// The program starts the updater from a background thread each time the
// automatic-update switch is seen on; two such starts before the first has
// set the updater up must still make one check and one report.
TEST_F(VXUpdateProcTest, TwoStartsBeforeTheUpdaterIsSetUpMakeOneCheck) {
    serveRelease();
    VXUpdateProc::setSharedConfigurationForTesting(configuration());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RecordingDelegate delegate;
        const size_t before = server_.count("/feed.json");
        test::WarningCapture warnings;
        std::promise<void> go;
        // A shared future lets both threads wait on the same signal, so they are released together
        // instead of one after the other.
        std::shared_future<void> ready = go.get_future().share();
        const auto flow = [&] {
            ready.wait();
            const auto proc = VXUpdateProc::getSharedVXUpdateProc();
            proc->setProductID("SXOMAC", "123", folder_.path().string());
            proc->updateWithDelegate(&delegate);
        };
        auto first = std::async(std::launch::async, flow);
        auto second = std::async(std::launch::async, flow);
        go.set_value();
        // This wait blocks the thread whose loop runs the server, so the feed cannot be answered
        // yet. The first check is therefore still open when the second start comes. It also means
        // that neither start may depend on the main loop.
        ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);

        const auto proc = VXUpdateProc::getSharedVXUpdateProc();
        EXPECT_EQ(finished(*proc), VXUpdateProc::State::Ready);
        EXPECT_EQ(server_.count("/feed.json"), before + 1);
        EXPECT_EQ(delegate.calls(), std::vector<std::string>{"UpdateFileReady"});
        EXPECT_TRUE(warnings.contains("already been started"));
        // Releasing makes the next request build a new updater. That one is released too, so each
        // round begins with none.
        VXUpdateProc::releaseSharedVXUpdateProc();
        EXPECT_NE(VXUpdateProc::getSharedVXUpdateProc(), proc);
        VXUpdateProc::releaseSharedVXUpdateProc();
    }
    // The shared configuration outlives the test while its installer lambda points at this
    // fixture, so it has to be cleared here.
    VXUpdateProc::setSharedConfigurationForTesting(std::nullopt);
}

// The feed is accepted but never answered, so the check can end early only by being cancelled.
TEST_F(VXUpdateProcTest, ReleasingCancelsAStalledCheckAndReportsNothing) {
    server_.serve("/feed.json", {200, "", true});
    VXUpdateProc::setSharedConfigurationForTesting(configuration());
    const auto proc = VXUpdateProc::getSharedVXUpdateProc();
    start(*proc);
    // Waits until the request has arrived, so the release hits a check in progress and not one
    // that has yet to connect.
    ASSERT_TRUE(waitUntil([&] { return server_.count("/feed.json") == 1; }, kTimeout));

    const auto began = std::chrono::steady_clock::now();
    VXUpdateProc::releaseSharedVXUpdateProc();
    // The release has to return promptly although the server still holds the request open.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    EXPECT_EQ(proc->state(), VXUpdateProc::State::Cancelled);
    // A report queued by mistake would run now, so the empty list below is a real result and not
    // just an early look.
    drainMainLoop();
    EXPECT_TRUE(delegate_.calls().empty());
    VXUpdateProc::setSharedConfigurationForTesting(std::nullopt);
}

// Finds the window by object name among the visible top-level widgets, and the cast relies on that
// name being used by UpdateWindow alone. Null means none is shown; more than one fails the test.
UpdateWindow* visibleUpdateWindow() {
    UpdateWindow* found = nullptr;
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == UpdateWindow::kObjectName && widget->isVisible()) {
            found = static_cast<UpdateWindow*>(widget);
            ++count;
        }
    }
    EXPECT_LE(count, 1);
    return found;
}

// Each way of closing must produce exactly one answer after UpdateFileReady, on the main thread.
// The close box counts as Cancel, so closing the window never starts an update.
TEST_F(VXUpdateProcTest, TheUpdateWindowAnswersWithHowItClosed) {
    struct Case {
        const char* name;
        std::function<void(UpdateWindow&)> close;
        const char* call;
    } const cases[] = {
        {"Update",
         [](UpdateWindow& w) {
             w.findChild<QAbstractButton*>(UpdateWindow::kUpdateButtonName)->click();
         },
         "windowClosedUpdateAction"},
        {"Cancel",
         [](UpdateWindow& w) {
             w.findChild<QAbstractButton*>(UpdateWindow::kCancelButtonName)->click();
         },
         "windowClosedCancelAction"},
        {"close box", [](UpdateWindow& w) { w.close(); }, "windowClosedCancelAction"},
    };
    serveRelease();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDelegate delegate;
        VXUpdateProc proc(configuration());
        proc.setProductID("SXOMAC", "123", folder_.path().string());
        proc.updateWithDelegate(&delegate);
        ASSERT_EQ(finished(proc), VXUpdateProc::State::Ready);

        proc.showDefaultUpdateWindowWithProductName("scribbix");
        // Asked for twice on purpose: the second request must not open another window, which
        // visibleUpdateWindow checks.
        proc.showDefaultUpdateWindowWithProductName("scribbix");
        UpdateWindow* window = visibleUpdateWindow();
        ASSERT_NE(window, nullptr);
        const QString text = window->findChild<QLabel*>(UpdateWindow::kMessageLabelName)->text();
        EXPECT_TRUE(text.contains("scribbix")) << text.toStdString();
        EXPECT_TRUE(text.contains("124")) << text.toStdString();

        c.close(*window);
        drainMainLoop();
        EXPECT_EQ(delegate.calls(), (std::vector<std::string>{"UpdateFileReady", c.call}));
        EXPECT_FALSE(delegate.offMain);
        // The window may take a turn of the loop to go away, and the next case must not find this
        // one.
        EXPECT_TRUE(waitUntil([] { return visibleUpdateWindow() == nullptr; }, kTimeout));
    }
}

// Asks for the window before any check and again after one that failed to verify. Both requests
// are refused with a warning, hence the count of 2.
TEST_F(VXUpdateProcTest, TheUpdateWindowNeedsAVerifiedPackage) {
    server_.serve("/feed.json", {200, feed("124", 5000)});
    server_.serve(kPackagePath, {200, package_});
    server_.serve(kSignaturePath, {200, key_.sign("other bytes")});
    VXUpdateProc proc(configuration());
    test::WarningCapture warnings;
    proc.showDefaultUpdateWindowWithProductName("scribbix");
    start(proc);
    ASSERT_EQ(finished(proc), VXUpdateProc::State::Failed);
    proc.showDefaultUpdateWindowWithProductName("scribbix");
    EXPECT_EQ(warnings.count("the update window is not shown"), 2u);
    EXPECT_EQ(visibleUpdateWindow(), nullptr);
}

// Goes through installing in four states: before a check, after a good one, with an installer that
// will not start, and with a package changed on disk.
TEST_F(VXUpdateProcTest, InstallsOnlyAPackageThatStillVerifies) {
    serveRelease();
    VXUpdateProc proc(configuration());
    test::WarningCapture warnings;
    Error error;
    EXPECT_FALSE(proc.installVerifiedPackage(&error));
    EXPECT_EQ(error.domain, VXUpdateProc::kErrorDomain);
    EXPECT_TRUE(warnings.contains("no verified package"));

    start(proc);
    ASSERT_EQ(finished(proc), VXUpdateProc::State::Ready);
    const std::string path = (folder_ / VXUpdateProc::kPackageFileName).string();
    ASSERT_TRUE(proc.installVerifiedPackage(&error));
    ASSERT_EQ(installerCalls_.size(), 1u);
    EXPECT_EQ(installerCalls_[0].program, "/usr/bin/pkexec");
    // The arguments are separate strings with the stored path last, so no shell ever splits or
    // interprets the path.
    EXPECT_EQ(installerCalls_[0].arguments,
              (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y", path}));

    installerStarts_ = false;
    EXPECT_FALSE(proc.installVerifiedPackage(&error));
    EXPECT_TRUE(warnings.contains("cannot start /usr/bin/pkexec"));
    installerStarts_ = true;

    // Changed after it verified: refused, the installer is not started.
    test::writeFile(path, package_ + "x");
    // One added byte is enough. The stored file is verified again at the moment of installing, so
    // an earlier Ready does not vouch for what is on disk now.
    EXPECT_FALSE(proc.installVerifiedPackage(&error));
    EXPECT_TRUE(warnings.contains("does not verify"));
    // The two calls are the successful start and the failed one; the changed package adds none.
    EXPECT_EQ(installerCalls_.size(), 2u);
}

}  // namespace
}  // namespace sx
