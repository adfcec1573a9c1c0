/*
 * Gives each refusal of a folder root its user text and carries it as an exception.
 */
#include "sources/folders/folderrootpolicyerror.h"

namespace pq::sources {

QString message(FolderRootPolicyError error)
{
    switch (error) {
    case FolderRootPolicyError::homeDirectory:
        return QStringLiteral(u"Pelloquintar can’t add your home folder. Choose a folder of photos — for example "
                              u"Pictures, or a trip folder — not your whole home directory.");
    case FolderRootPolicyError::systemFolder:
        return QStringLiteral(u"Pelloquintar can’t add that system folder. Choose a folder of photos — for example "
                              u"Pictures, a trip folder, or an SD card — not Home or a Unix/system directory.");
    case FolderRootPolicyError::tooLarge:
        return QStringLiteral(u"That folder is too large to Pelloquint (more than 100,000 files). Choose a smaller "
                              u"folder of photos.");
    }
    // Reached only with a value outside the enum, since the switch handles all three cases; the
    // text is then empty.
    return {};
}

// The base class keeps its own copy of the text, and m_error keeps the case, so a catcher can
// branch without reading the message.
FolderRootPolicyException::FolderRootPolicyException(FolderRootPolicyError error)
    : std::runtime_error(message(error).toStdString())
    , m_error(error)
{
}

} // namespace pq::sources
