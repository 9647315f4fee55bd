/*
 * Maps a language number to a picture suffix and builds the picture list of the guide's two
 * variants from it.
 */
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"

namespace sx {

std::string postItGuideLanguageSuffix(int language) {
    switch (language) {
        case 1:
            return "TCH";
        case 3:
            return "JP";
        case 4:
            return "SP";
        case 5:
            return "GE";
        case 7:
            return "IT";
        case 8:
            return "SCH";
        case 10:
            return "FR";
        default:
            return "EN";
    }
}

// Any board other than 2 gets the second list. For board 2 and language 8 the third name is
// "img_tutorial-1-3_SCH"; language 0 would end it in "EN".
std::vector<std::string> postItGuideImageNames(int64_t board, int language) {
    const std::string s = postItGuideLanguageSuffix(language);
    if (board == kPostItGuideQ9Board) {
        return {"img_pad01", "img_pad02", "img_tutorial-1-3_" + s, "img_toturial-1-6",
                "img_toturial-1-7"};
    }
    return {"img_toturial-2-1", "img_tutorial_REC-2-2_" + s, "img_tutorial-2-3_" + s,
            "img_toturial-2-4", "img_tutorial11_" + s};
}

}  // namespace sx
