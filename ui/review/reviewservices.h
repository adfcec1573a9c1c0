// What the review screen stands on outside itself: the decision store it
// reads its ratings from and writes them into, the photo sources with their reject destinations (for the
// destination prompt), the defaults store, the clock of its delayed steps,
// the photo library's favourite flag, and the session it observes and
// commits through (its decision rails). The
// application takes them from the session (forSession); tests give
// in-memory stand-ins and a manual clock.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "session/reviewservice.h"

namespace pq::platform {
class Clock;
class DefaultsStore;
class DesktopServices;
} // namespace pq::platform

namespace pq::sources {
class AssetEditingService;
class PhotoSourceCatalog;
class PhotosDedupAsset;
} // namespace pq::sources

namespace pq::session {
class PelloquintSession;
class PlaceNameFront;
} // namespace pq::session

namespace pq::stats {
class CleanupStatsStore;
}

namespace pq::ui {
class FolderChooser;
class HelpState;
} // namespace pq::ui

namespace pq::decisions {
class ReviewDecisionPersistence;
class ReviewDecisionStore;
} // namespace pq::decisions

namespace pq::ui::review {

struct ReviewServices {
    using LibraryFavoriteWriter = session::ReviewService::LibraryFavoriteWriter;

    // The decisions the screen shows and changes (the session's store, which
    // `session` keeps alive); must outlive the screen. None: every photo
    // stays undecided.
    decisions::ReviewDecisionStore* decisions = nullptr;
    // Whether rejecting what was not recommended must wait for decisions
    // that are not all known (decisionDependentHold()); none: it never does.
    const decisions::ReviewDecisionPersistence* persistence = nullptr;
    // None: no source ever needs a destination.
    std::shared_ptr<sources::PhotoSourceCatalog> catalog;
    // Where the review's choices are stored; required.
    platform::DefaultsStore* defaults = nullptr;
    // Runs the screen's delayed steps; required.
    platform::Clock* clock = nullptr;
    // The photo library's own call when none.
    LibraryFavoriteWriter favoriteWriter;
    // What the reject-destination sheet asks folders with (the engine's);
    // none: the sheet has no content.
    ui::FolderChooser* folderChooser = nullptr;
    // Observed by the screen; none in tests of the rating side.
    std::shared_ptr<session::PelloquintSession> session;
    // Names the places of the shown photos; none: no names are asked for.
    session::PlaceNameFront* placeNames = nullptr;
    // Shows a folder photo's file; none: the details do not.
    platform::DesktopServices* desktop = nullptr;
    // Opens a library photo for editing; none: the details do not.
    sources::AssetEditingService* editing = nullptr;
    // Where the rails' commit summary finds the bytes a commit freed; none:
    // the summary has no byte sentence.
    pq::stats::CleanupStatsStore* statistics = nullptr;
    // The What's-This mode and the screen's help flags, and the centre the
    // screen hears outside changes on, until the view hands its own; none:
    // no help and no outside changes.
    ui::HelpState* help = nullptr;

    // The session's decision store, photo sources, defaults and clock, the
    // photo library and the given folder chooser; the caller adds
    // what the application shares (place names, statistics, help, …).
    static ReviewServices forSession(std::shared_ptr<session::PelloquintSession> session,
                                     ui::FolderChooser* folderChooser = nullptr);

    platform::DefaultsStore& defaultsStore() const;
    platform::Clock& screenClock() const;
    // persistence, else the session's; none without either.
    const decisions::ReviewDecisionPersistence* persistenceOrSession() const;
    // What the review service decides with: the decisions, their
    // persistence (or the session's) and the favourite writer.
    session::ReviewService::Parts reviewParts() const;
};

} // namespace pq::ui::review
