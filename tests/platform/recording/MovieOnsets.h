#pragma once
// Where flashes and tones start in a movie, to tell whether its sound is in
// step with its picture, read through libavformat and libavcodec.
//
// A flash is a screen that brightens from black to white along a linear
// ramp of `rampSeconds`: a picture caught part-way up the ramp tells, from
// its brightness, how long before it the ramp began, so the onset is known
// to a few milliseconds although pictures come 33 ms apart. A tone is a
// burst that starts from silence; its onset is the first millisecond whose
// level passes a quarter of the loudest.

#include <optional>
#include <string>
#include <vector>

namespace sx::test {

struct MovieOnsets {
    // Where each track starts and ends, in seconds of the movie's timeline.
    double videoStart = 0;
    double videoEnd = 0;
    double audioStart = 0;
    double audioEnd = 0;
    std::vector<double> flashes;
    std::vector<double> tones;
};

// None when the file has no picture that decodes.
std::optional<MovieOnsets> findOnsets(const std::string& path, double rampSeconds);

struct OnsetPair {
    double flash = 0;
    double offset = 0;  // the tone's onset less the flash's: positive when the sound is late
};
// Each flash with the tone nearest to it within `window` seconds; flashes
// without one are left out.
std::vector<OnsetPair> pairOnsets(const MovieOnsets& onsets, double window = 0.5);

}  // namespace sx::test
