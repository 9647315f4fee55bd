// The pages the toolbar opens: help and support by region and language, the
// support address by locale, and the Leafnib hand-off with its safety rules
// (one literal placeholder, https only, the test service by its exact
// address, the machine identifier kept out of every log).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <mutex>
#include <string>
#include <vector>

#include "app/foundation/Extension/Data+AES256.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/EncryptionKey.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarViewModel/SupportAddresses.h"
#include "platform/MainLoop.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx {
namespace {

using M = MainToolbarViewModel;
namespace addr = support_addresses;

// Every log line of any level while it lives.
class LogCapture {
public:
    // Installs itself as Qt's message handler and remembers the one it replaces. Qt takes a plain
    // function without a context argument, so the object is found through instance(), which allows
    // one live capture at a time. A message that arrives between the two steps finds no instance
    // and is dropped.
    LogCapture() {
        previous_ = qInstallMessageHandler(&LogCapture::handle);
        instance() = this;
    }
    // The previous handler is back in place before the pointer is cleared, so later messages go
    // where they went before the capture.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    // Returns a copy made under the lock, so a caller can walk through it while logging goes on.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool anyContains(const std::string& text) const {
        for (const std::string& line : lines()) {
            // Any line contains the empty string, so an empty text counts as not found. Otherwise
            // a value that could not be read would look as if it had been logged.
            if (!text.empty() && line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    // Returned by reference, so the constructor and destructor can assign to the one static
    // pointer.
    static LogCapture*& instance() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    // Qt calls this on the thread that logs, hence the lock. The message is stored and not passed
    // on to the previous handler, so it does not appear in the test's output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (LogCapture* capture = instance()) {
            std::lock_guard lock(capture->mutex_);
            capture->lines_.push_back(message.toStdString());
        }
    }
    QtMessageHandler previous_ = nullptr;
    // Mutable, because the const readers have to lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ToolbarPages : public test::ToolbarSettings {
protected:
    // The base class prepares the settings first. Then the recorder and the scripted presenter
    // take the place of the browser and the alert windows, so nothing opened here leaves the test.
    void SetUp() override {
        test::ToolbarSettings::SetUp();
        UrlOpener::setSharedForTesting(opener);
        AlertController::setPresenterForTesting(alerts);
    }
    void TearDown() override {
        // Alerts are worked off on later turns of the main loop, so those still pending are given
        // time to end before their presenter is taken away. The result is not checked.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
        test::ToolbarSettings::TearDown();
    }

    // A hand-off that is in order apart from the format passed in, so a refusal can be put down to
    // the format alone. The identifier is a made-up one and is not read from the machine. Language
    // 0 leads to the /en/ page, and the connected board makes the hardware type Q9H.
    M::LeafnibHandOff handOff(std::string format) {
        M::LeafnibHandOff h;
        h.pageFormat = std::move(format);
        h.language = 0;
        h.guid = "4C4C4544-0042-3010-8056-B2C04F4C4D32";
        h.q9Connected = true;
        h.appVersion = "2.3.1";
        return h;
    }

