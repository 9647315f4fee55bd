/*
 * Turns a note's kind into its title in two steps, first a fixed localization key and then the
 * localized text looked up under it.
 */
#include "app/notes/SXDragItemWindowModel/PostItNoteType.h"

#include "app/foundation/Extension/String+Additions.h"

namespace sx {

const char* titleKeyForPostItNoteType(PostItNoteType type) {
    switch (type) {
        case kPostItNoteTypeWhiteBoard:
            return "MLS_WhiteBoard";
        case kPostItNoteTypeBlackBoard:
            return "MLS_BlackBoard";
        case kPostItNoteTypeDiscuss:
            return "MLS_WhiteBoardForDiscuss";
        case kPostItNoteTypeVideo:
            return "MLS_MultipleVideo";
        // Kind 0 lands here as well, along with kinds such as 7 that have no case.
        default:
            return "MLS_PostItNotes";
    }
}

std::string localizedTitleForPostItNoteType(PostItNoteType type) {
    return localized(titleKeyForPostItNoteType(type));
}

}  // namespace sx
