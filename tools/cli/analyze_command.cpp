// `analyze FILE…`: the analysis record of each image file, one JSON line per
// file in the order given, {"path": …, "info": …} or {"path": …, "error": …}.
// Files are analysed on all cores; lines are printed as soon as they and
// every line before them are ready.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/cli/command.h"
#include "tools/cli/photoanalysis.h"

namespace pq::cli {

namespace analyzecommand {

// File names need not be UTF-8; bytes that are not become U+FFFD.
std::string jsonString(const std::string& text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string lineFor(const std::string& path, const AnalysedPhoto& photo)
{
    const std::string line = "{\"path\": " + jsonString(path);
    if (photo.info) {
        try {
            return line + ", \"info\": " + photo.info->toJson().dump() + "}";
        } catch (const std::exception& error) {
            return line + ", \"error\": " + jsonString(error.what()) + "}";
        }
    }
    return line + ", \"error\": " + jsonString(photo.error) + "}";
}

int run(const Arguments& arguments)
{
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: pelloquintar-cli analyze FILE...\n");
        return kBadInput;
    }
    const kit::PelloquintarAnalyzer analyzer;
    std::vector<std::optional<std::string>> lines(arguments.size());
    std::size_t printed = 0;
    bool anyError = false;
    std::mutex mutex;

    forEachOnAllCores(arguments.size(), [&](std::size_t i) {
        const AnalysedPhoto photo = analysePhoto(analyzer, arguments[i]);
        const std::lock_guard lock(mutex);
        anyError = anyError || !photo.info;
        lines[i] = lineFor(arguments[i], photo);
        for (; printed < lines.size() && lines[printed]; ++printed)
            std::cout << *lines[printed] << '\n' << std::flush;
    });
    return anyError ? 1 : 0;
}

const CommandRegistration registration{
    {"analyze", "FILE...   the analysis record of each image as one JSON line (all cores)", run}};

} // namespace analyzecommand

} // namespace pq::cli