    std::shared_ptr<test::RecordingUrlOpener> opener = std::make_shared<test::RecordingUrlOpener>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
};

// Region 98 decides before the language does: with 8 or 0 both links are the mainland help page.
// Elsewhere the language picks the folder, so region 12 with language 8 gives /hc/zh-cn, and the
// contact page is that same folder with /requests/new behind it.
TEST(ToolbarHelpPages, RegionAndLanguagePickThePage) {
    struct Case {
        int region, language;
        std::string faq, contact;
    };
    const std::string hc = std::string(addr::kHelpCenter) + "/hc/";
    const std::vector<Case> cases = {
        {98, 8, addr::kMainlandOnlineHelp, addr::kMainlandOnlineHelp},
        {98, 0, addr::kMainlandOnlineHelp, addr::kMainlandOnlineHelp},
        {45, 1, hc + "zh-tw", hc + "zh-tw/requests/new"},
        {45, 3, hc + "ja", hc + "ja/requests/new"},
        {12, 8, hc + "zh-cn", hc + "zh-cn/requests/new"},
        {45, 10, hc + "en-001", hc + "en-001/requests/new"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(M::faqURL(c.region, c.language).toString().toStdString(), c.faq);
        EXPECT_EQ(M::contactUsURL(c.region, c.language).toString().toStdString(), c.contact);
    }
}

TEST_F(ToolbarPages, HelpPagesGoToTheBrowser) {
    EXPECT_TRUE(M::openFAQ());
    EXPECT_TRUE(M::contactUs());
    ASSERT_EQ(opener->opened.size(), 2u);
    // Only the scheme is checked, since the pages depend on the region and language in force; the
    // table test above covers that choice.
    for (const QUrl& url : opener->opened) EXPECT_EQ(url.scheme(), "https");
}

// The country is looked at before the language: zh-Hant_CN and en_CN both get the mainland
// address, and ms_SG the Singapore one. An empty locale, one without a country such as C, and an
// unlisted country such as en_US end at the international address.
TEST(ToolbarSupportMail, LocalePicksTheAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zh_CN", addr::kMailMainland},  {"zh-Hant_CN", addr::kMailMainland},
        {"en_CN", addr::kMailMainland},  {"zh_TW", addr::kMailTaiwan},
        {"zh_HK", addr::kMailHongKong},  {"en_SG", addr::kMailSingapore},
        {"ms_SG", addr::kMailSingapore}, {"ko_KR", addr::kMailTaiwan},
        {"ja_JP", addr::kMailTaiwan},    {"en_US", addr::kMailInternational},
        {"", addr::kMailInternational},  {"C", addr::kMailInternational},
    };
    for (const auto& [locale, mail] : cases) {
        EXPECT_EQ(M::emailAddressForLocale(locale), mail) << locale;
    }
}

// ---- Leafnib -----------------------------------------------------------------------

QJsonObject decryptHwdata(const QUrl& url) {
    // Undoes the page's packing step by step: query value, Base64, AES, JSON. The value must be
    // fully decoded first, because the plus, slash and equals signs of Base64 stand
    // percent-encoded in the address.
    const QString hwdata = QUrlQuery(url).queryItemValue("hwdata", QUrl::FullyDecoded);
    const QByteArray cipher = QByteArray::fromBase64(hwdata.toLatin1());
    // The key passed on is the Base64 text of the phrase, not the phrase's own bytes. Both sides
    // have to derive it the same way or the decryption fails.
    const QByteArray key =
        QByteArray(kEncryptionKeyPhrase.data(), qsizetype(kEncryptionKeyPhrase.size())).toBase64();
    const auto plain = AESDecryptDataWithKey(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(cipher.data()),
                                 size_t(cipher.size())),
        key.toStdString(), kCryptPKCS7Padding | kCryptECBMode);
    // A failed decryption gives an empty object. Its values read as empty strings, so a comparison
    // with an expected value fails and nothing crashes.
    if (!plain) return {};
    return QJsonDocument::fromJson(
               QByteArray(reinterpret_cast<const char*>(plain->data()), qsizetype(plain->size())))
        .object();
}

TEST_F(ToolbarPages, LeafnibPageCarriesTheEncryptedHardwareOnOneLine) {
    auto h = handOff(std::string(addr::kLeafnibService) + "/%@/leafnib");
    h.language = 8;
    const auto url = M::leafnibURL(h);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->path(), "/zh-CN/leafnib");
    const std::string text = url->toString(QUrl::FullyEncoded).toStdString();
    // Base64 text broken into lines would show up here as an encoded carriage return or line feed.
    EXPECT_EQ(text.find("%0D"), std::string::npos) << text;
    EXPECT_EQ(text.find("%0A"), std::string::npos) << text;
    EXPECT_EQ(QUrlQuery(*url).queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString(),
              addr::kLeafnibService);

    const QJsonObject hardware = decryptHwdata(*url);
    EXPECT_EQ(hardware.value("GUID").toString().toStdString(), h.guid);
    EXPECT_EQ(hardware.value("HwType").toString(), "Q9H");
    EXPECT_EQ(hardware.value("AppVer").toString(), "2.3.1");
    EXPECT_EQ(hardware.value("TagName").toString(), "scribbix");

    // Only the connection flag changes, and the hardware type follows it from Q9H to ZT4402.
    h.q9Connected = false;
    EXPECT_EQ(decryptHwdata(*M::leafnibURL(h)).value("HwType").toString(), "ZT4402");
}

// Languages 3, 1 and 5 fill the placeholder with ja, zh-TW and en. The redirect address depends on
// the whole format being equal to the test format: one slash added at its end is enough to get the
// normal service.
TEST_F(ToolbarPages, LeafnibLanguageAndTestServiceByExactAddress) {
    struct Case {
        std::string format;
        int language;
        std::string path;
        std::string redirect;
    };
    const std::string production = std::string(addr::kLeafnibService) + "/%@/leafnib";
    const std::vector<Case> cases = {
        {production, 3, "/ja/leafnib", addr::kLeafnibService},
        {production, 1, "/zh-TW/leafnib", addr::kLeafnibService},
        {production, 5, "/en/leafnib", addr::kLeafnibService},
        {addr::kLeafnibTestPageFormat, 0, "/en/leafnib", addr::kLeafnibTestService},
        // "test" somewhere in an address does not make it the test service.
        {"https://contest.example.org/%@/leafnib", 0, "/en/leafnib", addr::kLeafnibService},
        {std::string(addr::kLeafnibTestPageFormat) + "/", 0, "/en/leafnib/", addr::kLeafnibService},
    };
    for (const Case& c : cases) {
        auto h = handOff(c.format);
        h.language = c.language;
        const auto url = M::leafnibURL(h);
        ASSERT_TRUE(url) << c.format;
        EXPECT_EQ(url->path().toStdString(), c.path) << c.format;
        EXPECT_EQ(QUrlQuery(*url).queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString(),
                  c.redirect)
            << c.format;
    }
}

