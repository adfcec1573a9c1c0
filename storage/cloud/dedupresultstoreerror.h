// The errors of the dedup cache stores. The missing application-support
// folder is raised by the storage roots, which every store shares.
#pragma once

#include <stdexcept>

#include <QString>

namespace pq::storage {

class DedupResultStoreError : public std::runtime_error {
public:
    enum class Case {
        sourceMismatch,
        applicationSupportUnavailable,
    };

    static DedupResultStoreError sourceMismatch(const QString& expected, const QString& found);
    static DedupResultStoreError applicationSupportUnavailable();

    Case errorCase() const { return m_case; }
    // Set for sourceMismatch only.
    const QString& expected() const { return m_expected; }
    const QString& found() const { return m_found; }

private:
    DedupResultStoreError(Case errorCase, const QString& message, QString expected = {}, QString found = {});

    Case m_case;
    QString m_expected;
    QString m_found;
};

} // namespace pq::storage
