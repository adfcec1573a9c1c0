// `plan FILE.json`: the review plan of a list of assets with the default
// options, as JSON on standard output.
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "decisions/decisionstate.h"
#include "kit/reviewplan.h"
#include "tools/cli/assetjson.h"
#include "tools/cli/command.h"

namespace pq::cli {

namespace plancommand {

using Json = nlohmann::ordered_json;

// Keeps the order of the assets. Starting from an explicit array makes an empty list print as []
// instead of null.
Json urisOf(const kit::AssetList& assets)
{
    Json list = Json::array();
    for (const auto& a : assets)
        list.push_back(a->uri());
    return list;
}

// Builds the tree from the inside out: stacks first, then the cluster that holds them, then the
// top object. The ordered JSON type prints keys in the order they are assigned, so moving an
// assignment changes the output.
Json planJson(const kit::ReviewPlan& plan)
{
    Json clusters = Json::array();
    for (const auto& cluster : plan.clusters()) {
        Json stacks = Json::array();
        for (const auto& stack : cluster.stacks()) {
            Json s = Json::object();
            s["kind"] = std::string(kit::rawValue(stack.kind()));
            s["members"] = urisOf(stack.members());
            s["recommended"] = urisOf(stack.recommended());
            stacks.push_back(std::move(s));
        }
        Json c = Json::object();
        c["assets"] = urisOf(cluster.assets());
        c["stacks"] = std::move(stacks);
        clusters.push_back(std::move(c));
    }
    // The clusters are gathered first but assigned last, so "recoverable" heads the output.
    Json out = Json::object();
    out["recoverable"] = plan.recoverableCount();
    out["clusters"] = std::move(clusters);
    return out;
}

int run(const Arguments& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: pelloquintar-cli plan FILE.json\n");
        return kBadInput;
    }
    kit::AssetList assets;
    try {
        // Unusable input is caught here to give kBadInput; other exceptions travel on to main,
        // which returns 1.
        assets = readAssetFile(arguments[0]);
    } catch (const AssetJsonError& error) {
        std::fprintf(stderr, "pelloquintar-cli plan: %s\n", error.what());
        return kBadInput;
    }
    // No decisions here: the records' flags as the file gives them.
    const auto plan = kit::ReviewPlan::make(assets, kit::ReviewPlanOptions::defaults(), decisions::marksOf({}, assets));
    // The 2 is the indent width. dump throws on strings that are not valid UTF-8, and main then
    // reports it; nothing has been printed by then, as the text is complete before it reaches the
    // stream.
    std::cout << planJson(plan).dump(2) << '\n';
    return 0;
}

const CommandRegistration registration{
    {"plan", "FILE.json   the review plan of the assets in FILE (\"-\": standard input) as JSON", run}};

} // namespace plancommand

} // namespace pq::cli