// Each listed character and the blank become a percent code, while letters, digits and the
// unreserved marks stay. Carriage return and line feed pass through as well, so keeping the text
// on one line is not this function's work.
TEST(LeafnibEncoding, ListedPunctuationAndBlankAreEncodedLineBreaksKept) {
    EXPECT_EQ(M::leafnibPercentEncoded(":/?&=;+!@#$()',*% "),
              "%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%27%2C%2A%25%20");
    EXPECT_EQ(M::leafnibPercentEncoded("Ab9-_.~\r\n"), "Ab9-_.~\r\n");
}

TEST_F(ToolbarPages, LeafnibSettingsThatAreRefusedOpenNothingAndSaySo) {
    const std::vector<std::string> refused = {
        "https://leafnib.vantorix.com/leafnib",            // no place for the language
        "https://leafnib.vantorix.com/%@/%@/leafnib",      // two
        "http://leafnib.vantorix.com/%@/leafnib",          // not https
        "file:///tmp/%@/leafnib",                          // not a web page
        "javascript:alert('%@')",                          //
        "https:///%@/leafnib",                             // no host
        "https://leafnib.vantorix.com/%@/leafnib?x=%s%n",  // a query of its own
        "https://leafnib.vantorix.com/%@/%s%d%n",          // format directives are text
        "",                                                //
    };
    for (const std::string& format : refused) {
        SCOPED_TRACE(format);
        // A new capture for each format, so the message about an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(M::leafnibURL(handOff(format)));
        EXPECT_TRUE(log.anyContains("Leafnib")) << "refused without a word";
    }

    // Through the button: a refusal is an alert, and the browser sees nothing.
    ASSERT_TRUE(PreferenceController::setLefnibURLLink("http://leafnib.vantorix.com/%@/leafnib"));
    EXPECT_FALSE(M::openLeafnib());
    EXPECT_TRUE(opener->opened.empty());
    // The alert is shown on a later turn of the main loop, so it has to be waited for.
    ASSERT_TRUE(waitUntil([this] { return !alerts->shown().empty(); }, 2));
}

TEST_F(ToolbarPages, LeafnibOpensTheHttpsPageAndNeverLogsTheHardwareText) {
    ASSERT_TRUE(PreferenceController::setLefnibURLLink(addr::kLeafnibTestPageFormat));
    // The capture starts before the first opening, so it covers the accepted page as well as the
    // refused one.
    LogCapture log;
    EXPECT_TRUE(M::openLeafnib());
    ASSERT_EQ(opener->opened.size(), 1u);
    // A copy, not a reference: the second opening adds to the same vector and may move its
    // elements.
    const QUrl opened = opener->opened.front();
    EXPECT_EQ(opened.scheme(), "https");
    EXPECT_EQ(QUrlQuery(opened).queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString(),
              addr::kLeafnibTestService);

    // The browser refuses: the user hears of it, the log says which page, and
    // neither holds the identifier or the query.
    opener->answer = false;
    EXPECT_FALSE(M::openLeafnib());
    ASSERT_TRUE(waitUntil([this] { return !alerts->shown().empty(); }, 2));
    // The hardware text is looked for both as it stands in the address and decoded, since a line
    // could hold either form. Its first 16 characters also catch a line that was cut short.
    const std::string hwdataEncoded = QUrlQuery(opened).queryItemValue("hwdata").toStdString();
    const std::string hwdata =
        QUrlQuery(opened).queryItemValue("hwdata", QUrl::FullyDecoded).toStdString();
    // The page was built from the settings and not from a hand-off of this test, so the identifier
    // is read back out of the opened page.
    const std::string guid = decryptHwdata(opened).value("GUID").toString().toStdString();
    EXPECT_TRUE(log.anyContains("browser did not take"));
    for (const std::string& secret : {hwdata, hwdataEncoded, hwdata.substr(0, 16), guid}) {
        EXPECT_FALSE(log.anyContains(secret)) << "logged: " << secret;
        for (const std::string& message : alerts->shownMessages()) {
            // An empty text would be found in any message, so a control character that no message
            // should hold is searched for in its place.
            EXPECT_EQ(message.find(secret.empty() ? "\x01" : secret), std::string::npos);
        }
    }
    // Not even the name of the query item may appear, which also catches an address that was cut
    // off before the value.
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("hwdata"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace sx
