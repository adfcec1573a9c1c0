/*
 * Holds at most one controller, wires its two answers to the presenter's callbacks, and cuts those
 * connections before it lets the controller go.
 */
#include "ui/destinations/rejectdestinationsetupslot.h"

namespace pq::ui::destinations {

void RejectDestinationSetupSlot::clear()
{
    // The pointer is also null once the owner has deleted the controller as its child.
    if (!m_controller)
        return;
    // Its answers stop here; the object itself may still be on the stack.
    m_controller->disconnect(m_owner);
    m_controller->deleteLater();
    m_controller = nullptr;
}

void RejectDestinationSetupSlot::replace(pq::destinations::RejectDestinationControlling* destination, FolderChooser* chooser,
                                         QObject* owner, std::function<void()> saved, std::function<void()> cancelled)
{
    // Runs before the null check, so a request without a destination or a chooser still drops the
    // current sheet.
    clear();
    if (!destination || !chooser)
        return;
    m_owner = owner;
    m_controller = new RejectDestinationSetupController(*destination, *chooser, {}, owner);
    QObject::connect(m_controller, &RejectDestinationSetupController::saved, owner, std::move(saved));
    QObject::connect(m_controller, &RejectDestinationSetupController::cancelled, owner, std::move(cancelled));
}

} // namespace pq::ui::destinations
