// The one reject-destination setup sheet a presenter (the review screen,
// a decision rails host) shows at a time: for each request a fresh step
// machine over that source's destination, whose answers go to the
// presenter. The step machine it replaces is deleted later, since the
// replacement may come from inside that machine's own answer.
//
// Threads: main thread only.
#pragma once

#include <functional>

#include <QPointer>

#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::destinations {

class RejectDestinationSetupSlot {
public:
    RejectDestinationSetupSlot() = default;
    ~RejectDestinationSetupSlot() { clear(); }
    RejectDestinationSetupSlot(const RejectDestinationSetupSlot&) = delete;
    RejectDestinationSetupSlot& operator=(const RejectDestinationSetupSlot&) = delete;

    // Drops the current step machine and, for a destination and a chooser,
    // makes one owned by `owner`; none of either: the sheet has no content.
    void replace(pq::destinations::RejectDestinationControlling* destination, FolderChooser* chooser, QObject* owner,
                 std::function<void()> saved, std::function<void()> cancelled);
    void clear();

    RejectDestinationSetupController* controller() const { return m_controller; }

private:
    QPointer<RejectDestinationSetupController> m_controller;
    QObject* m_owner = nullptr;
};

} // namespace pq::ui::destinations
