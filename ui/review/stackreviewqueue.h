// The queue of stacks one review walks through: the stacks of the list level
// the review was opened from, the current one, and the groups that follow in
// the list, whose stacks are pulled in one group at a time once the queue
// runs out. It owns the rating undo history shared by every stack of the
// review, and the photo the next compare model should focus first.
//
// Operations that cannot be done answer false and change nothing (items a
// failed step already pulled in stay); none throws.
//
// Threads: main thread only; the two supplied functions are called there,
// synchronously, from advance() and move().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/rails/railsscope.h"
#include "ui/review/ratingundostack.h"
#include "ui/review/stackqueueitem.h"

namespace pq::ui::review {

class StackReviewQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A review queue is made by the review screen.")

    Q_PROPERTY(int index READ index NOTIFY indexChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged FINAL)
    Q_PROPERTY(int pendingGroupCount READ pendingGroupCount NOTIFY pendingGroupsChanged FINAL)
    // Empty when there is no current item.
    Q_PROPERTY(QString currentID READ currentIDText NOTIFY currentChanged FINAL)
    // The continuation group the current item was taken from; empty for the
    // review's own items.
    Q_PROPERTY(QString currentGroupID READ currentGroupIDText NOTIFY currentChanged FINAL)
    Q_PROPERTY(pq::session::RatingUndoStack* undoStack READ undoStackObject CONSTANT FINAL)
    // Empty when none.
    Q_PROPERTY(QString pendingFocusURI READ pendingFocusURIText WRITE setPendingFocusURIText NOTIFY
                   pendingFocusURIChanged FINAL)

public:
    // The items of a continuation group's stacks.
    using ContinuationItems = std::function<std::vector<StackQueueItem>(const StackQueueContinuationGroup&)>;
    // Whether a stack already has a decision.
    using IsDecided = std::function<bool(const StackQueueItem&)>;

    // The item with `startID` is current (the first one of that id), else
    // the first item, decided or not. Without `continuationItems` no group
    // is ever pulled; without `isDecided` every item counts as undecided.
    StackReviewQueue(std::vector<StackQueueItem> items, std::optional<std::string> startID = std::nullopt,
                     std::vector<StackQueueContinuationGroup> pendingGroups = {},
                     ContinuationItems continuationItems = nullptr, IsDecided isDecided = nullptr,
                     QObject* parent = nullptr);
    ~StackReviewQueue() override;

    // In review order; grows at the end, never shrinks.
    const std::vector<StackQueueItem>& items() const { return m_items; }
    int index() const { return m_index; }
    int count() const { return static_cast<int>(m_items.size()); }
    // First group first.
    const std::vector<StackQueueContinuationGroup>& pendingGroups() const { return m_pendingGroups; }
    int pendingGroupCount() const { return static_cast<int>(m_pendingGroups.size()); }

    // The item at `index`, or none when the index lies outside the items.
    std::optional<StackQueueItem> current() const;
    // The id of the continuation group the current item came from; none for
    // the review's own items and without a current item.
    std::optional<std::string> currentGroupID() const;

    // The photos of the group the current item belongs to: a pulled
    // continuation group's photos, or, for the review's own items, the
    // photos of the level they came from and of all of them. Empty without
    // a current item.
    std::vector<std::string> currentGroupMemberURIs() const;
    // The same as the rails' scope, with `members` (the open stack's
    // photos): made once per group while the queue holds the same photos,
    // so the rails of each stack of a large group share it.
    std::shared_ptr<const rails::RailsScope> currentGroupScope(const std::vector<std::string>& members) const;
    // The photos of the level the review's own items came from, decided
    // ones too: its rails then mean what they mean after an advance into
    // the next group.
    void setOwnGroupMembers(std::vector<std::string> uris) { m_groupMembers.insert_or_assign(std::string(), std::move(uris)); }

    // The next item without a decision, pulling groups as needed.
    bool advance();
    // The first item with the id.
    bool select(const std::string& id);
    // One item back (delta < 0) or forward (delta > 0), decided or not;
    // false for 0.
    bool move(int delta);

    // Photos gone from the library data leave the items, the groups and
    // the undo history: nothing the review shows or takes back names them.
    void dropPhotos(const std::unordered_set<std::string>& uris);

    RatingUndoStack& undoStack() { return m_undoStack; }
    const RatingUndoStack& undoStack() const { return m_undoStack; }

    // A one-shot hand-over: set by an undo that selects another stack, taken
    // by the compare model made for the new current item.
    const std::optional<std::string>& pendingFocusURI() const { return m_pendingFocusURI; }
    void setPendingFocusURI(std::optional<std::string> uri);
    // The same for a status line the next compare screen shows: a rating key
    // that only moved the review on says so there.
    const std::optional<QString>& pendingStatusMessage() const { return m_pendingStatusMessage; }
    void setPendingStatusMessage(std::optional<QString> message) { m_pendingStatusMessage = std::move(message); }

    // For QML.
    QString currentIDText() const;
    QString currentGroupIDText() const;
    RatingUndoStack* undoStackObject() { return &m_undoStack; }
    QString pendingFocusURIText() const;
    void setPendingFocusURIText(const QString& uri);
    Q_INVOKABLE bool moveBy(int delta) { return move(delta); }
    Q_INVOKABLE bool selectID(const QString& id) { return select(id.toStdString()); }

Q_SIGNALS:
    void itemsChanged();
    void indexChanged();
    void pendingGroupsChanged();
    // After every change of the items or the index (the current item may be
    // the same).
    void currentChanged();
    void pendingFocusURIChanged();

private:
    // Takes the first pending group and appends its items; false when no
    // group can be pulled.
    bool pullNextGroup();
    void setIndex(int index);

    std::vector<StackQueueItem> m_items;
    // Per item, the continuation group it was pulled from (empty: the
    // review's own).
    std::vector<std::string> m_itemGroups;
    // The photos of each continuation group pulled, by its id; under the
    // empty id, those of the review's own group.
    std::unordered_map<std::string, std::vector<std::string>> m_groupMembers;
    int m_index = 0;
    std::vector<StackQueueContinuationGroup> m_pendingGroups;
    ContinuationItems m_continuationItems;
    IsDecided m_isDecided;
    RatingUndoStack m_undoStack;
    std::optional<std::string> m_pendingFocusURI;
    std::optional<QString> m_pendingStatusMessage;
    // The rails' scope of each group asked for, until the items or their
    // photos change.
    mutable std::unordered_map<std::string, std::shared_ptr<const rails::RailsScope>> m_groupScopes;
};

} // namespace pq::ui::review
