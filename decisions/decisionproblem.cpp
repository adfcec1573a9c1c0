#include "decisions/decisionproblem.h"

#include <atomic>

namespace pq::decisions {

namespace {

std::atomic<DecisionFailure::Wording> installedWording{nullptr};

std::string messageOf(const DecisionCause& cause)
{
    const DecisionFailure::Wording wording = installedWording.load();
    return (wording ? wording(cause) : plainly(cause)).toStdString();
}

} // namespace

QString plainly(const DecisionCause& cause)
{
    const char* step = "";
    switch (cause.failed) {
    case DecisionCause::Failed::nothing:
        return cause.error;
    case DecisionCause::Failed::noteBeforeSettingAside:
        step = "noteBeforeSettingAside";
        break;
    case DecisionCause::Failed::journalMade:
        step = "journalMade";
        break;
    case DecisionCause::Failed::journalLocked:
        step = "journalLocked";
        break;
    case DecisionCause::Failed::journalWritten:
        step = "journalWritten";
        break;
    }
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), cause.file, cause.error);
}

DecisionFailure::DecisionFailure(DecisionCause cause)
    : std::runtime_error(messageOf(cause))
    , m_cause(std::move(cause))
{
}

void DecisionFailure::setWording(Wording wording)
{
    installedWording.store(wording);
}

DecisionCause causeOf(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const DecisionFailure*>(&error))
        return failure->cause();
    return QString::fromLocal8Bit(error.what());
}

} // namespace pq::decisions
