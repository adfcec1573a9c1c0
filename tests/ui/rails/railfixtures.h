// Photos for the rail tests: folder and library assets made from a number,
// and a photo source whose destination reads its choice from a defaults
// store, so that a test changes a destination by writing its keys.
#pragma once

#include <memory>
#include <string>

#include "destinations/committexts.h"
#include "destinations/sourcerejectdestinationstore.h"
#include "sources/contracts/photosource.h"
#include "support/folderphoto.h"
#include "support/libraryphoto.h"
#include "support/scriptedsource.h"

namespace pq::ui::rails::test {

inline sources::DedupAssetRef folderPhoto(int number)
{
    return pq::test::FolderPhoto{.number = number}.make();
}

inline sources::DedupAssetRef libraryPhoto(int number)
{
    return pq::test::LibraryPhoto{.id = "6F1C2A3B-" + std::to_string(100000 + number) + "/L0/001", .seconds = std::nullopt}
        .make();
}

// A source whose rejects go to a scripted destination that keeps its choice
// under the source's keys of `defaults`; its texts name "<id> bin".
inline std::shared_ptr<sources::PhotoSource> storedSource(const QString& id, platform::DefaultsStore& defaults)
{
    return std::make_shared<pq::test::ScriptedSource>(
        id, std::make_shared<pq::test::ScriptedDestination>(pq::destinations::SourceRejectDestinationStore(id, defaults),
                                                            id + QStringLiteral(" bin")));
}

} // namespace pq::ui::rails::test
