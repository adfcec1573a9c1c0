// A tiny envelope for the tests of the generic stores: notes by key, each
// with a value and a stamp; two copies merge note by note, the later stamp
// winning (the second copy on a tie).
#pragma once

#include <map>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "platform/core/clock.h"

namespace pq::storage::notetest {

// Aggregate order is value, then stamp: {1, 5} is value 1 with stamp 5.
struct Note {
    int value = 0;
    qint64 stamp = 0;
    friend bool operator==(const Note&, const Note&) = default;
};

struct NoteEnvelope {
    QString sourceId;
    int schemaVersion = 1;
    // Seconds since 1970.
    qint64 updatedAt = 0;
    std::map<QString, Note> notes;
    friend bool operator==(const NoteEnvelope&, const NoteEnvelope&) = default;
};

// A type of its own, so a test can tell a wrong source from the plain runtime_error that decode()
// throws.
struct NoteSourceMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Stateless policy for the generic stores. Source and version are not judged in decode();
// checkLoaded() and isValid() do that separately.
struct NoteCodec {
    using Envelope = NoteEnvelope;

    // Throws on broken JSON as well as on a wrong top-level shape: a failed parse leaves a null
    // document, which is not an object either.
    static NoteEnvelope decode(const QByteArray& bytes)
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (!document.isObject())
            throw std::runtime_error("not an object");
        const QJsonObject o = document.object();
        // isDouble() also holds for whole numbers. A fractional version such as 1.5 passes here
        // and becomes 0 in toInt().
        if (!o.value("sourceId").isString() || !o.value("schemaVersion").isDouble() || !o.value("updatedAt").isDouble()
            || !o.value("notes").isObject())
            throw std::runtime_error("missing keys");
        NoteEnvelope e;
        e.sourceId = o.value("sourceId").toString();
        e.schemaVersion = o.value("schemaVersion").toInt();
        e.updatedAt = o.value("updatedAt").toInteger();
        const QJsonObject notes = o.value("notes").toObject();
        for (auto it = notes.begin(); it != notes.end(); ++it) {
            // Lenient within a note: an entry that is not an object, or lacks a key, reads as
            // zeros and does not fail the load.
            const QJsonObject n = it.value().toObject();
            e.notes[it.key()] = Note{n.value("value").toInt(), n.value("stamp").toInteger()};
        }
        return e;
    }

    // QJsonObject keeps its keys sorted, so equal envelopes encode to equal bytes.
    static QByteArray encode(const NoteEnvelope& e)
    {
        QJsonObject notes;
        for (const auto& [key, note] : e.notes)
            notes.insert(key, QJsonObject{{"value", note.value}, {"stamp", note.stamp}});
        const QJsonObject o{{"sourceId", e.sourceId},
                            {"schemaVersion", e.schemaVersion},
                            {"updatedAt", e.updatedAt},
                            {"notes", notes}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    static void checkLoaded(const NoteEnvelope& e, const QString& sourceId)
    {
        if (e.sourceId != sourceId)
            throw NoteSourceMismatch("expected " + sourceId.toStdString() + ", found " + e.sourceId.toStdString());
    }

    // Overwrites the caller's source and time but leaves schemaVersion alone, so a test can save
    // an envelope of another version.
    static void prepareForSave(NoteEnvelope& e, const QString& sourceId, platform::WallTime now)
    {
        e.sourceId = sourceId;
        e.updatedAt = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    }

    static bool isValid(const NoteEnvelope& e, const QString& sourceId)
    {
        return e.sourceId == sourceId && e.schemaVersion == 1;
    }

    // Keeps the union of keys, so a note missing from one copy comes back from the other. Argument
    // order matters on ties: values 1 and 2, both with stamp 5, give 2, while a second stamp of 4
    // leaves 1. The source is taken from the first copy.
    static NoteEnvelope merged(const NoteEnvelope& first, const NoteEnvelope& second)
    {
        NoteEnvelope result = first;
        for (const auto& [key, note] : second.notes) {
            auto it = result.notes.find(key);
            if (it == result.notes.end() || note.stamp >= it->second.stamp)
                result.notes[key] = note;
        }
        // The later of the two times, not the present one, so merging needs no clock and gives the
        // same result when repeated.
        result.updatedAt = std::max(first.updatedAt, second.updatedAt);
        result.schemaVersion = 1;
        return result;
    }

    static const char* attachedLogLine() { return "Dual notes iCloud attached"; }
};

// Leaves updatedAt at 0 until a save stamps it. When a key is listed twice, the last note stands.
inline NoteEnvelope notes(const QString& sourceId, std::initializer_list<std::pair<const char*, Note>> items,
                          int schemaVersion = 1)
{
    NoteEnvelope e;
    e.sourceId = sourceId;
    e.schemaVersion = schemaVersion;
    for (const auto& [key, note] : items)
        e.notes[QString::fromUtf8(key)] = note;
    return e;
}

} // namespace pq::storage::notetest
