#pragma once
// Shared by the toolbar-table and menu tests: settings of the test's own
// with every default registered, and a recorder in place of the browser.

#include <gtest/gtest.h>

#include <QUrl>

#include <memory>
#include <vector>

#include "app/shell/MainToolbarViewModel/UrlOpener.h"
#include "tests/support/TestSupport.h"

namespace sx::test {

// Fresh in-memory settings with the launch defaults; the writing board
// unplugged, no note window shown, the last board and bar types zero.
class ToolbarSettings : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir;
    ScopedEnv documents{"XDG_DOCUMENTS_DIR", (dir / "Documents").string()};
};

// Records the pages it is asked to open and answers as told.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
    std::vector<QUrl> opened;
    bool answer = true;
};

}  // namespace sx::test
