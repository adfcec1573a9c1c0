// The last ratings of one review, newest last, so that undo can take them
// back one at a time across the stacks of the review. The review's queue
// keeps one for the whole review; ratings go in and come out through the
// review service.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "session/ratingundoentry.h"

namespace pq::session {

class RatingUndoStack : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged FINAL)

public:
    static constexpr std::size_t capacity = 20;

    explicit RatingUndoStack(QObject* parent = nullptr);

    // Oldest first, at most `capacity`.
    const std::vector<RatingUndoEntry>& entries() const { return m_entries; }
    bool canUndo() const { return m_canUndo; }

    // Entries are never merged: rating one photo twice leaves two entries.
    void pushRating(RatingUndoEntry entry);
    // The newest entry, taken off; nothing on an empty stack.
    std::optional<RatingUndoEntry> popRating();
    // Forgets every entry of one photo (taken back from a decision rail).
    void removeRatings(const std::string& assetURI);

Q_SIGNALS:
    // Sent only when canUndo really changes.
    void canUndoChanged();

private:
    void setCanUndo(bool canUndo);

    std::vector<RatingUndoEntry> m_entries;
    bool m_canUndo = false;
};

} // namespace pq::session
