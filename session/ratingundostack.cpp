/*
 * Keeps a bounded list of ratings, newest at the back, and a flag for whether undo is possible.
 * The list is changed before the flag, so a slot on canUndoChanged() already sees the new entries.
 */
#include "session/ratingundostack.h"

#include <algorithm>

namespace pq::session {

RatingUndoStack::RatingUndoStack(QObject* parent)
    : QObject(parent)
{
}

void RatingUndoStack::pushRating(RatingUndoEntry entry)
{
    // Makes room before adding: at 20 entries it erases 20 - 20 + 1 = 1, and the push brings the
    // list back to 20.
    if (m_entries.size() >= capacity)
        m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_entries.size() - capacity + 1));
    m_entries.push_back(std::move(entry));
    setCanUndo(true);
}

std::optional<RatingUndoEntry> RatingUndoStack::popRating()
{
    if (m_entries.empty())
        return std::nullopt;
    RatingUndoEntry entry = std::move(m_entries.back());
    m_entries.pop_back();
    if (m_entries.empty())
        setCanUndo(false);
    return entry;
}

void RatingUndoStack::removeRatings(const std::string& assetURI)
{
    const std::size_t removed = std::erase_if(m_entries, [&](const RatingUndoEntry& e) { return e.assetURI == assetURI; });
    if (removed > 0)
        setCanUndo(!m_entries.empty());
}

void RatingUndoStack::setCanUndo(bool canUndo)
{
    if (m_canUndo == canUndo)
        return;
    m_canUndo = canUndo;
    Q_EMIT canUndoChanged();
}

} // namespace pq::session
