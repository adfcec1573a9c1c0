// What is attached to every event of the crash reporter: tags that name the
// organisation, the project and the platform, and extras with the
// application's versions when they are known.
//
// Threads: plain values.
#pragma once

#include <map>
#include <optional>

#include <QString>

namespace pq::crash {

// The reporter's own tag keys for the organisation and the project.
inline constexpr const char* kOrganizationTag = "organization";
inline constexpr const char* kProjectTag = "project";

// The application's version strings; a missing one leaves its extra unset.
struct BundleVersions {
    // "app.marketing_version", e.g. "0.1".
    std::optional<QString> marketingVersion;
    // "app.build".
    std::optional<QString> build;

    // The versions this build was configured with.
    static BundleVersions fromBuild();

    bool operator==(const BundleVersions&) const = default;
};

struct CrashScope {
    std::map<QString, QString> tags;
    std::map<QString, QString> extras;

    bool operator==(const CrashScope&) const = default;
};

void configureCrashReporterScope(CrashScope& scope, const BundleVersions& versions);

} // namespace pq::crash
