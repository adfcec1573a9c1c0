// The Browsing section of the settings screen: the browser's Group By
// defaults and the clearing of the choices it remembers, read from and
// written to the settings' Group By part; a change made elsewhere redraws
// the rows.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit/browsergrouping.h"

namespace pq::ui {
class Settings;
}

namespace pq::ui::settings {

class SettingsBrowsingSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

    // The options of "Default Group By" as maps of raw, title and symbol;
    // the chosen one by raw value and by index.
    Q_PROPERTY(QVariantList groupByOptions READ groupByOptions CONSTANT FINAL)
    Q_PROPERTY(QString defaultGroupBy READ defaultGroupBy WRITE setDefaultGroupBy NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(int defaultGroupByIndex READ defaultGroupByIndex NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(QString defaultGroupByTitle READ defaultGroupByTitle NOTIFY defaultGroupByChanged FINAL)
    Q_PROPERTY(bool rememberGroupBy READ rememberGroupBy WRITE setRememberGroupBy NOTIFY rememberGroupByChanged FINAL)
    Q_PROPERTY(QString rememberSubtitle READ rememberSubtitle NOTIFY rememberGroupByChanged FINAL)
    Q_PROPERTY(int savedChoiceCount READ savedChoiceCount NOTIFY savedChoicesChanged FINAL)
    Q_PROPERTY(QString savedChoicesText READ savedChoicesText NOTIFY savedChoicesChanged FINAL)

public:
    // The settings must outlive the section.
    explicit SettingsBrowsingSection(ui::Settings& settings, QObject* parent = nullptr);
    ~SettingsBrowsingSection() override;

    QVariantList groupByOptions() const;
    QString defaultGroupBy() const;
    void setDefaultGroupBy(const QString& raw);
    int defaultGroupByIndex() const;
    QString defaultGroupByTitle() const;
    bool rememberGroupBy() const;
    void setRememberGroupBy(bool remember);
    QString rememberSubtitle() const;
    int savedChoiceCount() const;
    QString savedChoicesText() const;

    Q_INVOKABLE void chooseDefaultGroupByIndex(int index);
    // "Clear All Group By Settings": forgets every per-album and per-group
    // choice, in memory and stored; the default and "remember" stay.
    Q_INVOKABLE void clearGroupByChoices();

    // The screen opens: every row redraws.
    void refresh();

Q_SIGNALS:
    void defaultGroupByChanged();
    void rememberGroupByChanged();
    void savedChoicesChanged();

private:
    kit::BrowserRegroupAxis currentDefaultAxis() const;

    ui::Settings& m_settings;
};

} // namespace pq::ui::settings
