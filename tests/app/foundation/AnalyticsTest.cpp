#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/foundation/Extension/UserDefaults+PreferredLanguages.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::writeFile;

TEST(AnalyticsFeatures, LabelsAndActionUrls) {
    for (unsigned f = 1; f <= 65; ++f) EXPECT_FALSE(SXMatomoController::labelOfFeature(f).empty());
    EXPECT_EQ(SXMatomoController::labelOfFeature(SXMatomoFeatureLaunch), "執行程式");
    EXPECT_EQ(SXMatomoController::labelOfFeature(SXMatomoFeatureLine), " 線段");
    EXPECT_EQ(SXMatomoController::labelOfFeature(25), "螢幕錄影 - 視訊 -\n選擇任一區域");
    EXPECT_EQ(SXMatomoController::labelOfFeature(28), "螢幕錄影 - 視訊 -\n1092x1080 FHD");
    EXPECT_EQ(SXMatomoController::labelOfFeature(51), "拖曳到Talvenor黑板");
    EXPECT_EQ(SXMatomoController::labelOfFeature(60), "引導精靈中勾選「以後不再詢問」");
    EXPECT_EQ(SXMatomoController::labelOfFeature(SXMatomoFeatureNoteFromScreenRecording),
              "螢幕錄影副程式產生便條紙");

    const QString saved = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("2.3.4");
    EXPECT_EQ(SXMatomoController::baseUrlStringWithFeature(2), "http://Scribbix/Linux/v2.3.4/鋼筆");
    const std::string line = SXMatomoController::baseUrlStringWithFeature(11);
    EXPECT_EQ(line.substr(line.rfind('/') + 1), " 線段");
    EXPECT_EQ(SXMatomoController::baseUrlStringWithFeature(0), "");
    EXPECT_EQ(SXMatomoController::baseUrlStringWithFeature(66), "");
    QCoreApplication::setApplicationVersion(saved);
}

TEST(AnalyticsRequest, QueryTextsAreEncodedWithTheUserCharacterSet) {
    EXPECT_EQ(VXMatomoController::percentEncodeUserAllowed("http://Scribbix/Linux/v1.0/ 線段\n"),
              "http%3A%2F%2FScribbix%2FLinux%2Fv1.0%2F%20%E7%B7%9A%E6%AE%B5%0A");
    EXPECT_EQ(VXMatomoController::percentEncodeUserAllowed("aZ09-._~!$&'()*+,;="),
              "aZ09-._~!$&'()*+,;=");
    EXPECT_EQ(VXMatomoController::percentEncodeUserAllowed("?#@:%"), "%3F%23%40%3A%25");
    EXPECT_EQ(
        VXMatomoController::queryString(12, 1, 1, "AB12-CD", 800.7, 600.0, "en-US",
                                        "http://Scribbix/x"),
        "idsite=12&rec=1&apiv=1&uid=AB12-CD&res=800x600&lang=en-US&url=http%3A%2F%2FScribbix%2Fx");
}

// The analytics server setting on a memory-only domain, no test server.
class AnalyticsSettings : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    void TearDown() override {
        VXMatomoController::setTestServerWithAddress("", 0);
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }
};

TEST_F(AnalyticsSettings, ServerAddressMustKeepTheIdentifierPrivate) {
    EXPECT_EQ(VXMatomoController::serverBaseAddress(), "https://analytics.vantorix.com/");
    PreferenceController::setAnalyticsServerURL("https://stats.example.org/matomo");
    EXPECT_EQ(VXMatomoController::serverBaseAddress(), "https://stats.example.org/matomo/");

    struct Case {
        const char* address;
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://localhost/m/", "http://localhost/m/"},
        {"http://[::1]:9/", "http://[::1]:9/"},
        {"stats.example.org", "https://stats.example.org/"},
        {"https://stats.example.org/?x=1#y", "https://stats.example.org/"},
        // Plain HTTP would carry the identifier in the clear.
        {"http://stats.example.org/", std::nullopt},
        {"http://127.0.0.1.example.org/", std::nullopt},
        {"ftp://127.0.0.1/", std::nullopt},
        {"https://user:secret@stats.example.org/", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        VXMatomoController::setTestServerWithAddress(c.address, 0);
        EXPECT_EQ(VXMatomoController::serverBaseAddress(), c.base);
        EXPECT_EQ(VXMatomoController::trackingRequest(12, 1, 1, "U", 1, 1, "en", "u").has_value(),
                  c.base.has_value());
    }
    VXMatomoController::setTestServerWithAddress("", 0);
    EXPECT_EQ(VXMatomoController::serverBaseAddress(), "https://stats.example.org/matomo/");
}

TEST_F(AnalyticsSettings, TestSiteReplacesTheSiteUnlessZero) {
    VXMatomoController::setTestServerWithAddress("http://127.0.0.1:1/", 0);
    auto request = VXMatomoController::trackingRequest(12, 1, 1, "U", 1, 1, "en", "u");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->address.rfind("http://127.0.0.1:1/piwik.php?idsite=12&", 0), 0u)
        << request->address;
    VXMatomoController::setTestServerWithAddress("http://127.0.0.1:1/", 7);
    request = VXMatomoController::trackingRequest(12, 1, 1, "U", 1, 1, "en", "u");
    ASSERT_TRUE(request);
    EXPECT_NE(request->address.find("piwik.php?idsite=7&"), std::string::npos);
}

