/*
 * Works out what a group is recognised and described by: an id drawn from its photos, a title from
 * its first and last date, a count from its review plan, and the text of its scan status line.
 * Dates become text through a formatter held per thread, so callers need no lock. The status line
 * variants differ only in the separator they pass to one shared builder, which keeps their wording
 * alike.
 */
#include "session/groupscansnapshot.h"

#include <algorithm>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "kit/browsergrouping.h"
#include "kit/calendar.h"

namespace pq::session {

namespace {

// One medium-style date formatter per thread, remade when the default
// locale or time zone changes: making one costs far more than formatting.
struct ThreadDateFormatter {
    unsigned generation = 0;
    std::unique_ptr<icu::DateFormat> formatter;

    icu::DateFormat* get()
    {
        const unsigned current = kit::calendar::generation();
        // A creation that failed leaves the pointer null, so the next call tries again even within
        // the same generation.
        if (!formatter || generation != current) {
            formatter.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
            generation = current;
        }
        return formatter.get();
    }
};

thread_local ThreadDateFormatter t_dateFormatter;

QString mediumDate(kit::Date date)
{
    icu::DateFormat* formatter = t_dateFormatter.get();
    // Without a formatter the title still gets a date: the first ten characters of the ISO form,
    // as in 2024-05-01.
    if (!formatter)
        return QString::fromStdString(date.toIso8601()).left(10);
    icu::UnicodeString text;
    // ICU takes milliseconds as a double, hence the factor.
    formatter->format(date.seconds * 1000.0, text);
    // Both sides hold UTF-16 units; the length is passed because ICU's buffer need not end in a
    // null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

std::string GroupScanSnapshot::groupID(const sources::DedupAssetList& assets)
{
    // Plain pointers suffice for sorting, as the list keeps the assets alive throughout the call.
    std::vector<const sources::DedupAsset*> sorted;
    sorted.reserve(assets.size());
    for (const auto& asset : assets)
        sorted.push_back(asset.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const sources::DedupAsset* a, const sources::DedupAsset* b) {
        const kit::Date da = a->creationDate();
        const kit::Date db = b->creationDate();
        if (da != db)
            return da < db;
        // Photos equal in date and URI add the same string either way, so their input order cannot
        // alter the signature.
        return a->uri() < b->uri();
    });
    std::vector<std::string> uris;
    uris.reserve(sorted.size());
    for (const sources::DedupAsset* asset : sorted)
        uris.push_back(asset->uri());
    return kit::BrowserAssetGroup::uriListSignature(uris);
}

QString GroupScanSnapshot::dateRangeTitle(kit::Date start, kit::Date end)
{
    const QString startText = mediumDate(start);
    const QString endText = mediumDate(end);
    // The texts are compared, not the instants: 9:00 and 17:00 on one day give a single date.
    if (startText == endText)
        return startText;
    return startText + QStringLiteral(" \u2013 ") + endText;
}

std::int64_t GroupScanSnapshot::duplicateStackCount() const
{
    if (!plan)
        return 0;
    std::int64_t count = 0;
    for (const kit::DuplicateStack& stack : plan->allStacks()) {
        // A stack of 5 with 2 recommended counts once; one with all 3 of its 3 recommended does
        // not count.
        if (stack.members().size() > stack.recommended().size())
            ++count;
    }
    return count;
}

QString scanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks,
                       const QString& separator)
{
    QString line = photoCount == 1 ? QStringLiteral("1 photo") : QString::number(photoCount) + QStringLiteral(" photos");
    // Finding stacks takes precedence over the counts, whatever they hold.
    if (isFindingStacks)
        return line + QStringLiteral(" \u00b7 finding stacks\u2026");
    // A total below 1 shows no counts; 1 photo with 0 done of 1 and "/" reads "1 photo · analyzing
    // 0/1".
    if (total >= 1)
        return line + QStringLiteral(" \u00b7 analyzing ") + QString::number(done) + separator + QString::number(total);
    return line + QStringLiteral(" \u00b7 analyzing\u2026");
}

QString scanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks)
{
    return scanStatusLine(photoCount, done, total, isFindingStacks, QStringLiteral(" of "));
}

QString compactScanStatusLine(std::int64_t photoCount, std::int64_t done, std::int64_t total, bool isFindingStacks)
{
    return scanStatusLine(photoCount, done, total, isFindingStacks, QStringLiteral("/"));
}

} // namespace pq::session
