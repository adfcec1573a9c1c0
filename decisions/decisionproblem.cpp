#include "decisions/decisionproblem.h"

#include <atomic>

#include "decisions/decisiondamageerror.h"

namespace pq::decisions {

namespace {

std::atomic<DecisionFailure::Wording> installedWording{nullptr};

std::string messageOf(const DecisionCause& cause)
{
    return wordsOf(cause).toStdString();
}

const char* kindName(DecisionDamage::Kind kind)
{
    switch (kind) {
    case DecisionDamage::Kind::told:
        return "told";
    case DecisionDamage::Kind::notJson:
        return "notJson";
    case DecisionDamage::Kind::missing:
        return "missing";
    case DecisionDamage::Kind::ratingOutOfRange:
        return "ratingOutOfRange";
    case DecisionDamage::Kind::negativeSequenceNumber:
        return "negativeSequenceNumber";
    case DecisionDamage::Kind::notSequenceNumber:
        return "notSequenceNumber";
    case DecisionDamage::Kind::noLengthAndChecksum:
        return "noLengthAndChecksum";
    case DecisionDamage::Kind::lengthMismatch:
        return "lengthMismatch";
    case DecisionDamage::Kind::checksumMismatch:
        return "checksumMismatch";
    }
    return "";
}

} // namespace

QString plainly(const DecisionDamage& damage)
{
    return QStringLiteral("%1 line=%2 field=%3 read=%4")
        .arg(QLatin1String(kindName(damage.kind)))
        .arg(damage.line)
        .arg(damage.field, damage.read);
}

QString plainly(const DecisionCause& cause)
{
    if (cause.damage)
        return plainly(*cause.damage);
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

QString wordsOf(const DecisionCause& cause)
{
    const DecisionFailure::Wording wording = installedWording.load();
    return wording ? wording(cause) : plainly(cause);
}

DecisionCause causeOf(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const DecisionFailure*>(&error))
        return failure->cause();
    if (const auto* damage = dynamic_cast<const DecisionDamageError*>(&error))
        return damage->damage();
    return QString::fromLocal8Bit(error.what());
}

} // namespace pq::decisions
