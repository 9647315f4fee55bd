#pragma once
// Which pictures the post-it guide shows. The guide has two variants: six
// pages for the writing board with its own screen (board 2) and five for
// every other writing pad. Pictures with words in them exist once per
// interface language that has its own; every other language gets English.
//
// Rules:
// - The image names are kept exactly as the bundle holds them: "toturial"
//   and "tutorial" both occur.
// - Always exactly five names, in page order of the variant.

#include <cstdint>
#include <string>
#include <vector>

namespace sx {

inline constexpr int64_t kPostItGuideQ9Board = 2;
inline constexpr int64_t kPostItGuideOtherPad = 1;
inline constexpr size_t kPostItGuidePictureCount = 5;

// The suffix of the language's pictures: "TCH", "JP", "SP", "GE", "IT",
// "SCH", "FR", or "EN" for any other language.
std::string postItGuideLanguageSuffix(int language);
// The five picture names of the board's variant for the language.
std::vector<std::string> postItGuideImageNames(int64_t board, int language);

}  // namespace sx
