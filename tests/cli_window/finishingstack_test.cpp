// Finishing a stack accepts its recommendation by one rule, in the review
// and in `commit --reject-non-keepers`. One folder holds a burst per case,
// each a stack of three with one recommended photo: R (recommended), A (the
// case's photo) and B, which the user rejected. The window scans the folder
// and the review finishes every stack; the command line, over the same home
// and the same folder, rejects the non-keepers and commits them. Both send
// away the same photos.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QQuickWindow>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "cli_window/windowcommandlinetest.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionstore.h"
#include "kit/imageinfo.h"
#include "session/reviewservice.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "support/burstphotos.h"
#include "support/cliprocess.h"
#include "ui/review/stackcomparemodel.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using pq::test::kFirstCapture;
using pq::test::kScanLimitMs;
using pq::test::relativePathOf;

// What distinguishes a case beyond the rejection of B, which they all share. `plain` adds nothing,
// `recommendedDecidedElsewhere` changes R, and the other three change A.
enum class Case { plain, favourite, recommendedDecidedElsewhere, libraryFavourite, unreadable };

// One case with its expected outcome. The folder name is also the key under which the test files
// stacks and results, so it must be unique.
struct Row {
    Case kind;
    const char* folder;
    // Of R, A and B, the photos that go.
    std::set<char> going;
};

const std::vector<Row>& rows()
{
    // B goes everywhere because it was rejected. A goes with it in `plain`, where nothing speaks
    // for it, but stays when it is a favourite of either sort or has no readable record. In
    // `elsewhere` R itself is rejected and does not shield the others, so all three go.
    static const std::vector<Row> table = {
        {Case::plain, "plain", {'A', 'B'}},
        {Case::favourite, "favourite", {'B'}},
        {Case::recommendedDecidedElsewhere, "elsewhere", {'R', 'A', 'B'}},
        {Case::libraryFavourite, "libraryfavourite", {'B'}},
        {Case::unreadable, "unreadable", {'B'}},
    };
    return table;
}

// Writes one burst per row and lets the window and the command line work on the same home and
// photo folder. The window must be closed before the catalogs are edited or the command line runs.
class FinishingAStack : public pq::test::WindowAndCommandLineTest {
protected:
    void SetUp() override
    {
        startFirstLaunch("Stacks");
        long day = 0;
        for (const Row& row : rows()) {
            const fs::path folder = m_photos / row.folder;
            fs::create_directories(folder / "trip" / "day1");
            const std::vector<fs::path> files = pq::test::writeBurstAndOthers(folder);
            for (std::size_t i = 0; i < files.size(); ++i) {
                // Each folder gets its own day, since the same scenes are written into all of them
                // and equal capture times could join frames across folders. The first row is at
                // day 0, the fifth 4 * 86400 = 345600 seconds later.
                const long captured = kFirstCapture + day * 86400 + pq::test::kBurstAndOtherOffsets[i];
                pq::test::setCaptureDate(files[i], captured, "Camera");
                pq::test::setModificationTime(files[i], captured);
                m_files.push_back(files[i]);
            }
            ++day;
        }
        makeRig();
    }

    // Gives an empty string when no URI can be formed for the path.
    std::string uriOf(const fs::path& file) const
    {
        return pq::sources::fileReferenceURI(QString::fromStdString(file.string())).value_or("");
    }