// A loopback HTTP server that records the head of every request it gets and
// answers 204.
class RecordingServer {
public:
    RecordingServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            return;
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RecordingServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, size_t(n));
                if (!head.empty() && head[0] == '\x16') break;  // a TLS handshake
            }
            if (head.rfind("GET ", 0) == 0) {
                const std::string answer =
                    "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(client);
            std::lock_guard lock(mutex_);
            requests_.push_back(head);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

std::vector<std::string>* gMessages = nullptr;
std::mutex gMessagesMutex;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(gMessagesMutex);
    if (gMessages) gMessages->push_back(text.toStdString());
}

std::string header(const std::string& head, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
}

// The whole path: a feature sent to a loopback server, with a machine whose
// identity and screens the test knows.
class AnalyticsRoundTrip : public AnalyticsSettings {
protected:
    void SetUp() override {
        AnalyticsSettings::SetUp();
        ASSERT_GT(server_.port(), 0);
        const fs::path etc = root_.path() / "etc";
        fs::create_directories(etc);
        writeFile(etc / "machine-id", "0123456789abcdef0123456789abcdef\n");
        writeFile(etc / "os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
        ScreenInfo wide{"wide", Rect{{0, 0}, {1920, 1080}}, Rect{{0, 0}, {1920, 1050}}, 24, 1,
                        true};
        ScreenInfo deep{"deep", Rect{{1920, 0}, {800.7, 600}}, Rect{{1920, 0}, {800.7, 600}}, 32, 1,
                        false};
        Screens::shared().setScreensForTesting({wide, deep});
        qInstallMessageHandler(recordMessage);
        std::lock_guard lock(gMessagesMutex);
        gMessages = &messages_;
    }
    void TearDown() override {
        VXMatomoController::sharedController().taskQueue().waitUntilEmpty();
        {
            std::lock_guard lock(gMessagesMutex);
            gMessages = nullptr;
        }
        qInstallMessageHandler(nullptr);
        Screens::shared().clearScreensForTesting();
        AnalyticsSettings::TearDown();
    }
    std::vector<std::string> waitForRequests(size_t count) {
        waitUntil([&] { return server_.requests().size() >= count; }, 10.0);
        return server_.requests();
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(gMessagesMutex);
        return messages_;
    }

    TempDir root_;
    ScopedEnv systemRoot_{"SX_SYSTEM_ROOT", root_.path().string()};
    ScopedEnv noProxy_{"no_proxy", "*"};
    RecordingServer server_;
    std::vector<std::string> messages_;
};

TEST_F(AnalyticsRoundTrip, FeatureReachesTheServerAsOneExactRequest) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
    VXMatomoController::setTestServerWithAddress(base, 0);
    const auto uid = VXSupportController::systemUUID();
    ASSERT_TRUE(uid);
    const auto languages = systemPreferredLanguages();
    const std::string lang = languages.empty() ? "" : languages.front();

    SXMatomoController::sendLogWithFeature(SXMatomoFeaturePen);
    const auto requests = waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    const std::string expectedTarget =
        "/piwik.php?idsite=12&rec=1&apiv=1&uid=" + *uid +
        "&res=800x600&lang=" + VXMatomoController::percentEncodeUserAllowed(lang) + "&url=" +
        VXMatomoController::percentEncodeUserAllowed(
            SXMatomoController::baseUrlStringWithFeature(SXMatomoFeaturePen));
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET " + expectedTarget + " HTTP/1.1");
    EXPECT_EQ(header(head, "User-Agent"), "Mozilla/5.0 (X11; Linux 12.0.0)");

    // The action is noted; the identifier and the query are not.
    const auto logged = messages();
    bool notedAction = false;
    for (const std::string& m : logged) {
        if (m.find(SXMatomoController::baseUrlStringWithFeature(SXMatomoFeaturePen)) !=
            std::string::npos)
            notedAction = true;
        EXPECT_EQ(m.find(*uid), std::string::npos) << m;
        EXPECT_EQ(m.find("idsite="), std::string::npos) << m;
    }
    EXPECT_TRUE(notedAction);
}

TEST_F(AnalyticsRoundTrip, AFeatureOutsideTheTableStillSendsWithAnEmptyUrl) {
    VXMatomoController::setTestServerWithAddress(
        "http://127.0.0.1:" + std::to_string(server_.port()), 0);
    SXMatomoController::sendLogWithFeature(66);
    const auto requests = waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string line = requests[0].substr(0, requests[0].find("\r\n"));
    EXPECT_NE(line.find("&url= HTTP/1.1"), std::string::npos) << line;
}

TEST_F(AnalyticsRoundTrip, AnHttpsServerNeverSeesThePlainQuery) {
    VXMatomoController::setTestServerWithAddress(
        "https://127.0.0.1:" + std::to_string(server_.port()) + "/", 0);
    SXMatomoController::sendLogWithFeature(SXMatomoFeatureLaunch);
    const auto requests = waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_FALSE(requests[0].empty());
    EXPECT_EQ(requests[0][0], '\x16');  // the client began with a TLS handshake
    EXPECT_EQ(requests[0].find("piwik.php"), std::string::npos);
}

}  // namespace
}  // namespace sx
