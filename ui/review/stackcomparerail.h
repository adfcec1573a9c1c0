// The rail of a compare model: its undecided photos, best pick first, and the
// focused one among them (which may have been decided elsewhere meanwhile), with focusing and stepping. The model rebuilds it
// whenever ratings change; its changes go out with the rest of the model's
// (StackCompareChanges). Focusing with an animation resets the zoom, and any
// focus clears the status line.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/dedupasset.h"

namespace pq::ui::review {

class StackCompareChanges;
class StackCompareModel;

class StackCompareRail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A compare rail belongs to its compare model.")
    Q_PROPERTY(QStringList railMembers READ railMemberURIs NOTIFY railMembersChanged FINAL)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged FINAL)
    // The focused photo's uri; empty when none is focused.
    Q_PROPERTY(QString focusedMember READ focusedMemberURI NOTIFY focusedMemberChanged FINAL)

public:
    StackCompareRail(StackCompareModel& model, StackCompareChanges& changes, QObject* parent = nullptr);
    ~StackCompareRail() override;

    const sources::DedupAssetList& railMembers() const { return m_railMembers; }
    int focusIndex() const { return m_focusIndex; }
    // railMembers[focusIndex], or null.
    sources::DedupAssetRef focusedMember() const;

    // Focus and stepping. focus() is false (and changes nothing, status
    // included) when no rail photo has the uri.
    bool focus(const std::string& uri, bool animated);
    bool canStepFocus(int step) const;
    // Nothing: move to the adjacent stack instead; true: step and wrap
    // around; false: plain step.
    std::optional<bool> photoStepBehavior(int step) const;
    void stepFocus(int step, bool wrapping);
    void focusNextUnrated(const std::string& afterURI);
    // The photo focusNextUnrated() would focus; null when none is undecided.
    // With `ratingAfter`, the photo after which it looks counts as rated
    // already (the photo being rated now).
    sources::DedupAssetRef nextUnrated(const std::string& afterURI, bool ratingAfter = false) const;

    // The model's unrated photos in preferred order, and `heldURI` when
    // given: a rated photo that stays (the focused one, decided elsewhere
    // while it was shown). The focus stays on the anchor when it is still
    // there; else it is dropped or kept in range.
    void rebuild(const std::optional<std::string>& anchorURI, bool dropFocusWhenAnchorMissing,
                 const std::string* heldURI = nullptr);

    // For QML.
    QStringList railMemberURIs() const;
    QString focusedMemberURI() const;

Q_SIGNALS:
    void railMembersChanged();
    void focusIndexChanged();
    void focusedMemberChanged();

private:
    void setFocusIndex(int index);

    StackCompareModel& m_model;
    StackCompareChanges& m_changes;
    sources::DedupAssetList m_railMembers;
    int m_focusIndex = 0;
};

} // namespace pq::ui::review
