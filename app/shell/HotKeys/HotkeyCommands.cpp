/*
 * Translates a numeric hotkey id into a command kind, with a number for the kinds that need one.
 * The result depends on the id alone. Ids come in a six-digit and a four-digit series, and where
 * both lead to the same command they share a case.
 */
#include "app/shell/HotKeys/HotkeyCommands.h"

namespace sx::hotkeys {

HotkeyCommand commandForHotkey(uint64_t id) {
    using K = HotkeyCommand::Kind;
    // The two series have no fixed offset: 1004 pairs with 100023 but 1005 with 100019, so each
    // pair has to be listed.
    switch (id) {
        case 100001:
        case 1001:
            return {K::ShowOrHideToolbar};
        case 100002:
        case 1002:
            return {K::Tag, 3};
        case 100003:
            return {K::Pen};
        case 1003:
            // The board key's pen is the plain pen button, whatever the bar.
            return {K::Tag, 4};
        case 100009:
            return {K::SmallEraser};
        case 100011:
            return {K::Eraser};
        // Shape numbers do not follow id order (100013 gives 5, 100014 gives 4), so they cannot be
        // computed from the id.
        case 100012:
            return {K::Shape, 3};
        case 100013:
            return {K::Shape, 5};
        case 100014:
            return {K::Shape, 4};
        case 100015:
            return {K::Shape, 6};
        case 100016:
            return {K::Shape, 7};
        case 100017:
            return {K::Text};
        case 100018:
            return {K::Tag, 10};
        case 100019:
        case 1005:
            return {K::Tag, 9};
        case 100020:
            return {K::Board, 2};
        case 100021:
            return {K::Board, 3};
        case 100022:
        case 1007:
            return {K::Board, 4};
        case 100023:
        case 1004:
            return {K::Tag, 15};
        case 100024:
        case 1006:
            return {K::Tag, 16};
        case 100025:
            return {K::Tag, 20};
        case 100026:
            return {K::Tag, 17};
        case 100027:
        case 1012:
            return {K::PauseOrContinueRecording};
        case 100028:
        case 1011:
            return {K::StartOrStopRecording};
        case 100029:
        case 100030:
        case 100031:
        case 100032:
        case 100033:
            // Five consecutive ids give the odd sizes: 100029 gives 1, 100031 gives 5 and 100033
            // gives 9. The case labels keep the unsigned subtraction from wrapping.
            return {K::PenSize, 1 + 2 * (id - 100029)};
        case 100034:
            return {K::Tag, 18};
        case 100035:
            return {K::CloudBoard};
        case 100036:
            return {K::BackToMainBar};
        case 1008:
            return {K::PenColour, 9};
        case 1009:
            return {K::PenColour, 23};
        case 1010:
            return {K::PenColour, 4};
        default:
            // Ids without a case, such as 100004 to 100008 and 100010, get a value-initialised
            // command.
            return {};
    }
}

}  // namespace sx::hotkeys
