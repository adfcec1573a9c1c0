// Why a folder cannot be a folder root: the three refusals and their user
// messages, shown in the folder alerts.
#pragma once

#include <stdexcept>

#include <QString>

namespace pq::sources {

enum class FolderRootPolicyError {
    homeDirectory,
    systemFolder,
    // Raised by the folder walk when a root holds more than its budget.
    tooLarge,
};

QString message(FolderRootPolicyError error);

// The thrown form; what() is the case's message in UTF-8.
class FolderRootPolicyException : public std::runtime_error {
public:
    explicit FolderRootPolicyException(FolderRootPolicyError error);
    FolderRootPolicyError error() const { return m_error; }

private:
    FolderRootPolicyError m_error;
};

} // namespace pq::sources
