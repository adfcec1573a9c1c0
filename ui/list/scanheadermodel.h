// The scan status header of a browser level: how the session's stack scan
// stands (the ring, its tint and centre, the tooltip, the accessibility
// title, the details popover's texts and buttons) and its Stop and Continue.
//
// deriveScanHeader() is a pure function of the values the header reads of
// the session (ScanHeaderInputs); ScanHeaderModel is the header's QObject:
// it reads those values from its session whenever one of the session's
// published properties changes and publishes the derived ones, holds
// whether the details popover is open, and runs Stop and Continue. Without a
// session (fixtures, tests) it shows the inputs it was given.
//
// Given its level, the groups it counts as registered and scanned are the
// group rows the level lists (as its section title counts them), not the
// session's queue: a level of events, years or months lists other groups
// than those the scan takes, and single photos, which it never takes.
//
// Threads: main thread only (the session's).
#pragma once

#include <cstdint>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "session/pelloquintsession.h"

namespace pq::ui::list {

class BrowserLevelModel;

// What the header reads of the session, as plain values.
struct ScanHeaderInputs {
    bool isScanning = false;
    bool isIntentScanning = false;
    bool canResume = false;
    bool isPaused = false;
    // T: groups registered for scanning.
    std::int64_t total = 0;
    // F: groups whose scan ended.
    std::int64_t finished = 0;
    // K: ended groups among the newest min(T, 20).
    std::int64_t prefixReady = 0;
    // S: groups found to hold stacks.
    std::int64_t withStacks = 0;
    std::optional<QString> intentGroupID = {};
    std::optional<QString> intentTitle = {};
    std::optional<session::LeafScanProgress> leaf = {};
    std::optional<session::PelloquintSession::ScanCounts> intentProgress = {};
    std::optional<session::PelloquintSession::BackgroundAnalysis> backgroundAnalysis = {};

    static ScanHeaderInputs of(const session::PelloquintSession& session);
    bool operator==(const ScanHeaderInputs&) const = default;
};

// What stands in the middle of the ring.
enum class ScanRingCentre { none, ellipsis, count, pause };
enum class ScanRingTint { accent, orange, secondary };

struct ScanHeaderState {
    // The row is a button with the ring and the popover.
    bool interactive = false;
    // How far the ring's arc reaches, 0 to 1.
    double fraction = 0;
    ScanRingCentre centre = ScanRingCentre::none;
    // The count in the ring while the background scan runs.
    QString progressLabel;
    ScanRingTint tint = ScanRingTint::secondary;
    // The accessibility label of the button.
    QString statusTitle;
    // Its tooltip.
    QString helpText;
    QString popoverTitle;
    QString popoverHeadline;
    QString popoverDetail;
    // The popover's linear bar, its Stop and its Continue.
    bool showsProgressBar = false;
    bool showsStop = false;
    bool showsContinue = false;

    bool operator==(const ScanHeaderState&) const = default;
};

// The size of the newest prefix the scan takes first: min(max(T, 1), 20).
std::int64_t scanHeaderCap(std::int64_t total);
ScanHeaderState deriveScanHeader(const ScanHeaderInputs& inputs);

class ScanHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The level's PelloquintSession; null: the inputs set from C++.
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    // The BrowserLevelModel whose group rows the header counts; null: the
    // session's groups.
    Q_PROPERTY(QObject* level READ level WRITE setLevel NOTIFY levelChanged FINAL)
    // The details popover is open.
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged FINAL)

    Q_PROPERTY(bool interactive READ interactive NOTIFY stateChanged FINAL)
    Q_PROPERTY(double fraction READ fraction NOTIFY stateChanged FINAL)
    Q_PROPERTY(RingCentre ringCentre READ ringCentre NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY stateChanged FINAL)
    Q_PROPERTY(RingTint ringTint READ ringTint NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString helpText READ helpText NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString popoverTitle READ popoverTitle NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString popoverHeadline READ popoverHeadline NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString popoverDetail READ popoverDetail NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsProgressBar READ showsProgressBar NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsStop READ showsStop NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool showsContinue READ showsContinue NOTIFY stateChanged FINAL)

public:
    enum class RingCentre { None, Ellipsis, Count, Pause };
    Q_ENUM(RingCentre)
    enum class RingTint { Accent, Orange, Secondary };
    Q_ENUM(RingTint)

    explicit ScanHeaderModel(QObject* parent = nullptr);

    QObject* session() const;
    void setSession(QObject* session);
    void setSession(session::PelloquintSession* session);
    QObject* level() const;
    void setLevel(QObject* level);
    // Without a session: the values to show.
    void setInputs(const ScanHeaderInputs& inputs);
    const ScanHeaderInputs& inputs() const { return m_inputs; }
    const ScanHeaderState& state() const { return m_state; }

    bool showDetails() const { return m_showDetails; }
    void setShowDetails(bool value);
    Q_INVOKABLE void toggleDetails() { setShowDetails(!m_showDetails); }

    bool interactive() const { return m_state.interactive; }
    double fraction() const { return m_state.fraction; }
    RingCentre ringCentre() const;
    QString progressLabel() const { return m_state.progressLabel; }
    RingTint ringTint() const;
    QString statusTitle() const { return m_state.statusTitle; }
    QString helpText() const { return m_state.helpText; }
    QString popoverTitle() const { return m_state.popoverTitle; }
    QString popoverHeadline() const { return m_state.popoverHeadline; }
    QString popoverDetail() const { return m_state.popoverDetail; }
    bool showsProgressBar() const { return m_state.showsProgressBar; }
    bool showsStop() const { return m_state.showsStop; }
    bool showsContinue() const { return m_state.showsContinue; }

    // Stop: pauses the background scan and closes the popover.
    Q_INVOKABLE void stop();
    // Continue: the scan goes on past the newest groups; the popover closes.
    Q_INVOKABLE void continueScan();

Q_SIGNALS:
    void sessionChanged();
    void levelChanged();
    void showDetailsChanged();
    void stateChanged();
    // After the session was told (or, without one, in its place).
    void stopped();
    void continued();

private:
    void refresh();
    void apply(const ScanHeaderInputs& inputs);

    QPointer<session::PelloquintSession> m_session;
    QMetaObject::Connection m_connections[13];
    QPointer<BrowserLevelModel> m_level;
    QMetaObject::Connection m_levelConnection;
    ScanHeaderInputs m_inputs;
    ScanHeaderState m_state;
    bool m_showDetails = false;
};

} // namespace pq::ui::list