    // Every catalog of the home, one statement per photo's record.
    void changeRecords(const std::function<void(sqlite3*)>& change) const
    {
        // Searches by file name, so the test need not know which directories below the data folder
        // hold a catalog. The callback runs once per catalog found and must cope with one that
        // lacks the photo it looks for.
        for (const auto& entry : fs::recursive_directory_iterator(m_home / "data")) {
            if (entry.path().filename() != "library.sqlite")
                continue;
            sqlite3* db = nullptr;
            // Without the create flag a wrong path fails here instead of leaving a new, empty
            // database behind.
            ASSERT_EQ(sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            change(db);
            sqlite3_close(db);
        }
    }

};

TEST_F(FinishingAStack, TheReviewAndTheCommandLineRejectTheSamePhotos)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addPhotosInWindow());
    // A finished scan is not enough: a replan may still change the stacks, so both must be over
    // and the count must have reached one per row. The session may still be null on early passes.
    ASSERT_TRUE(pq::test::processEventsUntil(
        [&] {
            const auto s = session();
            return s && !s->scan().isScanning() && !s->isReplanning()
                && s->scan().groupsWithStacksCount() >= static_cast<int>(rows().size());
        },
        kScanLimitMs))
        << "the scan did not end with a stack per case";

    // Each case's R, A and B by their paths below the folder.
    struct Photos {
        std::map<char, pq::sources::DedupAssetRef> byLetter;
        pq::kit::DuplicateStack stack;
    };
    std::map<std::string, Photos> stacks;
    for (const auto& stack : burstStacks()) {
        // The first path component names the case: a path such as plain/trip/day1/IMG_0001.jpg
        // gives "plain".
        const std::string recommended = relativePathOf(stack.recommended().front());
        const std::string folder = recommended.substr(0, recommended.find('/'));
        Photos photos{{}, stack};
        photos.byLetter['R'] = std::dynamic_pointer_cast<pq::sources::DedupAsset>(stack.recommended().front());
        std::vector<pq::sources::DedupAssetRef> others;
        for (const auto& member : stack.members())
            if (member != stack.recommended().front())
                others.push_back(std::dynamic_pointer_cast<pq::sources::DedupAsset>(member));
        // Sorting by path makes the letters independent of member order. If IMG_0002 is
        // recommended, A is IMG_0001 and B is IMG_0003.
        std::sort(others.begin(), others.end(),
                  [&](const auto& a, const auto& b) { return relativePathOf(a) < relativePathOf(b); });
        photos.byLetter['A'] = others.at(0);
        photos.byLetter['B'] = others.at(1);
        // emplace keeps the first entry for a folder, so a burst split into two stacks leaves
        // fewer entries than rows if another folder has none, and the size check below stops the
        // test.
        stacks.emplace(folder, std::move(photos));
    }
    ASSERT_EQ(stacks.size(), rows().size()) << "not one stack of three per case";

    // The pointer comes from the session, so its uses all lie before closeWindow().
    pq::decisions::ReviewDecisionStore* store = session()->decisions().store();
    for (const Row& row : rows()) {
        auto& photo = stacks.at(row.folder).byLetter;
        store->reject(photo['B']);
        // Two of these changes go through the decision store, where the command line can find them
        // later. The library favourite and the unreadable photo are changed on the asset in
        // memory, which is why the same changes are made again in the catalogs after the window
        // closes.
        switch (row.kind) {
        case Case::plain: break;
        case Case::favourite: store->keep(photo['A'], true); break;
        case Case::recommendedDecidedElsewhere: store->reject(photo['R']); break;
        case Case::libraryFavourite: {
            // Changes a copy and sets it back. The dereference relies on the finished scan having
            // given the photo its info.
            pq::kit::ImageInfo info = *photo['A']->imageInfo();
            info.isFavorite = true;
            photo['A']->setImageInfo(info);
            break;
        }
        case Case::unreadable: photo['A']->setImageInfo(nullptr); break;
        }
    }

    // The review: the photos already rejected and those finishing rejects.
    std::map<std::string, std::set<char>> inReview;
    for (const Row& row : rows()) {
        const Photos& photos = stacks.at(row.folder);
        // Built after the decisions and record changes above, so that the review starts from the
        // state of each case.
        auto model = pq::ui::review::StackCompareModel::make(photos.stack, pq::kit::BrowserListFilter::everything,
                                                             store, std::nullopt);
        ASSERT_TRUE(model);
        std::set<std::string> rejected;
        const pq::session::ReviewService review(pq::session::ReviewService::partsOf(*session()));
        for (const auto& [uri, rating] :
             review.finishingDecisions(model->members(), model->recommendedURIs(), &model->ratings()))
            if (rating == pq::decisions::Rating::Reject)
                rejected.insert(uri);
        // Joins two sources, as finishing need not name a photo that is already rejected. In
        // `plain`, B counts through the store and A through the finishing decisions, which gives
        // {A, B}.
        for (const auto& [letter, asset] : photos.byLetter)
            if (store->rating(asset->uri()) == pq::decisions::Rating::Reject || rejected.contains(asset->uri()))
                inReview[row.folder].insert(letter);
    }
    // Keyed by folder plus letter, such as "plainA". Plain strings are collected before the window
    // closes, so that the rest of the test needs no asset or session.
    std::map<std::string, std::string> pathOfLetter;
    for (const auto& [folder, photos] : stacks)
        for (const auto& [letter, asset] : photos.byLetter)
            pathOfLetter[folder + letter] = (m_photos / relativePathOf(asset)).string();
    closeWindow();

    // The records as the window left them, changed as in the window.
    for (const Row& row : rows()) {
        const std::string uri = uriOf(pathOfLetter.at(std::string(row.folder) + 'A'));
        if (row.kind == Case::libraryFavourite) {
            // Reads the record, sets one field and writes the whole text back, so the other fields
            // keep their values. A catalog without this photo yields no row and is left as it is.
            changeRecords([&](sqlite3* db) {
                sqlite3_stmt* read = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT json FROM image_info WHERE uri = ?", -1, &read, nullptr), SQLITE_OK);
                // SQLite counts parameters from 1, and SQLITE_TRANSIENT makes it take its own copy
                // of the text.
                sqlite3_bind_text(read, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
                std::string text;
                // The column text belongs to the statement and is gone after finalize, so it is
                // copied into `text` first.
                if (sqlite3_step(read) == SQLITE_ROW)
                    text = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
                sqlite3_finalize(read);
                if (text.empty())
                    return;
                json record = json::parse(text);
                record["is_favorite"] = true;
                const std::string changed = record.dump();
                sqlite3_stmt* write = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE image_info SET json = ? WHERE uri = ?", -1, &write, nullptr), SQLITE_OK);
                sqlite3_bind_text(write, 1, changed.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(write, 2, uri.c_str(), -1, SQLITE_TRANSIENT);
                EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
                sqlite3_finalize(write);
            });
        } else if (row.kind == Case::unreadable) {
            changeRecords([&](sqlite3* db) {
                sqlite3_stmt* remove = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, "DELETE FROM image_info WHERE uri = ?", -1, &remove, nullptr), SQLITE_OK);
                sqlite3_bind_text(remove, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
                // A delete that matches no row also ends with SQLITE_DONE, so catalogs without
                // this photo pass.
                EXPECT_EQ(sqlite3_step(remove), SQLITE_DONE);
                sqlite3_finalize(remove);
            });
            // Unreadable for the command line too: its scan would otherwise
            // read the sound file again and give it a record.
            const fs::path path = pathOfLetter.at(std::string(row.folder) + 'A');
            // Size and time are read before the file is overwritten and then reproduced, so that
            // only the content differs from what the window scanned.
            const auto size = fs::file_size(path);
            const auto written = fs::last_write_time(path);
            // The temporary stream closes at the end of this statement. It must be closed before
            // the time is restored, as a later flush would change the time again.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, '\x5a');
            fs::last_write_time(path, written);
        }
    }

    const auto committed = pq::test::runProgram(
        homeEnvironment(), PQ_CLI, {"commit", "--folder", m_photos.string(), "--reject-non-keepers", "--destination", "trash"},
        m_home / "cli-stderr");
    ASSERT_EQ(committed.status, 0) << committed.out << committed.err;
    std::map<std::string, std::set<char>> byCommandLine;
    // A photo counts as sent away when its file has left its old path. The key splits at its last
    // character: "elsewhereR" is folder "elsewhere" and letter R.
    for (const auto& [key, path] : pathOfLetter)
        if (!fs::exists(path))
            byCommandLine[key.substr(0, key.size() - 1)].insert(key.back());

    for (const Row& row : rows()) {
        // Indexing gives an empty set for a folder with no entry, so a case where nothing went
        // shows as a failed comparison and not as an exception.
        EXPECT_EQ(inReview[row.folder], row.going) << "the review, " << row.folder;
        EXPECT_EQ(byCommandLine[row.folder], row.going) << "the command line, " << row.folder;
    }

    // The command line finished each stack as the review does: the photos
    // that stay are kept, and the stack's decision is filed (under the
    // photos left once the others went), so the window shows it finished.
    std::ifstream in(m_home / "data" / "Pelloquintar" / "Cache" / "apple.photos" / "review-decisions.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto stored = pq::decisions::ReviewDecisionsEnvelope::decoded(text);
    // An identity can carry several wires, and one that equals the local form of the URI is enough
    // for a match.
    const auto holds = [](const pq::decisions::DecisionIdentity& identity, const std::string& uri) {
        return std::find(identity.wires.begin(), identity.wires.end(), "local:" + uri) != identity.wires.end();
    };
    for (const Row& row : rows()) {
        std::vector<std::string> staying;
        for (const char letter : {'R', 'A', 'B'}) {
            const std::string uri = uriOf(pathOfLetter.at(std::string(row.folder) + letter));
            // Nothing could be decoded from it here: it is in no stack, and
            // no one decided it.
            if (row.kind == Case::unreadable && letter == 'A') {
                EXPECT_TRUE(std::none_of(stored.assets.begin(), stored.assets.end(), [&](const auto& decision) {
                    return holds(decision.identity, uri);
                })) << row.folder;
                continue;
            }
            if (!row.going.contains(letter))
                staying.push_back(uri);
        }
        // This is `elsewhere`, where all three photos went. With no URI left, the all_of below
        // would hold for a record without members and prove nothing.
        if (staying.empty())
            continue;
        for (const std::string& uri : staying) {
            const auto kept = std::find_if(stored.assets.begin(), stored.assets.end(), [&](const auto& decision) {
                return holds(decision.identity, uri);
            });
            ASSERT_NE(kept, stored.assets.end()) << row.folder << ": " << uri << " has no decision";
            // A tombstone marks a decision that was taken back, so an entry for the photo is not
            // enough: it must be in force and not negative.
            EXPECT_FALSE(kept->tombstone) << row.folder;
            EXPECT_GE(kept->rating, 0) << row.folder;
        }
        // Equal size plus every staying photo found means the same set in any order. For
        // `favourite` the record must hold exactly R and A; one that still lists B has three
        // members and does not match.
        const auto filed = std::find_if(stored.stacks.begin(), stored.stacks.end(), [&](const auto& record) {
            return record.memberIdentities.size() == staying.size()
                && std::all_of(staying.begin(), staying.end(), [&](const std::string& uri) {
                       return std::any_of(record.memberIdentities.begin(), record.memberIdentities.end(),
                                          [&](const auto& identity) { return holds(identity, uri); });
                   });
        });
        ASSERT_NE(filed, stored.stacks.end()) << row.folder << ": no stack decision filed";
        // A pending record would mean the stack is filed but not finished.
        EXPECT_NE(filed->decision.kind, pq::decisions::PersistedStackDecision::Kind::pending) << row.folder;
    }
}

} // namespace
