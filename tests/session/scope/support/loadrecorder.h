// The browser tests' view of a load: a scripted photo source in a catalog
// of its own, and the model's progress as a list of events in the order it
// happened ("batch 200", "batch 3000 final", "begin 2500", "regroup 3000",
// "expanding on", "applied +3 -1 ~0", "full reload").
#pragma once

#include <string>
#include <vector>

#include "session/scope/support/scopefixture.h"
#include "support/scriptedsource.h"

namespace pq::session::scopetest {

// n photos a minute apart from `start`, ids prefix0, prefix1, …
inline sources::DedupAssetList photos(int n, const std::string& prefix = "P", double start = march5)
{
    sources::DedupAssetList list;
    list.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        list.push_back(photo(prefix + std::to_string(i), start + 60.0 * i));
    return list;
}

template <class Scope, class Preferences = GroupByOnly>
class BasicLoadFixture : public BasicScopeFixture<Scope, Preferences> {
protected:
    using Fixture = BasicScopeFixture<Scope, Preferences>;
    using Fixture::m_model;
    using Fixture::makeModel;

    std::shared_ptr<Scope> scriptedModel()
    {
        auto catalog = std::make_shared<sources::PhotoSourceCatalog>(
            std::vector<std::shared_ptr<sources::PhotoSource>>{m_source});
        auto model = makeModel(catalog);
        record(*model);
        return model;
    }

    void record(Scope& model)
    {
        QObject::connect(&model.loader(), &ScopeLoader::assetBatchReceived, &model, [this](qsizetype n, bool isFinal) {
            m_events.push_back("batch " + std::to_string(n) + (isFinal ? " final" : ""));
        });
        QObject::connect(&model.loader(), &ScopeLoader::scopeTreeHandedOver, &model, [this](qsizetype n, bool first) {
            m_events.push_back((first ? "begin " : "regroup ") + std::to_string(n));
        });
        QObject::connect(&model.loader(), &ScopeLoader::isExpandingScopeTreeChanged, &model, [this, &model] {
            if (model.loader().isExpandingScopeTree() != m_expanding) {
                m_expanding = model.loader().isExpandingScopeTree();
                m_events.push_back(m_expanding ? "expanding on" : "expanding off");
            }
        });
        QObject::connect(&model.sourceChanges(), &SourceChangeWatcher::sourceChangeApplied, &model,
                         [this](qsizetype inserted, qsizetype removed, qsizetype updated) {
                             m_events.push_back("applied +" + std::to_string(inserted) + " -" + std::to_string(removed)
                                                + " ~" + std::to_string(updated));
                         });
        QObject::connect(&model.sourceChanges(), &SourceChangeWatcher::sourceChangeReloaded, &model,
                         [this] { m_events.push_back("full reload"); });
    }

    // A load of the scripted batches, run to its end.
    void load(std::vector<pq::test::ScriptedLoads::Batch> batches)
    {
        m_source->loads.script(pq::test::ScriptedLoads::batches(std::move(batches)));
        pq::test::run(m_model->loader().loadAssets());
    }

    // The tasks a load or a change started (indexing, cloud identity) have
    // run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<pq::test::ScriptedSource> m_source = scriptedLibrary();
    std::vector<std::string> m_events;
    bool m_expanding = false;
};

using LoadFixture = BasicLoadFixture<LibraryScope>;

} // namespace pq::session::scopetest
