// largefolder_decisions PHOTOS N FILE: writes the decisions file a user who
// has decided N photos of the folder would have, for the window to start
// over: every tenth photo rejected, the others kept, each photo known by
// its file reference as the folder source names it. Written by the
// decisions' own codec, as a save writes it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDirIterator>
#include <QSaveFile>

#include "decisions/decisionidentity.h"
#include "decisions/reviewdecisionscodec.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/sourceids.h"

using namespace pq;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: largefolder_decisions PHOTOS N FILE\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const long wanted = std::strtol(argv[2], nullptr, 10);
    const QString target = QString::fromLocal8Bit(argv[3]);

    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.push_back(it.next());
    std::sort(paths.begin(), paths.end());
    if (wanted < 0 || wanted > paths.size()) {
        std::fprintf(stderr, "%ld decisions asked, %lld photos in %s\n", wanted, static_cast<long long>(paths.size()),
                     argv[1]);
        return 2;
    }

    const std::string device = "5B0F3A1E-7C42-4D8B-9E6A-2D1C0B9F8E74";
    const auto now = std::chrono::system_clock::now();
    const kit::Date stamp{std::chrono::duration<double>(now.time_since_epoch()).count()};
    decisions::ReviewDecisionsEnvelope envelope;
    envelope.deviceId = device;
    envelope.seqCounter = std::uint64_t(wanted);
    envelope.assets.reserve(std::size_t(wanted));
    for (long i = 0; i < wanted; ++i) {
        const std::optional<std::string> uri = sources::fileReferenceURI(paths[i]);
        if (!uri) {
            std::fprintf(stderr, "no file at %s\n", qPrintable(paths[i]));
            return 1;
        }
        decisions::PersistedAssetDecision decision;
        decision.identity = decisions::DecisionIdentity::fromLocalIdentifier(*uri, {});
        decision.rating = i % 10 == 9 ? -1 : 0;
        decision.seq = std::uint64_t(wanted - i);
        decision.updatedAt = stamp;
        decision.updatedByDeviceId = device;
        envelope.assets.push_back(std::move(decision));
    }
    decisions::ReviewDecisionsCodec::prepareForSave(envelope, QString(sources::photosSourceId), now);

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(decisions::ReviewDecisionsCodec::encode(envelope)) < 0
        || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
