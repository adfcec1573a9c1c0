// The stacking and keeper report: libraries of camera-like JPEGs made from
// the source photographs (bursts with soft frames and a look-alike after
// each, and walks past one subject after another), analysed through the
// application's own decode and analyzer, stacked and given keepers by the
// kit; printed as the share of stacks whose keeper is a sharp frame and the
// pairwise precision and recall of the stacks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pq::calibrate {

struct StackReportOptions {
    std::vector<std::string> photos; // source photographs
    std::string folder;              // where the fixture JPEGs are kept
    int threads = 3;
    std::uint64_t seed = 20240611; // splits the sources into halves
    // The random draw of the frames: 0 is the fixtures the analysis was
    // tuned on; any other draw makes new bursts, close-ups and walks from the
    // same halves of the sources, for a held-out set nobody has looked at.
    std::uint64_t draw = 0;
    int onlyHalf = -1; // 0 or 1: analyse and report that half alone
    bool listMistakes = false;
    // Each frame of a soft keeper's stack with the measures its score is made of.
    bool breakdown = false;
    bool sameArea = false;
    // Instead of the report: what each change of a frame (noise, a sub-pixel
    // shift, a pan, a roll, exposure, JPEG quality) does to its focus and
    // score, against a soft frame, on the sources of one half.
    bool factors = false;
    // After the report: burst precision and recall of each half with every
    // distance multiplied by each of these factors, as a change of the
    // print's scale would move them.
    std::vector<double> scales;
    // Not empty: the differences of every burst frame of half 0 from its
    // burst's first frame, as unit prints before the model's directions,
    // are appended to this file (float32 each) for --write-model to fit the
    // directions on.
    std::string positives;
};

// Prints the report; returns 0 when every target is met, 2 otherwise.
int runStackReport(const StackReportOptions& options);

} // namespace pq::calibrate
