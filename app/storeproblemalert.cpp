#include "app/storeproblemalert.h"

#include <QPointer>

#include "platform/core/mainthread.h"
#include "storage/stores/storeproblems.h"
#include "ui/common/alertpresenter.h"

namespace pq::app {

StoreProblemAlert::StoreProblemAlert(storage::StoreProblems& problems, ui::AlertPresenter& presenter, QObject* parent)
    : QObject(parent)
    , m_problems(problems)
    , m_presenter(presenter)
{
    connect(&m_problems, &storage::StoreProblems::problemReported, this, &StoreProblemAlert::present);
    for (int i = 0; i < static_cast<int>(m_problems.problems().size()); ++i)
        present(i);
}

StoreProblemAlert::~StoreProblemAlert() = default;

void StoreProblemAlert::present(int index)
{
    const storage::StoreProblems::Problem& problem = m_problems.problems().at(static_cast<std::size_t>(index));
    ++m_showing;
    platform::spawn(
        [](QPointer<StoreProblemAlert> self, QPointer<storage::StoreProblems> problems, ui::AlertPresenter* presenter,
           storage::StoreProblems::Problem shown) -> QCoro::Task<> {
            co_await presenter->present(shown.title, shown.message);
            if (problems)
                problems->acknowledge(shown.file, shown.kind);
            if (self)
                --self->m_showing;
        }(this, &m_problems, &m_presenter, problem),
        "stored file alert");
}

} // namespace pq::app
