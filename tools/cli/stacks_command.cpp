// `stacks DIR`: every image under DIR analysed on all cores, the review plan
// of them all with the default options, and its stacks of two or more photos
// as one JSON object:
// {"photos": n, "analysed": n, "errors": n, "seconds": s,
//  "stacks": [{"kind": …, "files": [paths relative to DIR], "recommended": […]}]}
// Progress goes to standard error while it runs; files that fail are named
// there too.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/plainasset.h"
#include "kit/reviewplan.h"
#include "tools/cli/command.h"
#include "tools/cli/imagefiles.h"
#include "tools/cli/photoanalysis.h"

namespace pq::cli {

namespace stackscommand {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Limits how often the count is printed. It has no lock of its own, so calls from several threads
// have to be made under one mutex, as run does.
class Progress {
public:
    explicit Progress(std::size_t total) : m_total(total), m_terminal(::isatty(STDERR_FILENO) != 0) {}

    // On a terminal the progress line is rewritten in place; other lines
    // must clear it first.
    bool clearsLine() const { return m_terminal; }

    void step(std::size_t done)
    {
        const auto now = Clock::now();
        // A terminal line is overwritten and can change often; a log gets a new line each time, so
        // it is written ten times less often.
        const auto interval = m_terminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(2000);
        // The last step is never held back: with 500 photos, step 499 may be dropped when it comes
        // 50 ms after the previous line, but 500 is printed. An empty folder prints "0 of 0" at
        // once for the same reason.
        if (done < m_total && now - m_last < interval)
            return;
        m_last = now;
        std::fprintf(stderr, m_terminal ? "\ranalysed %zu of %zu photos" : "analysed %zu of %zu photos\n", done, m_total);
        // The rewritten line has no line break until the count is complete; this one keeps later
        // output off it.
        if (m_terminal && done == m_total)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::size_t m_total;
    bool m_terminal;
    Clock::time_point m_last{};
};

// The uri of these assets is the path relative to DIR, as run sets it, so the list can be printed
// as file names.
Json filesOf(const kit::AssetList& assets)
{
    Json list = Json::array();
    for (const auto& asset : assets)
        list.push_back(asset->uri());
    return list;
}

int run(const Arguments& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelloquintar-cli stacks DIR\n");
        return kBadInput;
    }
    const fs::path folder = arguments[0];
    std::error_code error;
    // With the error code, a path that is missing or cannot be examined gives false here instead
    // of an exception.
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "pelloquintar-cli stacks: \"%s\" is not a folder\n", folder.c_str());
        return kBadInput;
    }
    const auto start = Clock::now();
    const std::vector<fs::path> files = imageFilesBelow(folder, ImageFileMatch::signatureOrExtension);

    const kit::PelloquintarAnalyzer analyzer;
    // One slot per file, made in advance: each worker writes only its own slot, so no lock is
    // needed, and the order follows the file list whichever photo is done first. A slot left null
    // marks a file that failed.
    std::vector<kit::AssetRef> assets(files.size());
    std::atomic<std::size_t> errors{0};
    std::size_t done = 0;
    std::mutex mutex;
    Progress progress(files.size());
    progress.step(0);

    forEachOnAllCores(files.size(), [&](std::size_t i) {
        const AnalysedPhoto photo = analysePhoto(analyzer, files[i]);
        if (photo.info) {
            kit::PlainAsset::Fields fields;
            // Relies on analysePhoto giving properties whenever it gives info; only info is
            // tested.
            const auto& properties = *photo.properties;
            // A photo without a capture date takes the file's modification time, so every photo
            // has a time to be grouped by.
            fields.creationDate = kit::Date{properties.captureDate ? properties.captureDate->secondsSince1970InLocalZone()
                                                                   : modificationTime(files[i])};
            // For DIR "/a/photos", the file "/a/photos/trip/1.jpg" becomes "trip/1.jpg". This
            // works on the text of the paths alone and follows no links.
            fields.uri = files[i].lexically_relative(folder).generic_string();
            fields.imageInfo = std::make_shared<const kit::ImageInfo>(*photo.info);
            if (properties.gps)
                fields.location = kit::GeoLocation{properties.gps->latitude, properties.gps->longitude,
                                                   properties.gps->horizontalAccuracy.value_or(0.0)};
            fields.pixelSize = kit::PixelSize{double(properties.uprightWidth()), double(properties.uprightHeight())};
            fields.cameraModel = properties.cameraModel;
            assets[i] = kit::PlainAsset::make(std::move(fields));
        } else {
            ++errors;
        }
        // Taken only after the analysis, so the cores wait for each other just to print and count.
        // It guards `done` as well, which keeps the printed count rising.
        const std::lock_guard lock(mutex);
        if (!photo.info)
            std::fprintf(stderr, "%s%s: %s\n", progress.clearsLine() ? "\r\x1b[K" : "", files[i].c_str(), photo.error.c_str());
        progress.step(++done);
    });

    // Drops the empty slots and keeps the order of the rest, so the plan sees only photos that
    // were analysed.
    kit::AssetList analysed;
    for (auto& asset : assets)
        if (asset)
            analysed.push_back(std::move(asset));
    const auto plan = kit::ReviewPlan::make(analysed, kit::ReviewPlanOptions::defaults());

    Json stacks = Json::array();
    for (const auto& stack : plan.allStacks()) {
        // Photos that stand alone are left out, so the listed files can be fewer than "analysed".
        if (stack.members().size() < 2)
            continue;
        Json entry = Json::object();
        entry["kind"] = std::string(kit::rawValue(stack.kind()));
        entry["files"] = filesOf(stack.members());
        entry["recommended"] = filesOf(stack.recommended());
        stacks.push_back(std::move(entry));
    }
    Json out = Json::object();
    // Counts every file found, failures included: 10 files of which 2 fail give photos 10,
    // analysed 8 and errors 2.
    out["photos"] = files.size();
    out["analysed"] = analysed.size();
    out["errors"] = errors.load();
    // Measured from before the folder was searched, so it covers the search and the plan as well
    // as the analysis.
    out["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
    out["stacks"] = std::move(stacks);
    std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    // Files that fail do not change the status; a caller has to look at "errors".
    return 0;
}

const CommandRegistration registration{
    {"stacks", "DIR   analyses every image under DIR (all cores) and prints the stacks of its review plan as JSON", run}};

} // namespace stackscommand

} // namespace pq::cli
