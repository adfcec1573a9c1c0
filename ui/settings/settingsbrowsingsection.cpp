#include "ui/settings/settingsbrowsingsection.h"

#include "platform/core/defaultsstore.h"
#include "ui/browser/groupbypreferences.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

using kit::BrowserRegroupAxis;
using ui::browser::GroupByPreferences;

namespace {

QString browsingKey(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

SettingsBrowsingSection::SettingsBrowsingSection(platform::DefaultsStore& defaults, GroupByPreferences* groupBy,
                                                 QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_groupBy(groupBy)
{
    defaults.observe(browsingKey(GroupByPreferences::defaultAxisKey), this, [this] { Q_EMIT defaultGroupByChanged(); });
    defaults.observe(browsingKey(GroupByPreferences::rememberAcrossLaunchesKey), this, [this] { Q_EMIT rememberGroupByChanged(); });
}

SettingsBrowsingSection::~SettingsBrowsingSection() = default;

QVariantList SettingsBrowsingSection::groupByOptions() const
{
    QVariantList options;
    for (BrowserRegroupAxis axis : kit::BrowserRegroupAxes::selectableAxes) {
        const std::string_view raw = kit::rawValue(axis);
        options.append(QVariantMap{{QStringLiteral("raw"), QString::fromLatin1(raw.data(), qsizetype(raw.size()))},
                                   {QStringLiteral("title"), axisTitle(axis)},
                                   {QStringLiteral("symbol"), axisSymbol(axis)}});
    }
    return options;
}

BrowserRegroupAxis SettingsBrowsingSection::currentDefaultAxis() const
{
    if (m_groupBy)
        return m_groupBy->defaultAxis();
    return defaultAxisFromStored(m_defaults.string(browsingKey(GroupByPreferences::defaultAxisKey)));
}

QString SettingsBrowsingSection::defaultGroupBy() const
{
    const std::string_view raw = kit::rawValue(currentDefaultAxis());
    return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

void SettingsBrowsingSection::setDefaultGroupBy(const QString& raw)
{
    const std::optional<BrowserRegroupAxis> axis = GroupByPreferences::axisFromRaw(raw.toStdString());
    if (!axis || !m_groupBy)
        return;
    m_groupBy->setDefaultAxis(*axis);
    Q_EMIT defaultGroupByChanged();
}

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
    if (index < 0 || std::size_t(index) >= axes.size())
        return;
    const std::string_view raw = kit::rawValue(axes[std::size_t(index)]);
    setDefaultGroupBy(QString::fromLatin1(raw.data(), qsizetype(raw.size())));
}

bool SettingsBrowsingSection::rememberGroupBy() const
{
    if (m_groupBy)
        return m_groupBy->rememberAcrossLaunches();
    return m_defaults.boolean(browsingKey(GroupByPreferences::rememberAcrossLaunchesKey));
}

void SettingsBrowsingSection::setRememberGroupBy(bool remember)
{
    if (!m_groupBy)
        return;
    m_groupBy->setRememberAcrossLaunches(remember);
    Q_EMIT rememberGroupByChanged();
}

QString SettingsBrowsingSection::rememberSubtitle() const
{
    return settings::rememberSubtitle(rememberGroupBy());
}

int SettingsBrowsingSection::savedChoiceCount() const
{
    return m_groupBy ? int(m_groupBy->stickyAxisByPath().size()) : 0;
}

QString SettingsBrowsingSection::savedChoicesText() const
{
    return settings::savedChoicesText(savedChoiceCount());
}

void SettingsBrowsingSection::clearGroupByChoices()
{
    if (m_groupBy)
        m_groupBy->clearStickyAxes();
    Q_EMIT savedChoicesChanged();
}

void SettingsBrowsingSection::refresh()
{
    Q_EMIT defaultGroupByChanged();
    Q_EMIT rememberGroupByChanged();
    Q_EMIT savedChoicesChanged();
}

} // namespace pq::ui::settings
