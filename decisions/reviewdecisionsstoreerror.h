// The errors of the review-decision file stores: a decisions file of
// another photo source, or of another format version.
#pragma once

#include <cstdint>
#include <stdexcept>

#include <QString>

namespace pq::decisions {

class ReviewDecisionsStoreError : public std::runtime_error {
public:
    enum class Case {
        sourceMismatch,
        incompatibleSchema,
    };

    static ReviewDecisionsStoreError sourceMismatch(const QString& expected, const QString& found);
    static ReviewDecisionsStoreError incompatibleSchema(std::int64_t found);

    Case errorCase() const { return m_case; }
    // sourceMismatch only.
    const QString& expected() const { return m_expected; }
    const QString& found() const { return m_found; }
    // incompatibleSchema only.
    std::int64_t foundSchemaVersion() const { return m_foundSchemaVersion; }

private:
    ReviewDecisionsStoreError(Case errorCase, const QString& message);

    Case m_case;
    QString m_expected;
    QString m_found;
    std::int64_t m_foundSchemaVersion = 0;
};

} // namespace pq::decisions
