#pragma once
// What the page list asks of a board: how many pages it holds and a picture
// of each. The board's view model answers; the page list does not own it.

#include <QImage>

#include <cstdint>

namespace sx {

class BoardPagesSource {
public:
    virtual ~BoardPagesSource() = default;
    // At least 1.
    virtual uint64_t totalPage() const = 0;
    // The picture of the page at the index, counted from 0, as the page is
    // now. Drawn anew at each call, so callers ask once per page they show.
    virtual QImage bgImageAtIndex(uint64_t index) = 0;
};

}  // namespace sx
