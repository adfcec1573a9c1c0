// Symbols for QML: image://symbol/<colour>/<second colour or "none">/<name>,
// colours as hexadecimal AARRGGBB or RRGGBB without "#". The symbol is drawn
// from its icons (SymbolTable) at the requested size (default 32 pixels), in
// the colour; a two-layer symbol draws its base in the second colour and its
// glyph in the first, or, without a second colour, both in the one colour
// with the glyph cut out of a filled base. SymbolIcon.qml builds the URL.
//
// Threads: the engine may call it on its image reader thread; it keeps no
// state but the table, which never changes.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>

namespace pq::ui {

class SymbolTable;

class SymbolImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* providerId = "symbol";

    // The table must outlive the provider.
    explicit SymbolImageProvider(const SymbolTable& table);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The symbol as an image of the size (square icons centred in it).
    static QImage render(const SymbolTable& table, const QString& name, const QSize& size, const QColor& color,
                         const QColor& secondary);

private:
    const SymbolTable& m_table;
};

} // namespace pq::ui
