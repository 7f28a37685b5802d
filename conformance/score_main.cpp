// conformance_score OURS.png REFERENCE.png [DIFFERENCE.png]
//
// Prints "similarity strict" (two shares from 0 to 1, see score.h) for two
// pictures of one size, and writes the difference picture when named.
// Exit status: 0 scored, 1 a picture cannot be read or written, 2 usage,
// 3 the sizes differ.
#include "picture.h"
#include "score.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: conformance_score OURS.png REFERENCE.png [DIFFERENCE.png]\n");
        return 2;
    }
    conformance::Picture ours, reference;
    std::string error;
    if (!conformance::ReadPicture(argv[1], &ours, &error) || !conformance::ReadPicture(argv[2], &reference, &error)) {
        std::fprintf(stderr, "conformance_score: %s\n", error.c_str());
        return 1;
    }
    if (ours.width != reference.width || ours.height != reference.height) {
        std::fprintf(stderr, "conformance_score: %s is %ux%u, the reference %ux%u\n", argv[1], ours.width,
                     ours.height, reference.width, reference.height);
        return 3;
    }
    const conformance::Score score = conformance::ScorePictures(ours, reference);
    if (argc == 4 && !conformance::WritePicture(argv[3], conformance::DifferencePicture(ours, reference), &error)) {
        std::fprintf(stderr, "conformance_score: %s\n", error.c_str());
        return 1;
    }
    std::printf("%.6f %.6f\n", score.similarity, score.strict);
    return 0;
}
