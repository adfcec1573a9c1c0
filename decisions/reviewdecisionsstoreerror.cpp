/*
 * Makes the two kinds of store error: a factory fills a Details, and the constructor turns it into
 * the what() text, through the installed wording or else plainly(), and keeps the values for the
 * catcher to read.
 */
#include "decisions/reviewdecisionsstoreerror.h"

#include <atomic>

#include "decisions/reviewdecisionsenvelope.h"

namespace pq::decisions {

namespace {

// Null until setWording() installs one; atomic, as one thread may make an error while another
// installs the words.
std::atomic<ReviewDecisionsStoreError::Wording> installedWording{nullptr};

// The case and its values, for a log: no words are installed.
QString plainly(const ReviewDecisionsStoreError::Details& details)
{
    if (details.errorCase == ReviewDecisionsStoreError::Case::sourceMismatch)
        return QStringLiteral("sourceMismatch expected=%1 found=%2").arg(details.expected, details.found);
    return QStringLiteral("incompatibleSchema found=%1 needed=%2")
        .arg(details.foundSchemaVersion)
        .arg(details.neededSchemaVersion);
}

std::string messageOf(const ReviewDecisionsStoreError::Details& details)
{
    // Loaded once, so that the test and the call use the same pointer even if another thread
    // stores a new one in between.
    const ReviewDecisionsStoreError::Wording wording = installedWording.load();
    return (wording ? wording(details) : plainly(details)).toStdString();
}

} // namespace

// The base is initialised before m_details, so messageOf() reads the values before the move
// empties them.
ReviewDecisionsStoreError::ReviewDecisionsStoreError(Details details)
    : std::runtime_error(messageOf(details))
    , m_details(std::move(details))
{
}

void ReviewDecisionsStoreError::setWording(Wording wording)
{
    installedWording.store(wording);
}

ReviewDecisionsStoreError ReviewDecisionsStoreError::sourceMismatch(const QString& expected, const QString& found)
{
    Details details;
    details.errorCase = Case::sourceMismatch;
    details.expected = expected;
    details.found = found;
    return ReviewDecisionsStoreError(std::move(details));
}

ReviewDecisionsStoreError ReviewDecisionsStoreError::incompatibleSchema(std::int64_t found)
{
    Details details;
    details.errorCase = Case::incompatibleSchema;
    details.foundSchemaVersion = found;
    details.neededSchemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    return ReviewDecisionsStoreError(std::move(details));
}

} // namespace pq::decisions
