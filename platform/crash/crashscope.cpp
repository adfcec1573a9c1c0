/*
 * Turns the build's version strings into optional values and writes them, with the fixed tags,
 * into a scope.
 */
#include "platform/crash/crashscope.h"

namespace pq::crash {

BundleVersions BundleVersions::fromBuild()
{
    BundleVersions versions;
    const QString marketing = QStringLiteral(PQ_APP_MARKETING_VERSION);
    const QString build = QStringLiteral(PQ_APP_BUILD);
    // An empty string stays an unset version, so no blank extra reaches the scope.
    if (!marketing.isEmpty())
        versions.marketingVersion = marketing;
    if (!build.isEmpty())
        versions.build = build;
    return versions;
}

void configureCrashReporterScope(CrashScope& scope, const BundleVersions& versions)
{
    scope.tags[QString::fromLatin1(kOrganizationTag)] = QStringLiteral("quorvenhall");
    scope.tags[QString::fromLatin1(kProjectTag)] = QStringLiteral("pelloquintar");
    scope.tags[QStringLiteral("platform")] = QStringLiteral("linux");
    // An unset version leaves its key untouched; a value already in the scope is not erased.
    if (versions.marketingVersion)
        scope.extras[QStringLiteral("app.marketing_version")] = *versions.marketingVersion;
    if (versions.build)
        scope.extras[QStringLiteral("app.build")] = *versions.build;
}

} // namespace pq::crash
