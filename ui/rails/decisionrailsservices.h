// What a decision rails host and its commit flow are made over.
#pragma once

#include <memory>

namespace pq::platform {
class DefaultsStore;
}

namespace pq::session {
class PelloquintSession;
}

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::ui {
class FolderChooser;
}

namespace pq::ui::rails {

struct DecisionRailsServices {
    // The coordinator whose decisions, sources and commit the host uses.
    std::shared_ptr<session::PelloquintSession> session;
    // Where the destinations' choices are stored; required.
    platform::DefaultsStore* defaults = nullptr;
    // What the setup sheet asks folders with; none: the sheet has no content.
    ui::FolderChooser* folderChooser = nullptr;
    // Where the summary finds the bytes the commit freed; none: no sentence.
    pq::stats::CleanupStatsStore* statistics = nullptr;
};

} // namespace pq::ui::rails
