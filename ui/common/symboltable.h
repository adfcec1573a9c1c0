// The symbol names the views use, each mapped to icons of the bundled
// Bootstrap Icons set (MIT): one icon, or a base (disc or ring) with a glyph
// stacked on it. The table is ui/common/symbols.txt, compiled into the
// resources with the icons it names.
//
// An unknown name gives a neutral icon and is logged once.
//
// Threads: any; the table is read once and never changes.
#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>

namespace pq::ui {

class SymbolTable {
public:
    struct Entry {
        // The icon's file name without ".svg"; the base of a two-layer symbol.
        QString icon;
        // The glyph stacked on the base; empty for a one-layer symbol.
        QString glyph;
        // The glyph's size as a share of the symbol's size.
        double glyphScale = 1.0;

        bool isLayered() const { return !glyph.isEmpty(); }
        // A glyph on a filled base is cut out of it when drawn in one colour.
        bool cutsOutGlyph() const { return isLayered() && icon.endsWith(QLatin1String("-fill")); }
    };

    // The table compiled into the resources (read on each call: the
    // composition root makes the one the engines draw with).
    static SymbolTable bundled();

    // The table of the given text (the format of symbols.txt); lines that do
    // not parse are logged and skipped.
    static SymbolTable parse(const QString& text);

    std::optional<Entry> find(const QString& name) const;
    // The entry of the name, or the neutral icon (logging an unknown name
    // the first time it is asked for).
    Entry resolve(const QString& name) const;
    QStringList names() const;

    static QString fallbackIcon() { return QStringLiteral("app"); }
    // The resource path of an icon file name.
    static QString iconPath(const QString& icon);

private:
    QHash<QString, Entry> m_entries;
};

} // namespace pq::ui
