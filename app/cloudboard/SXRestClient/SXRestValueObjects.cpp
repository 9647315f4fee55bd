#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"

namespace sx {

namespace {

std::string shown(const RestText& text) {
    return text ? *text : std::string("(null)");
}
std::string shown(bool flag) {
    return flag ? "1" : "0";
}

bool present(const RestText& text) {
    return text && !text->empty();
}

}  // namespace

void SXCreateRoomVo::mapFields(VXRestFieldVisitor& v) {
    v.text("hardWareID", hardWareID);
    v.text("code", code);
}
std::unique_ptr<VXRestObject> SXCreateRoomVo::copy() const {
    return std::make_unique<SXCreateRoomVo>(*this);
}
std::string SXCreateRoomVo::description() const {
    return className() + "{" + "hardWareID:" + shown(hardWareID) + ", " + "code:" + shown(code) +
           "}";
}

void SXCreateRoomInfo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("shareURL", shareURL);
}
std::unique_ptr<VXRestObject> SXCreateRoomInfo::copy() const {
    return std::make_unique<SXCreateRoomInfo>(*this);
}
std::string SXCreateRoomInfo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "shareURL:" + shown(shareURL) +
           "}";
}

void SXGetLoginTokenVo::mapFields(VXRestFieldVisitor& v) {
    v.text("hardWareID", hardWareID);
    v.text("roomID", roomID);
}
std::unique_ptr<VXRestObject> SXGetLoginTokenVo::copy() const {
    return std::make_unique<SXGetLoginTokenVo>(*this);
}
std::string SXGetLoginTokenVo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " +
           "hardWareID:" + shown(hardWareID) + "}";
}

void SXLoginToken::mapFields(VXRestFieldVisitor& v) {
    v.text("accountID", accountID);
    v.text("token", token);
}
std::unique_ptr<VXRestObject> SXLoginToken::copy() const {
    return std::make_unique<SXLoginToken>(*this);
}
std::string SXLoginToken::description() const {
    return className() + "{" + "accountID:" + shown(accountID) + "}";
}

void SXVerifyRoomInfo::mapFields(VXRestFieldVisitor& v) {
    v.flag("isNeedPW", isNeedPW);
}
std::unique_ptr<VXRestObject> SXVerifyRoomInfo::copy() const {
    return std::make_unique<SXVerifyRoomInfo>(*this);
}
std::string SXVerifyRoomInfo::description() const {
    return className() + "{" + "isNeedPW:" + shown(isNeedPW) + "}";
}

void SXSetPasswordVo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("password", password);
    v.flag("isNeedPW", isNeedPW);
}
std::unique_ptr<VXRestObject> SXSetPasswordVo::copy() const {
    return std::make_unique<SXSetPasswordVo>(*this);
}
std::string SXSetPasswordVo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "isNeedPW:" + shown(isNeedPW) +
           "}";
}

void SXEnterRoomVo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.flag("isNeedPW", isNeedPW);
    v.text("accountName", accountName);
    v.flag("isVideoOn", isVideoOn);
    v.flag("isAudioOn", isAudioOn);
    v.text("accountID", accountID);
}
std::unique_ptr<VXRestObject> SXEnterRoomVo::copy() const {
    return std::make_unique<SXEnterRoomVo>(*this);
}
std::string SXEnterRoomVo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "isNeedPW:" + shown(isNeedPW) +
           ", " + "accountName:" + shown(accountName) + ", " + "isVideoOn:" + shown(isVideoOn) +
           ", " + "isAudioOn:" + shown(isAudioOn) + ", " + "accountID:" + shown(accountID) + "}";
}

void SXEnterRoomInfo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("roomURL", roomURL);
}
std::unique_ptr<VXRestObject> SXEnterRoomInfo::copy() const {
    return std::make_unique<SXEnterRoomInfo>(*this);
}
std::string SXEnterRoomInfo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "roomURL:" + shown(roomURL) + "}";
}

void SXJoinRoomVo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("password", password);
    v.flag("hasHardware", hasHardware);
    v.text("accountName", accountName);
    v.flag("isVideoOn", isVideoOn);
    v.flag("isAudioOn", isAudioOn);
}
std::unique_ptr<VXRestObject> SXJoinRoomVo::copy() const {
    return std::make_unique<SXJoinRoomVo>(*this);
}
std::string SXJoinRoomVo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " +
           "hasHardware:" + shown(hasHardware) + ", " + "accountName:" + shown(accountName) + ", " +
           "isVideoOn:" + shown(isVideoOn) + ", " + "isAudioOn:" + shown(isAudioOn) + "}";
}

void SXJoinRoomInfo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("accountID", accountID);
    v.text("token", token);
    v.text("roomURL", roomURL);
}
std::unique_ptr<VXRestObject> SXJoinRoomInfo::copy() const {
    return std::make_unique<SXJoinRoomInfo>(*this);
}
std::string SXJoinRoomInfo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "accountID:" + shown(accountID) +
           ", " + "roomURL:" + shown(roomURL) + "}";
}

void SXLeaveRoomVo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("accountID", accountID);
}
std::unique_ptr<VXRestObject> SXLeaveRoomVo::copy() const {
    return std::make_unique<SXLeaveRoomVo>(*this);
}
std::string SXLeaveRoomVo::description() const {
    return className() + "{" + "roomID:" + shown(roomID) + ", " + "accountID:" + shown(accountID) +
           "}";
}

void SXInsertPhotoVo::mapFields(VXRestFieldVisitor& v) {
    v.text("roomID", roomID);
    v.text("accountID", accountID);
    v.text("imageBase64", imageBase64);
}
std::unique_ptr<VXRestObject> SXInsertPhotoVo::copy() const {
    return std::make_unique<SXInsertPhotoVo>(*this);
}
std::string SXInsertPhotoVo::description() const {
    return className() + "{roomID:" + shown(roomID) + ", accountID:" + shown(accountID) +
           ", imageBase64:" +
           (imageBase64 ? std::to_string(imageBase64->size()) + " characters"
                        : std::string("(null)")) +
           "}";
}

bool SXCreateRoomInfo::isComplete() const {
    return present(roomID);
}
bool SXLoginToken::isComplete() const {
    return present(token);
}
bool SXEnterRoomInfo::isComplete() const {
    return present(roomURL);
}
bool SXJoinRoomInfo::isComplete() const {
    return present(roomID) && present(token) && present(roomURL);
}

std::unique_ptr<VXRestObject> SXSetRoomInfoVo::copy() const {
    return std::make_unique<SXSetRoomInfoVo>(*this);
}
std::unique_ptr<VXRestObject> SXRoomInfo::copy() const {
    return std::make_unique<SXRoomInfo>(*this);
}

}  // namespace sx
