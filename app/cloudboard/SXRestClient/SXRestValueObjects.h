#pragma once
// The cloud board's value objects: requests (names ending in Vo) and replies
// (names ending in Info, and SXLoginToken). Each lists its fields under their
// own names (the JSON rule of VXRestObject), in the server's order.
//
// Rules:
// - Texts are absent until set; flags are false until set.
// - Replies are complete only when they hold what their caller must go on
//   with (isComplete); the request controller ends an incomplete reply with
//   error 1 "Operation Failed" instead of handing it on.
// - Passwords and tokens never appear in description().

#include <optional>
#include <string>

#include "app/cloudboard/VXRestClient/VXRestObject.h"

namespace sx {

using RestText = std::optional<std::string>;

// A reply's check before the caller may use it.
class SXRestReply : public VXRestObject {
public:
    virtual bool isComplete() const { return true; }
};

// "/api/Room/Create" request: the machine's hardware UUID and device code.
class SXCreateRoomVo : public VXRestObject {
public:
    RestText hardWareID;
    RestText code;
    std::string className() const override { return "SXCreateRoomVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/Create" reply: complete with a room ID.
class SXCreateRoomInfo : public SXRestReply {
public:
    RestText roomID;
    RestText shareURL;  // the invitation link
    std::string className() const override { return "SXCreateRoomInfo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
    bool isComplete() const override;
};

// "/api/Room/GetLoginToken" request.
class SXGetLoginTokenVo : public VXRestObject {
public:
    RestText hardWareID;
    RestText roomID;
    std::string className() const override { return "SXGetLoginTokenVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/GetLoginToken" reply: the owner's token; complete with a token.
class SXLoginToken : public SXRestReply {
public:
    RestText accountID;
    RestText token;  // secret
    std::string className() const override { return "SXLoginToken"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
    bool isComplete() const override;
};

// "/api/Room/Vertify" reply.
class SXVerifyRoomInfo : public SXRestReply {
public:
    bool isNeedPW = false;
    std::string className() const override { return "SXVerifyRoomInfo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/SetPassword" request; isNeedPW is not sent (the client derives
// it from the password).
class SXSetPasswordVo : public VXRestObject {
public:
    RestText roomID;
    RestText password;  // secret
    bool isNeedPW = false;
    std::string className() const override { return "SXSetPasswordVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/Enter" request (the owner enters the own room).
class SXEnterRoomVo : public VXRestObject {
public:
    RestText roomID;
    bool isNeedPW = false;
    RestText accountName;
    bool isVideoOn = false;
    bool isAudioOn = false;
    RestText accountID;
    std::string className() const override { return "SXEnterRoomVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/Enter" reply: complete with the room page's address.
class SXEnterRoomInfo : public SXRestReply {
public:
    RestText roomID;
    RestText roomURL;
    std::string className() const override { return "SXEnterRoomInfo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
    bool isComplete() const override;
};

// "/api/Room/Join" request (a guest joins a room).
class SXJoinRoomVo : public VXRestObject {
public:
    RestText roomID;
    RestText password;  // secret
    bool hasHardware = false;
    RestText accountName;
    bool isVideoOn = false;
    bool isAudioOn = false;
    std::string className() const override { return "SXJoinRoomVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/Join" reply: the guest's token; complete with a room ID, a
// token and the room page's address.
class SXJoinRoomInfo : public SXRestReply {
public:
    RestText roomID;
    RestText accountID;
    RestText token;  // secret
    RestText roomURL;
    std::string className() const override { return "SXJoinRoomInfo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
    bool isComplete() const override;
};

// "/api/Room/Leave" request.
class SXLeaveRoomVo : public VXRestObject {
public:
    RestText roomID;
    RestText accountID;
    std::string className() const override { return "SXLeaveRoomVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;
};

// "/api/Room/InsertPhoto" request: imageBase64 is the data URL
// "data:image/jpeg;base64,..." of the picture.
class SXInsertPhotoVo : public VXRestObject {
public:
    RestText roomID;
    RestText accountID;
    RestText imageBase64;
    std::string className() const override { return "SXInsertPhotoVo"; }
    void mapFields(VXRestFieldVisitor& v) override;
    std::unique_ptr<VXRestObject> copy() const override;
    std::string description() const override;  // the picture's size, not its text
};

// "/api/Room/SetRoominfo" request and "/api/Room/GetRoominfo" reply: no
// fields.
class SXSetRoomInfoVo : public VXRestObject {
public:
    std::string className() const override { return "SXSetRoomInfoVo"; }
    std::unique_ptr<VXRestObject> copy() const override;
};
class SXRoomInfo : public SXRestReply {
public:
    std::string className() const override { return "SXRoomInfo"; }
    std::unique_ptr<VXRestObject> copy() const override;
};

}  // namespace sx
