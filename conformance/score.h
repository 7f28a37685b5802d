// How close a render is to its reference picture.
//
// Both pictures are RGB over white and of one size. A pixel p matches when
// both directions hold:
//   - for every channel, ours(p) lies within [min - 16, max + 16], where min
//     and max are that channel's least and greatest value of the reference
//     over the 3 x 3 neighbourhood of p (clipped at the picture's edges);
//   - for every channel, reference(p) lies within the same range taken over
//     our 3 x 3 neighbourhood of p.
// The neighbourhood lets an anti-aliased edge sit up to one pixel off;
// asking both directions keeps a thin line that one side lacks from hiding
// inside the other side's range. Similarity is the share of matching pixels.
#pragma once

#include "picture.h"

namespace conformance {

constexpr int kChannelTolerance = 16;

struct Score {
    double similarity = 0;  // with the one-pixel slack above
    double strict = 0;      // every channel within 16 at the same pixel, no slack
};

// The pictures must have one size.
Score ScorePictures(const Picture& ours, const Picture& reference);

// A picture of where the two differ: matching pixels as a pale grey copy of
// the reference, pixels that fail the slack rule in red, deeper for larger
// differences.
Picture DifferencePicture(const Picture& ours, const Picture& reference);

}  // namespace conformance
