/*
 * Reads lines of text into a hash from symbol name to icons, and answers lookups from it.
 * bundled() feeds the resource file to parse(); find() reports a missing name as such, while
 * resolve() puts the neutral icon in its place. Without the resource file the table is empty, so
 * every name resolves to that icon.
 */
#include "ui/common/symboltable.h"

#include <mutex>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace pq::ui {

SymbolTable SymbolTable::bundled()
{
    QFile file(QStringLiteral(":/pelloquintar/symbols/symbols.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("SymbolTable: the symbol table is not in the resources");
        return SymbolTable();
    }
    return parse(QString::fromUtf8(file.readAll()));
}

SymbolTable SymbolTable::parse(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    SymbolTable table;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Two fields are a name and an icon; four add a glyph and its scale, as in "a b c 0.5".
        // The line is already trimmed, so no empty field appears at either end.
        const QStringList fields = line.split(space);
        Entry entry;
        bool ok = fields.size() == 2 || fields.size() == 4;
        if (ok) {
            entry.icon = fields[1];
            if (fields.size() == 4) {
                entry.glyph = fields[2];
                // Text that is no number clears ok. The range check also rejects zero, negative
                // and NaN scales, and a glyph larger than its base.
                entry.glyphScale = fields[3].toDouble(&ok);
                ok = ok && entry.glyphScale > 0.0 && entry.glyphScale <= 1.0;
            }
        }
        if (!ok) {
            qWarning("SymbolTable: skipping the line \"%s\"", qPrintable(line));
            continue;
        }
        // A name given twice keeps its last line.
        table.m_entries.insert(fields[0], entry);
    }
    return table;
}

std::optional<SymbolTable::Entry> SymbolTable::find(const QString& name) const
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

SymbolTable::Entry SymbolTable::resolve(const QString& name) const
{
    if (auto entry = find(name))
        return *entry;
    // An empty name means no symbol was asked for, so it is not logged.
    if (name.isEmpty())
        return Entry{fallbackIcon(), {}, 1.0};
    // Names already logged are shared by all tables in the process, and lookups may come from
    // several threads, so the lock covers both the check and the insertion.
    static std::mutex mutex;
    static QSet<QString> logged;
    {
        std::lock_guard lock(mutex);
        if (!logged.contains(name)) {
            logged.insert(name);
            qWarning("SymbolTable: no icon for the symbol \"%s\"", qPrintable(name));
        }
    }
    return Entry{fallbackIcon(), {}, 1.0};
}

QStringList SymbolTable::names() const
{
    QStringList names = m_entries.keys();
    // QHash keeps no order; sorting makes the list the same from run to run.
    names.sort();
    return names;
}

QString SymbolTable::iconPath(const QString& icon)
{
    return QStringLiteral(":/pelloquintar/symbols/%1.svg").arg(icon);
}

} // namespace pq::ui
