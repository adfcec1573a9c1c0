/*
 * Wraps a photo library in a function object that asks for all identifiers in one call and then
 * lays out the answers in the order asked. The closure holds a share of the library, so it can be
 * used after the caller has let go of its own.
 */
#include "sources/photos/cloudidentifierlookup.h"

#include <exception>
#include <map>

#include "platform/photolibrary/photolibrary.h"

namespace pq::sources {

CloudIdentifierLookupFunction photoLibraryCloudIdentifierLookup(std::shared_ptr<photolibrary::PhotoLibrary> library)
{
    return [library = std::move(library)](const std::vector<std::string>& localIdentifiers) {
        std::vector<std::pair<std::string, std::optional<std::string>>> answers;
        answers.reserve(localIdentifiers.size());
        std::map<std::string, std::optional<std::string>> mapping;
        try {
            if (library)
                mapping = library->cloudIdentifiers(localIdentifiers);
        } catch (const std::exception&) {
            // A library that cannot be read answers none for every photo.
            mapping.clear();
        }
        // An identifier asked for twice is answered twice.
        for (const auto& local : localIdentifiers) {
            const auto it = mapping.find(local);
            answers.emplace_back(local, it == mapping.end() ? std::nullopt : it->second);
        }
        return answers;
    };
}

} // namespace pq::sources
