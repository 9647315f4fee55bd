#pragma once
// The kind of a post-it note, stored as an unsigned integer in note archives.
// Values outside the table are kept as read and titled as a post-it note, so
// a note written by a later version still opens.

#include <cstdint>
#include <string>

namespace sx {

using PostItNoteType = uint64_t;

inline constexpr PostItNoteType kPostItNoteTypePostIt = 0;      // handwriting or a picture
inline constexpr PostItNoteType kPostItNoteTypeWhiteBoard = 1;  // a minimised whiteboard
inline constexpr PostItNoteType kPostItNoteTypeBlackBoard = 2;  // a minimised blackboard
inline constexpr PostItNoteType kPostItNoteTypeDiscuss = 3;     // discussion board, screenshot
inline constexpr PostItNoteType kPostItNoteTypeVideo = 4;       // a recording

// The localization key of the kind's title ("MLS_PostItNotes" for unknown kinds).
const char* titleKeyForPostItNoteType(PostItNoteType type);
// The title in the user's language.
std::string localizedTitleForPostItNoteType(PostItNoteType type);

}  // namespace sx
