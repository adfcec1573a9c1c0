// The texts of the help: the four pages of the explainer sheet, in the
// order the sheet shows them, for the photo library and for a folder. HelpCopy is a namespace of values; QML reads
// the same pages through the singleton HelpCopy (HelpCopyTexts,
// helpcopytexts.h).
//
// Threads: the pages are made once, on first use, and only read after.
#pragma once

#include <vector>

#include <QString>
#include <QVariantMap>

namespace pq::app {

namespace HelpCopy {

struct ExplainerRow {
    QString systemImage;
    QString text;
    bool operator==(const ExplainerRow&) const = default;
};

struct ExplainerPage {
    QString systemImage;
    QString title;
    QString body;
    std::vector<ExplainerRow> rows;
    bool operator==(const ExplainerPage&) const = default;
};

const std::vector<ExplainerPage>& explainerPages();
// The pages for a user browsing a folder of photos.
const std::vector<ExplainerPage>& folderExplainerPages();

// A page as QML reads it: {systemImage, title, body, rows: [{systemImage, text}]}.
QVariantMap toVariant(const ExplainerPage& page);

} // namespace HelpCopy

} // namespace pq::app
