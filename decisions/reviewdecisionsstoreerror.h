// The errors of the review-decision file stores: a decisions file of
// another photo source, or of another format version. The error carries
// what the file holds and what this system expects; its words are made
// above the decisions (setWording(), which the session's texts install).
// Without them it names only its case and values.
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

    // What was refused, without words.
    struct Details {
        Case errorCase = Case::sourceMismatch;
        // sourceMismatch: the source ids.
        QString expected;
        QString found;
        // incompatibleSchema: the file's version and the one this system
        // reads.
        std::int64_t foundSchemaVersion = 0;
        std::int64_t neededSchemaVersion = 0;
    };
    using Wording = QString (*)(const Details& details);

    static ReviewDecisionsStoreError sourceMismatch(const QString& expected, const QString& found);
    static ReviewDecisionsStoreError incompatibleSchema(std::int64_t found);

    // The words of every error made from now on (any thread).
    static void setWording(Wording wording);

    const Details& details() const { return m_details; }
    Case errorCase() const { return m_details.errorCase; }
    // sourceMismatch only.
    const QString& expected() const { return m_details.expected; }
    const QString& found() const { return m_details.found; }
    // incompatibleSchema only.
    std::int64_t foundSchemaVersion() const { return m_details.foundSchemaVersion; }
    std::int64_t neededSchemaVersion() const { return m_details.neededSchemaVersion; }

private:
    explicit ReviewDecisionsStoreError(Details details);

    Details m_details;
};

} // namespace pq::decisions
