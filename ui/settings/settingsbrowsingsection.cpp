/*
 * Presents the Group By settings as properties and passes changes back, holding no copy of any
 * value. Getters read the settings at each call, and setters emit nothing themselves: the redraw
 * comes from the settings' own change signals, which the constructor relays. The option list and
 * the index both follow the order of the selectable axes, so they must be built from that same
 * array.
 */
#include "ui/settings/settingsbrowsingsection.h"

#include "ui/common/settings.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

using kit::BrowserRegroupAxis;
using session::GroupByPreferences;

SettingsBrowsingSection::SettingsBrowsingSection(ui::Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
    // Signal to signal: a change made through this section and one made elsewhere reach the view
    // by the same route.
    connect(&settings, &ui::Settings::defaultGroupByChanged, this, &SettingsBrowsingSection::defaultGroupByChanged);
    connect(&settings, &ui::Settings::rememberGroupByChanged, this, &SettingsBrowsingSection::rememberGroupByChanged);
    connect(&settings, &ui::Settings::savedGroupByChoicesChanged, this, &SettingsBrowsingSection::savedChoicesChanged);
}

SettingsBrowsingSection::~SettingsBrowsingSection() = default;

QVariantList SettingsBrowsingSection::groupByOptions() const
{
    QVariantList options;
    for (BrowserRegroupAxis axis : kit::BrowserRegroupAxes::selectableAxes) {
        // A string view need not end in a null character, so its length goes along with the
        // pointer.
        const std::string_view raw = kit::rawValue(axis);
        options.append(QVariantMap{{QStringLiteral("raw"), QString::fromLatin1(raw.data(), qsizetype(raw.size()))},
                                   {QStringLiteral("title"), axisTitle(axis)},
                                   {QStringLiteral("symbol"), axisSymbol(axis)}});
    }
    return options;
}

BrowserRegroupAxis SettingsBrowsingSection::currentDefaultAxis() const
{
    return m_settings.groupBy().defaultAxis();
}

QString SettingsBrowsingSection::defaultGroupBy() const
{
    const std::string_view raw = kit::rawValue(currentDefaultAxis());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

void SettingsBrowsingSection::setDefaultGroupBy(const QString& raw)
{
    // Text that names no axis leaves the stored default as it was.
    const std::optional<BrowserRegroupAxis> axis = GroupByPreferences::axisFromRaw(raw.toStdString());
    if (axis)
        m_settings.groupBy().setDefaultAxis(*axis);
}

// The position in the selectable axes, and so also the row in groupByOptions(): the third axis
// there gives 2.
int SettingsBrowsingSection::defaultGroupByIndex() const
{
    const BrowserRegroupAxis axis = currentDefaultAxis();
    const auto& axes = kit::BrowserRegroupAxes::selectableAxes;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        if (axes[i] == axis)
            return int(i);
    }
    // City is offered by no picker, but may be stored by hand: none is chosen.
    return -1;
}

QString SettingsBrowsingSection::defaultGroupByTitle() const
{
    return axisTitle(currentDefaultAxis());
}

void SettingsBrowsingSection::chooseDefaultGroupByIndex(int index)
{
    const auto& axes = kit::BrowserRegroupAxes::selectableAxes;
    // The sign is tested before the cast, which would turn -1 into a huge unsigned number. An
    // index of -1, as defaultGroupByIndex() gives for no choice, is thus ignored.
    if (index < 0 || std::size_t(index) >= axes.size())
        return;
    const std::string_view raw = kit::rawValue(axes[std::size_t(index)]);
    // Goes through the raw text so that a choice by index and one by value are stored by the same
    // setter.
    setDefaultGroupBy(QString::fromLatin1(raw.data(), qsizetype(raw.size())));
}

bool SettingsBrowsingSection::rememberGroupBy() const
{
    return m_settings.rememberGroupBy();
}

void SettingsBrowsingSection::setRememberGroupBy(bool remember)
{
    m_settings.setRememberGroupBy(remember);
}

QString SettingsBrowsingSection::rememberSubtitle() const
{
    // The qualifier is needed: the bare name would find this member, which takes no argument,
    // instead of the namespace's function.
    return settings::rememberSubtitle(rememberGroupBy());
}

int SettingsBrowsingSection::savedChoiceCount() const
{
    return m_settings.savedGroupByChoiceCount();
}

QString SettingsBrowsingSection::savedChoicesText() const
{
    return settings::savedChoicesText(savedChoiceCount());
}

void SettingsBrowsingSection::clearGroupByChoices()
{
    m_settings.clearGroupByChoices();
}

void SettingsBrowsingSection::refresh()
{
    // Emitted without comparing values, so bindings read every changeable property again even if
    // nothing changed.
    Q_EMIT defaultGroupByChanged();
    Q_EMIT rememberGroupByChanged();
    Q_EMIT savedChoicesChanged();
}

} // namespace pq::ui::settings
