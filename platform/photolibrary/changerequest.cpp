/*
 * Builds the list of operations that a later performChanges call carries out. The methods append
 * one Operation to m_operations and touch no database, so a bad identifier is not noticed here.
 * Order is kept, which lets a later operation use a collection made by an earlier one. The create
 * methods make up the new identifier at once and return it, so the caller can pass it on before
 * the collection exists. Operation is filled by position: kind, assets, collection, title, parent,
 * flag.
 */
#include "platform/photolibrary/changerequest.h"

#include <QUuid>

namespace pq::photolibrary {

namespace {

// The suffix differs by kind of collection: 040 for an album, 020 for a folder, 070 for a person
// album. The random UUID in front keeps identifiers unique, as the library's local_id column
// demands.
std::string newCollectionIdentifier(const char* suffix)
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + suffix;
}

} // namespace

void ChangeRequest::deleteAssets(std::vector<std::string> localIdentifiers)
{
    m_operations.push_back({Operation::Kind::deleteAssets, std::move(localIdentifiers), {}, {}, {}, false});
}

void ChangeRequest::undeleteAssets(std::vector<std::string> localIdentifiers)
{
    m_operations.push_back({Operation::Kind::undeleteAssets, std::move(localIdentifiers), {}, {}, {}, false});
}

void ChangeRequest::setFavorite(const std::string& localIdentifier, bool favorite)
{
    m_operations.push_back({Operation::Kind::setFavorite, {localIdentifier}, {}, {}, {}, favorite});
}

void ChangeRequest::setHidden(const std::string& localIdentifier, bool hidden)
{
    m_operations.push_back({Operation::Kind::setHidden, {localIdentifier}, {}, {}, {}, hidden});
}

void ChangeRequest::editContent(const std::string& localIdentifier)
{
    m_operations.push_back({Operation::Kind::editContent, {localIdentifier}, {}, {}, {}, false});
}

std::string ChangeRequest::createAlbum(std::optional<std::string> title, std::optional<std::string> folderIdentifier)
{
    auto id = newCollectionIdentifier("/L0/040");
    // The id is copied, not moved, because the same string is returned below.
    m_operations.push_back({Operation::Kind::createAlbum, {}, id, std::move(title), std::move(folderIdentifier), false});
    return id;
}

std::string ChangeRequest::createFolder(std::optional<std::string> title, std::optional<std::string> parentIdentifier)
{
    auto id = newCollectionIdentifier("/L0/020");
    m_operations.push_back({Operation::Kind::createFolder, {}, id, std::move(title), std::move(parentIdentifier), false});
    return id;
}

std::string ChangeRequest::createPersonAlbum(std::optional<std::string> name)
{
    auto id = newCollectionIdentifier("/L0/070");
    m_operations.push_back({Operation::Kind::createPersonAlbum, {}, id, std::move(name), {}, false});
    return id;
}

void ChangeRequest::addAssets(const std::string& collectionIdentifier, std::vector<std::string> localIdentifiers)
{
    m_operations.push_back({Operation::Kind::addAssets, std::move(localIdentifiers), collectionIdentifier, {}, {}, false});
}

void ChangeRequest::removeAssets(const std::string& collectionIdentifier, std::vector<std::string> localIdentifiers)
{
    m_operations.push_back({Operation::Kind::removeAssets, std::move(localIdentifiers), collectionIdentifier, {}, {}, false});
}

} // namespace pq::photolibrary
