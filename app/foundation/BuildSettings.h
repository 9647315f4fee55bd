#pragma once
// Values fixed when the program is built: server addresses, the help
// centre's post-it article and the account token placeholder. The defaults below are the production
// values; a build can replace each one through the CMake cache variable of the same name
// (preferences.cmake hands it over as a compile definition of sx_foundation
// and of everything that links it). Besides these, only the fixed pages the
// toolbar opens (app/shell/MainToolbarViewModel/SupportAddresses.h) spell out
// a host, checked by the same rule.

#include <string_view>

#ifndef SX_CLOUDBOARD_SERVER_URL
#define SX_CLOUDBOARD_SERVER_URL "https://cloudboard.vantorix.com"
#endif
#ifndef SX_LEAFNIB_URL_FORMAT
#define SX_LEAFNIB_URL_FORMAT "https://leafnib.vantorix.com/%@/leafnib"
#endif
#ifndef SX_ANALYTICS_SERVER_URL
#define SX_ANALYTICS_SERVER_URL "https://analytics.vantorix.com/"
#endif
// The help centre's article on post-it notes, one per language it exists in.
#ifndef SX_POSTIT_GUIDE_URL_EN
#define SX_POSTIT_GUIDE_URL_EN "https://help.vantorix.com/en/articles/scribbix-post-it-notes"
#endif
#ifndef SX_POSTIT_GUIDE_URL_TCH
#define SX_POSTIT_GUIDE_URL_TCH "https://help.vantorix.com/zh-tw/articles/scribbix-post-it-notes"
#endif
#ifndef SX_POSTIT_GUIDE_URL_JP
#define SX_POSTIT_GUIDE_URL_JP "https://help.vantorix.com/ja/articles/scribbix-post-it-notes"
#endif
#ifndef SX_POSTIT_GUIDE_URL_SCH
#define SX_POSTIT_GUIDE_URL_SCH "https://help.vantorix.com/zh-cn/articles/scribbix-post-it-notes"
#endif
#ifndef SX_ACCOUNT_TOKEN_PLACEHOLDER
#define SX_ACCOUNT_TOKEN_PLACEHOLDER "sxpt"
#endif

namespace sx {

// The cloud-board server's base address.
inline constexpr const char* kCloudBoardServerURL = SX_CLOUDBOARD_SERVER_URL;
// The Leafnib page address; "%@" takes a language code.
inline constexpr const char* kLeafnibURLFormat = SX_LEAFNIB_URL_FORMAT;
// The usage analytics server.
inline constexpr const char* kAnalyticsServerURL = SX_ANALYTICS_SERVER_URL;
// Written as the account token at every launch; the cloud board only tests
// that a token is present.
inline constexpr const char* kAccountTokenPlaceholder = SX_ACCOUNT_TOKEN_PLACEHOLDER;

// The help centre's post-it note article: English (for every language
// without its own), Traditional Chinese, Japanese, Simplified Chinese.
inline constexpr const char* kPostItGuideURLEnglish = SX_POSTIT_GUIDE_URL_EN;
inline constexpr const char* kPostItGuideURLTraditionalChinese = SX_POSTIT_GUIDE_URL_TCH;
inline constexpr const char* kPostItGuideURLJapanese = SX_POSTIT_GUIDE_URL_JP;
inline constexpr const char* kPostItGuideURLSimplifiedChinese = SX_POSTIT_GUIDE_URL_SCH;

namespace build_settings_checks {

constexpr bool isSecureAddress(std::string_view url) {
    return url.starts_with("https://") && url.size() > 8;
}

constexpr bool isPlaceholder(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

}  // namespace build_settings_checks

// Peers other than loopback are reached over HTTPS only.
static_assert(build_settings_checks::isSecureAddress(kCloudBoardServerURL),
              "SX_CLOUDBOARD_SERVER_URL must be an https address");
static_assert(build_settings_checks::isSecureAddress(kLeafnibURLFormat) &&
                  std::string_view(kLeafnibURLFormat).ends_with("/%@/leafnib"),
              "SX_LEAFNIB_URL_FORMAT must be an https address ending in /%@/leafnib");
static_assert(build_settings_checks::isSecureAddress(kAnalyticsServerURL),
              "SX_ANALYTICS_SERVER_URL must be an https address");
static_assert(build_settings_checks::isSecureAddress(kPostItGuideURLEnglish) &&
                  build_settings_checks::isSecureAddress(kPostItGuideURLTraditionalChinese) &&
                  build_settings_checks::isSecureAddress(kPostItGuideURLJapanese) &&
                  build_settings_checks::isSecureAddress(kPostItGuideURLSimplifiedChinese),
              "SX_POSTIT_GUIDE_URL_* must be https addresses");
static_assert(build_settings_checks::isPlaceholder(kAccountTokenPlaceholder),
              "SX_ACCOUNT_TOKEN_PLACEHOLDER must be four lower-case letters");

}  // namespace sx
