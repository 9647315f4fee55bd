#pragma once
// The MPEG-4 copy of a finished QuickTime recording, for sharing and notes.
//
// Streams are copied as they are (no quality lost, quick) with the index at
// the front of the file, so that playback can start before the whole file
// has arrived. Only a stream MPEG-4 cannot hold is encoded again: video as
// H.264, sound as AAC. Streams other than video and sound are left out.
//
// The copy is written under a temporary name beside the target and renamed
// when whole: a failed conversion leaves no MPEG-4 file behind, and an
// older one at the target stays until the new one replaces it.
//
// Blocking; call it off the main thread.

#include "platform/Error.h"

#include <optional>
#include <string>

namespace sx {

// None when the copy was made; else why not.
[[nodiscard]] std::optional<Error> remuxToMp4(const std::string& movPath,
                                              const std::string& mp4Path);

// Whether the copy holds what the recording holds: the same number of video
// and sound streams, lasting as long within half a second. None when it
// does; else what is wrong. Blocking, as above.
[[nodiscard]] std::optional<Error> checkMp4Copy(const std::string& movPath,
                                                const std::string& mp4Path);

}  // namespace sx
