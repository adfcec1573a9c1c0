// The rails host tests' session: a real session over scriptable photo
// sources (support/scriptedsession.h), released before each test ends.
#pragma once

#include <gtest/gtest.h>

#include "support/scriptedsession.h"

namespace pq::ui::rails::test {

using pq::test::NoSharing;
using pq::test::ScriptedDestination;
using pq::test::ScriptedSource;
using pq::destinations::PhotosCommitDisposition;
using pq::destinations::PhotosCommitResult;
using pq::destinations::RejectDestinationKind;

class RailsWorld : public pq::test::ScriptedSessionWorld {
public:
    void releaseSession() { EXPECT_TRUE(ScriptedSessionWorld::releaseSession()) << "a task still holds the session"; }
};

class RailsSession : public testing::Test, public RailsWorld {
protected:
    void TearDown() override { releaseSession(); }
};

} // namespace pq::ui::rails::test
