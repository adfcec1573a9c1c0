// A batch of changes to the assets of a watched scope: assets that appeared,
// disappeared or changed, or a note that the receiver must load the scope
// again. A receiver applies a change removals first: an asset both removed
// and inserted in one change is gone.
#pragma once

#include <string>
#include <vector>

#include "sources/contracts/dedupasset.h"

namespace pq::sources {

struct PhotoSourceChange {
    DedupAssetList inserted;
    std::vector<std::string> removedURIs;
    // New objects for assets whose content or metadata changed.
    DedupAssetList updated;
    // The changes are not described one by one: load the scope again and
    // ignore the three lists.
    bool requiresFullReload = false;

    static PhotoSourceChange empty();
    static PhotoSourceChange fullReload();

    // No full reload and nothing in the lists.
    bool isEmpty() const;

    // Folds a later change into this accumulated one, so that applying the
    // result once does what applying both in turn would do:
    // - a full reload on either side gives a full reload;
    // - the later change's objects win over earlier ones of the same uri;
    // - what the later change removes is dropped from the earlier lists;
    // - what the later change inserts again after an earlier removal is no
    //   longer removed: it is inserted, and listed as updated so that a
    //   receiver still holding the old object takes the new one.
    void merge(const PhotoSourceChange& later);
};

} // namespace pq::sources
