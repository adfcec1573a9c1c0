// The changes of one library transaction, recorded in order and applied by
// PhotoLibrary::performChanges all together or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pq::photolibrary {

class ChangeRequest {
public:
    struct Operation {
        enum class Kind {
            deleteAssets,
            undeleteAssets,
            setFavorite,
            setHidden,
            editContent,
            createAlbum,
            createFolder,
            createPersonAlbum,
            addAssets,
            removeAssets,
        };
        Kind kind;
        std::vector<std::string> assetIdentifiers;
        std::string collectionIdentifier;
        std::optional<std::string> title;
        std::optional<std::string> parentIdentifier;
        bool flag = false;
    };

    // Moves the assets to Recently Deleted.
    void deleteAssets(std::vector<std::string> localIdentifiers);
    // Brings assets back from Recently Deleted.
    void undeleteAssets(std::vector<std::string> localIdentifiers);
    void setFavorite(const std::string& localIdentifier, bool favorite);
    void setHidden(const std::string& localIdentifier, bool hidden);
    // Marks the picture edited: a new content version and modification date.
    void editContent(const std::string& localIdentifier);
    // A user album at the top level or inside a folder; returns the local
    // identifier the album will have (the placeholder's), usable by later
    // operations of the same request.
    std::string createAlbum(std::optional<std::string> title, std::optional<std::string> folderIdentifier = std::nullopt);
    std::string createFolder(std::optional<std::string> title, std::optional<std::string> parentIdentifier = std::nullopt);
    // An album of the people folder.
    std::string createPersonAlbum(std::optional<std::string> name);
    // Only user albums (and people albums) take assets.
    void addAssets(const std::string& collectionIdentifier, std::vector<std::string> localIdentifiers);
    void removeAssets(const std::string& collectionIdentifier, std::vector<std::string> localIdentifiers);

    const std::vector<Operation>& operations() const { return m_operations; }
    bool isEmpty() const { return m_operations.empty(); }

private:
    std::vector<Operation> m_operations;
};

} // namespace pq::photolibrary
