#pragma once
// The maker's web addresses that the toolbar opens: the help centre, the
// mainland online help, the support e-mail addresses and the two Leafnib
// services. They are fixed here, never read from settings, so every page the
// toolbar opens is one the program chose; the compile-time checks keep them
// https.

#include "app/foundation/BuildSettings.h"

namespace sx::support_addresses {

inline constexpr const char* kHelpCenter = "https://help.vantorix.com";
// The maker's sites that hold the user's manuals and the privacy policy.
inline constexpr const char* kMakerSite = "https://www.vantorix.com";
inline constexpr const char* kMakerSiteMainland = "https://www.vantorix.com.cn";
inline constexpr const char* kMainlandOnlineHelp = "https://www.vantorix.com.cn/online-help.asp";

// Leafnib: the page formats whose "%@" takes the page language, and the
// services' own addresses, which go back to them as redirect_uri.
inline constexpr const char* kLeafnibPlaceholder = "%@";
inline constexpr const char* kLeafnibTestPageFormat =
    "https://leafnib-test.vantorix.com/%@/leafnib";
inline constexpr const char* kLeafnibService = "https://leafnib.vantorix.com";
inline constexpr const char* kLeafnibTestService = "https://leafnib-test.vantorix.com";

inline constexpr const char* kMailMainland = "service@vantorix.com.cn";
inline constexpr const char* kMailTaiwan = "service.tw@vantorix.com";
inline constexpr const char* kMailHongKong = "service.hk@vantorix.com";
inline constexpr const char* kMailSingapore = "service.sg@vantorix.com";
inline constexpr const char* kMailInternational = "service@vantorix.com";

using build_settings_checks::isSecureAddress;
static_assert(isSecureAddress(kHelpCenter) && isSecureAddress(kMainlandOnlineHelp) &&
                  isSecureAddress(kMakerSite) && isSecureAddress(kMakerSiteMainland) &&
                  isSecureAddress(kLeafnibTestPageFormat) && isSecureAddress(kLeafnibService) &&
                  isSecureAddress(kLeafnibTestService),
              "the toolbar opens https pages only");

}  // namespace sx::support_addresses
