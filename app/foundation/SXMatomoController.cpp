/*
 * Builds a tracking URL from a feature number and passes it to the inherited
 * sendMatomoRequestWithUrl. sendLogWithFeature asks baseUrlStringWithFeature for the URL, which
 * looks up the label first and stops with an empty text when there is none. Apart from the
 * constant label table nothing is kept between calls, so events do not depend on each other.
 */
#include "app/foundation/SXMatomoController.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <array>
#include <string_view>

#ifndef SX_PROGRAM_VERSION
// Used only when the build defines no version and the application object reports none either.
#define SX_PROGRAM_VERSION "1.0.0"
#endif

namespace sx {
namespace {

// By feature number less one; the analytics server groups events by these
// exact texts.
constexpr std::array<std::string_view, 65> kFeatureLabels = {
    "執行程式",
    "鋼筆",
    "麥克筆",
    "毛筆",
    "粉筆",
    "螢光筆",
    "橡皮擦(小)",
    "橡皮擦(大)",
    "矩型",
    "橢圓形",
    " 線段",
    "單箭頭",
    "雙箭頭",
    "文字",
    "普通模式",
    "白板模式",
    "黑板模式",
    "解題白板模式",
    "攝像機",
    "攝像機菜單",
    "雷射筆",
    "螢幕截圖",
    "放大鏡",
    "螢幕錄影",
    "螢幕錄影 - 視訊 -\n選擇任一區域",
    "螢幕錄影 - 視訊 -\n選擇一個視窗",
    "螢幕錄影 - 視訊 -\n全螢幕",
    "螢幕錄影 - 視訊 -\n1092x1080 FHD",
    "螢幕錄影 - 視訊 -\n1280x720 HD",
    "螢幕錄影 - 視訊 -\n1024x768 XGA",
    "螢幕錄影 - 視訊 -\n854x480 FWVGA",
    "螢幕錄影 - 視訊 -\n640x480 VGA",
    "螢幕錄影 - 音訊 -\n系統音訊",
    "螢幕錄影 - 音訊 -\n麥克風",
    "螢幕錄影 - 音訊 -\n混音",
    "螢幕錄影 - 音訊 -\n不錄製聲音",
    "開啟雲端白板創建頁面",
    "開啟雲端白板創建頁面 (Url)",
    "開啟雲端白板進入頁面",
    "開啟雲端白板進入頁面 (Url)",
    "開啟雲端白板邀請頁面",
    "使用雲端白板截圖功能",
    "進入雲端白板模式",
    "多媒體便條紙中開啟網路攝影機",
    "多媒體便條紙中關閉網路攝影機",
    "多媒體便條紙中錄製聲音",
    "多媒體便條紙中不錄製聲音",
    "多媒體便條紙中點擊錄影按鈕",
    "多媒體便條紙中點擊暫停按鈕",
    "多媒體便條紙中結束錄影",
    "拖曳到Talvenor黑板",
    "拖曳到Talvenor白板",
    "拖曳到Talvenor解題白板",
    "拖曳便條紙",
    "複製多媒體便條紙",
    "播放多媒體便條紙",
    "儲存多媒體便條紙",
    "引導精靈中選擇前景書寫流程並按下開始",
    "引導精靈中選擇背景書寫流程(多媒體便條紙)並按下開始",
    "引導精靈中勾選「以後不再詢問」",
    "筆跡產生便條紙",
    "白板/黑板/解題白板產生便條紙",
    "便條紙編輯器產生便條紙",
    "螢幕截圖產生便條紙",
    "螢幕錄影副程式產生便條紙",
};

}  // namespace

std::string SXMatomoController::urlStringOfCurrentPlatform() {
    return "Linux";
}

std::string SXMatomoController::urlStringOfCurrentVersion() {
    QString version = QCoreApplication::applicationVersion();
    // Without this an application that has set no version would send a bare "v"; with the default
    // above it sends "v1.0.0".
    if (version.isEmpty()) version = QStringLiteral(SX_PROGRAM_VERSION);
    return "v" + version.toStdString();
}

std::string SXMatomoController::labelOfFeature(unsigned feature) {
    // Zero must be caught before the subtraction below, where it would wrap to a huge index. The
    // last valid number, 65, reads entry 64.
    if (feature < 1 || feature > kFeatureLabels.size()) return {};
    return std::string(kFeatureLabels[feature - 1]);
}

std::string SXMatomoController::baseUrlStringWithFeature(unsigned feature) {
    const std::string label = labelOfFeature(feature);
    // A table entry left without text ends here too, exactly like a number out of range.
    if (label.empty()) return {};
    std::string url;
    for (const std::string& part :
         {std::string("http:/"), std::string("Scribbix"), urlStringOfCurrentPlatform(),
          urlStringOfCurrentVersion(), label}) {
        if (!url.empty()) url += '/';
        url += part;
    }
    return url;
}

void SXMatomoController::sendLogWithFeature(unsigned feature) {
    const std::string url = baseUrlStringWithFeature(feature);
    // The action URL names the feature only; the request with the machine's
    // identifier is never logged.
    qDebug("%s, %s", "SXMatomoController::sendLogWithFeature", url.c_str());
    sendMatomoRequestWithUrl(url);
}

}  // namespace sx
