// `pelloquintar-cli scan`'s output read back, for the tests that run it: one
// JSON line per group, then the summary line.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pq::test {

struct ScanOutput {
    std::vector<nlohmann::json> groups;
    nlohmann::json summary;
    // Lines that are not JSON.
    std::vector<std::string> unreadable;
};

inline ScanOutput readScanOutput(const std::string& out)
{
    ScanOutput output;
    std::vector<nlohmann::json> all;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded())
            output.unreadable.push_back(line);
        else
            all.push_back(std::move(parsed));
    }
    if (all.empty())
        return output;
    output.summary = all.back();
    output.groups.assign(all.begin(), all.end() - 1);
    return output;
}

// Each stack member's decision, by its `key` ("uri" or "path").
inline std::map<std::string, nlohmann::json> memberDecisions(const ScanOutput& output, const char* key)
{
    std::map<std::string, nlohmann::json> decided;
    for (const auto& group : output.groups)
        for (const auto& stack : group.at("stacks"))
            for (const auto& member : stack.at("members"))
                decided[member.at(key).get<std::string>()] = member.at("decision");
    return decided;
}

} // namespace pq::test
