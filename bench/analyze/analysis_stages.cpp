// Where one photo's analysis spends its CPU: the properties read, the decode
// to the analysis size and each of the six requests, timed on the calling
// process's CPU clock (libvips decodes on threads of its own) over every photo given, each photo REPEAT times. Prints
// the median and the minimum per photo of each stage; the minimum is the
// steadier figure on a machine that other work keeps busy.
//
//   analysis_stages [--repeat N] PHOTO...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/imageio/imagedecoder.h"
#include "platform/imageio/imageproperties.h"
#include "platform/imageio/libraries.h"
#include "platform/vision/opencvvisionservice.h"

namespace {

double cpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Stage {
    const char* name;
    std::vector<double> samples;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int repeat = 3;
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            photos.push_back(arg);
    }
    if (photos.empty()) {
        std::fprintf(stderr, "usage: analysis_stages [--repeat N] PHOTO...\n");
        return 2;
    }
    pq::imageio::startLibraries();
    const pq::vision::OpenCvVisionService service;
    std::vector<Stage> stages = {{"properties", {}},     {"decode", {}},        {"feature print", {}},
                                 {"aesthetics", {}},     {"saliency", {}},      {"face rectangles", {}},
                                 {"face quality", {}},   {"classification", {}}, {"whole photo", {}}};
    // One untimed pass loads the models and builds OpenCV's tables.
    for (int pass = 0; pass <= repeat; ++pass) {
        for (const std::string& photo : photos) {
            std::vector<double> t;
            auto time = [&](const std::function<void()>& work) {
                const double start = cpuMilliseconds();
                work();
                t.push_back(cpuMilliseconds() - start);
            };
            pq::imageio::ImageProperties properties;
            pq::vision::Bitmap bitmap;
            time([&] { properties = pq::imageio::readImageProperties(photo); });
            time([&] { bitmap = pq::imageio::decodeImage(photo, 512, properties); });
            time([&] { service.generateFeaturePrint(bitmap); });
            time([&] { service.calculateAestheticsScores(bitmap); });
            time([&] { service.generateAttentionSaliency(bitmap); });
            time([&] { service.detectFaceRectangles(bitmap); });
            time([&] { service.detectFaceCaptureQuality(bitmap); });
            time([&] { service.classifyImage(bitmap); });
            double whole = 0.0;
            for (double v : t)
                whole += v;
            t.push_back(whole);
            if (pass > 0)
                for (std::size_t s = 0; s < stages.size(); ++s)
                    stages[s].samples.push_back(t[s]);
        }
    }
    std::printf("%zu photos, %d runs each; CPU ms a photo\n", photos.size(), repeat);
    std::printf("  %-16s %8s %8s\n", "stage", "median", "minimum");
    for (const Stage& s : stages)
        std::printf("  %-16s %8.2f %8.2f\n", s.name, median(s.samples), *std::min_element(s.samples.begin(), s.samples.end()));
    return 0;
}
