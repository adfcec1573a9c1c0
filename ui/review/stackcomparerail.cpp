/*
 * Holds a compare stack's undecided photos and the index of the focused one. The rebuild fills the
 * list from the model's preferred order and ratings and settles the focus; focusing and stepping
 * then move the index within that list. Changes are only marked on the StackCompareChanges shared
 * with the model, and no signal is sent from here. The index can point at no photo, so the focused
 * photo is read through a getter that gives null in that case.
 */
#include "ui/review/stackcomparerail.h"

#include <algorithm>

#include "ui/review/stackcomparechanges.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

namespace {

using sources::DedupAssetList;
using sources::DedupAssetRef;

int indexOf(const DedupAssetList& list, const std::string& uri)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i]->uri() == uri)
            return static_cast<int>(i);
    return -1;
}

} // namespace

StackCompareRail::StackCompareRail(StackCompareModel& model, StackCompareChanges& changes, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_changes(changes)
{
}

StackCompareRail::~StackCompareRail() = default;

DedupAssetRef StackCompareRail::focusedMember() const
{
    // The index is -1 after the focus was dropped and 0 in an empty rail; both give null.
    if (m_focusIndex >= 0 && m_focusIndex < static_cast<int>(m_railMembers.size()))
        return m_railMembers[static_cast<std::size_t>(m_focusIndex)];
    return nullptr;
}

void StackCompareRail::setFocusIndex(int index)
{
    // An unchanged index can stand for another photo after a rebuild: when B leaves A, B, C, index
    // 1 becomes C. RailDirty reports that case.
    if (m_focusIndex == index)
        return;
    m_focusIndex = index;
    m_changes.mark(StackCompareChanges::FocusIndexDirty);
}

void StackCompareRail::rebuild(const std::optional<std::string>& anchorURI, bool dropFocusWhenAnchorMissing,
                               const std::string* heldURI)
{
    StackCompareChanges::Scope changes(m_changes);
    DedupAssetList rail;
    for (const auto& photo : m_model.preferredOrder())
        if (!m_model.ratings().contains(photo->uri()) || (heldURI && photo->uri() == *heldURI))
            rail.push_back(photo);
    if (rail != m_railMembers) {
        m_railMembers = std::move(rail);
        m_changes.mark(StackCompareChanges::RailDirty);
    }

    // The focus follows the photo, not its place: with C as anchor, A leaving A, B, C moves the
    // index from 2 to 1.
    const int anchored = anchorURI ? indexOf(m_railMembers, *anchorURI) : -1;
    // Without the anchor the focus is dropped to -1 or kept in range: index 3 in a rail now two
    // long becomes 1. The empty rail is handled before std::clamp, whose upper bound must not lie
    // below the lower.
    if (anchored >= 0)
        setFocusIndex(anchored);
    else if (dropFocusWhenAnchorMissing)
        setFocusIndex(-1);
    else if (m_railMembers.empty())
        setFocusIndex(0);
    else
        setFocusIndex(std::clamp(m_focusIndex, 0, static_cast<int>(m_railMembers.size()) - 1));
}

bool StackCompareRail::focus(const std::string& uri, bool animated)
{
    StackCompareChanges::Scope changes(m_changes);
    const int index = indexOf(m_railMembers, uri);
    if (index < 0)
        return false;
    // Focusing the photo already in focus marks no index change, yet still clears the status and,
    // if animated, resets the zoom.
    setFocusIndex(index);
    if (animated)
        m_model.zoom()->resetZoom(true);
    m_model.setStatusMessage(std::nullopt);
    return true;
}

bool StackCompareRail::canStepFocus(int step) const
{
    if (m_railMembers.empty())
        return false;
    const auto focused = focusedMember();
    const int position = focused ? indexOf(m_railMembers, focused->uri()) : -1;
    if (position < 0)
        return true;
    const int target = position + step;
    return target >= 0 && target < static_cast<int>(m_railMembers.size());
}

std::optional<bool> StackCompareRail::photoStepBehavior(int step) const
{
    const bool wrapping = m_model.listFilter() == kit::BrowserListFilter::duplicatesOnly
        && m_model.centerMode() == StackCenterMode::flip;
    // Tested before wrapping counts: a lone photo would only wrap to itself, so the step goes to
    // the next stack.
    if (m_railMembers.size() < 2)
        return std::nullopt;
    if (!wrapping && !canStepFocus(step))
        return std::nullopt;
    return wrapping;
}

void StackCompareRail::stepFocus(int step, bool wrapping)
{
    StackCompareChanges::Scope changes(m_changes);
    if (m_railMembers.empty())
        return;
    const int count = static_cast<int>(m_railMembers.size());
    const auto focused = focusedMember();
    int start = focused ? indexOf(m_railMembers, focused->uri()) : -1;
    // With nothing focused, a step of 1 lands on index 0, and a wrapping step of -1 lands on the
    // last photo.
    if (start < 0)
        start = step > 0 ? -1 : 0;
    int target = start + step;
    // The remainder of a negative number is negative in C++, so count is added: in a rail of 4,
    // target -1 gives -1, then 3.
    if (wrapping)
        target = ((target % count) + count) % count;
    else if (target < 0 || target >= count)
        return;
    // Not animated, so the zoom stays as it is from photo to photo.
    focus(m_railMembers[static_cast<std::size_t>(target)]->uri(), false);
}

void StackCompareRail::focusNextUnrated(const std::string& afterURI)
{
    StackCompareChanges::Scope changes(m_changes);
    // The photo is picked from the model's order but focused in the rail, so the rail must be
    // rebuilt first; a photo it lacks changes nothing.
    if (const DedupAssetRef next = nextUnrated(afterURI))
        focus(next->uri(), true);
}

DedupAssetRef StackCompareRail::nextUnrated(const std::string& afterURI, bool ratingAfter) const
{
    const DedupAssetList& preferred = m_model.preferredOrder();
    const auto unrated = [&](const DedupAssetRef& photo) {
        return !m_model.ratings().contains(photo->uri()) && !(ratingAfter && photo->uri() == afterURI);
    };
    // Answers early when all are rated, and serves as the fallback below.
    const auto firstUnrated = std::find_if(preferred.begin(), preferred.end(), unrated);
    if (firstUnrated == preferred.end())
        return nullptr;
    const int start = indexOf(preferred, afterURI);
    if (start >= 0) {
        const std::size_t count = preferred.size();
        // Starts after the given photo, wraps round and tries that photo itself last: in A, B, C,
        // D after C, the order is D, A, B, C.
        for (std::size_t k = 1; k <= count; ++k) {
            const auto& photo = preferred[(static_cast<std::size_t>(start) + k) % count];
            if (unrated(photo))
                return photo;
        }
    }
    // Reached only when afterURI is not in the order, since the loop otherwise finds the unrated
    // photo known to exist.
    return *firstUnrated;
}

QStringList StackCompareRail::railMemberURIs() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(m_railMembers.size()));
    for (const auto& asset : m_railMembers)
        out.push_back(QString::fromStdString(asset->uri()));
    return out;
}

QString StackCompareRail::focusedMemberURI() const
{
    const auto photo = focusedMember();
    return photo ? QString::fromStdString(photo->uri()) : QString();
}

} // namespace pq::ui::review
