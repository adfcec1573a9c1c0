/*
 * Shows the wait on the store lock as one line of text. Each notification is posted to the main
 * thread, where refresh() reads the current holder afresh and signals a change only when the words
 * differ.
 */
#include "app/storewaitnotice.h"

#include <QPointer>

#include "platform/core/mainthread.h"

namespace pq::app {

StoreWaitNotice::StoreWaitNotice(QObject* parent)
    : QObject(parent)
{
    // The posted call can run after the notice is destroyed; the guarded pointer is then null and
    // nothing is refreshed.
    const QPointer<StoreWaitNotice> self(this);
    m_observation = storage::StoreFolderLock::observeWaits([self] {
        platform::postToMainThread([self] {
            if (self)
                self->refresh();
        });
    });
    // Picks up a wait that had already begun before the observation was registered.
    refresh();
}

StoreWaitNotice::~StoreWaitNotice() = default;

QString StoreWaitNotice::textFor(const QString& holder)
{
    return QStringLiteral("Waiting for %1 to finish with your review decisions\u2026 What you decide meanwhile is "
                          "kept safe and saved once it is done.")
        .arg(holder);
}

void StoreWaitNotice::showWaitingFor(const QString& holder)
{
    m_text = textFor(holder);
    Q_EMIT changed();
}

void StoreWaitNotice::refresh()
{
    const std::optional<QString> holder = storage::StoreFolderLock::waitedFor();
    const QString text = holder ? textFor(*holder) : QString();
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

} // namespace pq::app
