/*
 * Replays queued answers first in, first out, without emitting requested(). Each request is logged
 * before the script is consulted, even when it is empty.
 */
#include "ui/common/scriptedfolderchooser.h"

namespace pq::ui {

QCoro::Task<std::optional<QString>> ScriptedFolderChooser::chooseFolder(QString title, QString, QString acceptLabel)
{
    m_titles.append(title);
    m_acceptLabels.append(acceptLabel);
    if (m_script.empty())
        co_return std::nullopt;
    auto answer = std::move(m_script.front());
    m_script.pop_front();
    co_return answer;
}

} // namespace pq::ui
