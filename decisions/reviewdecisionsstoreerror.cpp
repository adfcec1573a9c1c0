#include "decisions/reviewdecisionsstoreerror.h"

#include "decisions/reviewdecisionsenvelope.h"

namespace pq::decisions {

ReviewDecisionsStoreError::ReviewDecisionsStoreError(Case errorCase, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_case(errorCase)
{
}

ReviewDecisionsStoreError ReviewDecisionsStoreError::sourceMismatch(const QString& expected, const QString& found)
{
    ReviewDecisionsStoreError error(Case::sourceMismatch, QStringLiteral("Review decisions source mismatch (expected ")
                                                              + expected + QStringLiteral(", found ") + found
                                                              + QStringLiteral(")."));
    error.m_expected = expected;
    error.m_found = found;
    return error;
}

ReviewDecisionsStoreError ReviewDecisionsStoreError::incompatibleSchema(std::int64_t found)
{
    ReviewDecisionsStoreError error(Case::incompatibleSchema,
                                    QStringLiteral("Review decisions schema %1 is not supported (need %2).")
                                        .arg(found)
                                        .arg(ReviewDecisionsEnvelope::currentSchemaVersion));
    error.m_foundSchemaVersion = found;
    return error;
}

} // namespace pq::decisions
