// `partition --axis AXIS FILE.json`: the browser groups of a list of assets
// along one axis, newest first, as JSON on standard output. Dates are read in
// the process's time zone (TZ) and titles in its locale (LANG, LC_ALL).
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kit/browsergrouping.h"
#include "tools/cli/assetjson.h"
#include "tools/cli/command.h"

namespace pq::cli {

namespace partitioncommand {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage = "usage: pelloquintar-cli partition --axis AXIS FILE.json\n";

Json groupsJson(const std::vector<kit::BrowserAssetGroup>& groups)
{
    Json out = Json::array();
    for (const auto& group : groups) {
        Json g = Json::object();
        g["id"] = group.id;
        g["title"] = group.title;
        g["uris"] = group.memberAssetURIs;
        g["covers"] = group.coverAssetURIs;
        out.push_back(std::move(g));
    }
    return out;
}

int run(const Arguments& arguments)
{
    std::optional<std::string> axisText;
    std::optional<std::string> path;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--axis" && i + 1 < arguments.size() && !axisText) {
            axisText = arguments[++i];
        } else if (argument.starts_with("--axis=") && !axisText) {
            axisText = argument.substr(7);
        } else if ((argument == "-" || !argument.starts_with("-")) && !path) {
            path = argument;
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return kBadInput;
        }
    }
    if (!axisText || !path) {
        std::fprintf(stderr, "%s", kUsage);
        return kBadInput;
    }
    const auto axis = kit::browserRegroupAxisFromRaw(*axisText);
    if (!axis) {
        std::fprintf(stderr, "pelloquintar-cli partition: unknown axis \"%s\"; one of %s\n", axisText->c_str(),
                     kit::BrowserRegroupChoices::keyList(false).c_str());
        return kBadInput;
    }
    kit::AssetList assets;
    try {
        assets = readAssetFile(*path);
    } catch (const AssetJsonError& error) {
        std::fprintf(stderr, "pelloquintar-cli partition: %s\n", error.what());
        return kBadInput;
    }
    const auto groups = kit::BrowserAssetGroup::partition(assets, *axis, kit::EventClusterOptions::defaults());
    std::cout << groupsJson(groups).dump(2) << '\n';
    return 0;
}

// Made before the registration below, which keeps its address.
const std::string usage = "--axis AXIS FILE.json   the browser groups of the assets in FILE (\"-\": standard input) "
                          "along AXIS ("
    + kit::BrowserRegroupChoices::keyList(false) + ") as JSON";

const CommandRegistration registration{{"partition", usage.c_str(), run}};

} // namespace partitioncommand

} // namespace pq::cli
