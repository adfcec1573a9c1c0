/*
 * Builds the dedup cache errors through two named factories, since the constructor is private. The
 * message goes to std::runtime_error for what(), while the case and both identifiers stay readable
 * as fields.
 */
#include "storage/cloud/dedupresultstoreerror.h"

namespace pq::storage {

DedupResultStoreError::DedupResultStoreError(Case errorCase, const QString& message, QString expected, QString found)
    : std::runtime_error(message.toStdString())
    , m_case(errorCase)
    , m_expected(std::move(expected))
    , m_found(std::move(found))
{
}

DedupResultStoreError DedupResultStoreError::sourceMismatch(const QString& expected, const QString& found)
{
    // With "a" and "b" the text reads "Dedup cache source mismatch (expected a, found b)."; both
    // values are also passed on separately, so handlers need not parse it.
    return DedupResultStoreError(Case::sourceMismatch,
                                 QStringLiteral("Dedup cache source mismatch (expected ") + expected
                                     + QStringLiteral(", found ") + found + QStringLiteral(")."),
                                 expected, found);
}

DedupResultStoreError DedupResultStoreError::applicationSupportUnavailable()
{
    return DedupResultStoreError(Case::applicationSupportUnavailable,
                                 QStringLiteral("Application Support directory is unavailable."));
}

} // namespace pq::storage
