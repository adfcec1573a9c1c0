// Which dedup cache envelopes the session reads and what it starts from
// when it has none.
#pragma once

#include <QString>

#include "platform/core/clock.h"
#include "storage/dedup/dedupcacheenvelope.h"

namespace pq::session {

// Written for this source, schema, kit and analysis; nothing else is read.
bool isAcceptedCacheEnvelope(const storage::DedupCacheEnvelope& envelope, const QString& sourceId);
// Current stamps, created and updated now, no groups.
storage::DedupCacheEnvelope freshCacheEnvelope(const QString& sourceId, const platform::Clock& clock);

} // namespace pq::session
