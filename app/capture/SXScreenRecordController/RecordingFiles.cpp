#include "app/capture/SXScreenRecordController/RecordingFiles.h"

#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/foundation/Extension/Date+Format.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

namespace fs = std::filesystem;

std::optional<fs::path> nextMovieURL(const fs::path& workingFolder, const Clock& clock) {
    if (workingFolder.empty()) {
        qWarning("nextMovieURL: there is no working folder; nothing is recorded");
        return std::nullopt;
    }
    const fs::path folder =
        workingFolder / stringWithFormat(clock.wallNow(), "yyyy-MM-ddHHmmssSSSS", "", "en-US");
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        qWarning("nextMovieURL: cannot make %s: %s", folder.c_str(),
                 error ? error.message().c_str() : "not a folder");
        return std::nullopt;
    }
    return folder / (stringWithFormat(clock.wallNow(), "yyyy-MM-dd", "", "en-US") + ".mov");
}

std::optional<fs::path> nextMovieURL() {
    return nextMovieURL(SXToolController::workingFolder());
}

bool hasMovieInFolder(const std::string& folderPath) {
    if (folderPath.empty()) return false;
    std::error_code error;
    fs::directory_iterator entries(folderPath, error);
    if (error) return false;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        const QString url = QUrl::fromLocalFile(QString::fromStdString(entry.path().string()))
                                .toString(QUrl::FullyEncoded);
        if (url.contains(QLatin1String("mov")) || url.contains(QLatin1String("mp4"))) return true;
    }
    return false;
}

namespace {
std::mutex& marksMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<fs::path>& marks() {
    static std::vector<fs::path> paths;
    return paths;
}
}  // namespace

MovieConversionMark::MovieConversionMark(fs::path movPath) : path_(std::move(movPath)) {
    std::lock_guard lock(marksMutex());
    marks().push_back(path_);
}

MovieConversionMark::~MovieConversionMark() {
    std::lock_guard lock(marksMutex());
    auto& paths = marks();
    if (auto it = std::find(paths.begin(), paths.end(), path_); it != paths.end()) paths.erase(it);
}

bool movieIsBeingConverted(const fs::path& movPath) {
    std::lock_guard lock(marksMutex());
    const auto& paths = marks();
    return std::find(paths.begin(), paths.end(), movPath) != paths.end();
}

}  // namespace sx
