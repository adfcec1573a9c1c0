// LatestWork's counterpart for a task of the main thread that awaits
// something and then uses its owner: the task takes a ticket of the owner's
// LatestRequest before it suspends and looks at it when it resumes. The
// ticket holds only while the LatestRequest lives and no newer ticket was
// taken nor drop() called, so an answer that came too late is dropped
// without a generation counter or a QPointer:
//
//     QCoro::Task<> Section::refresh()
//     {
//         const auto ticket = m_refreshing.next();
//         auto rows = co_await lookUp(m_names);
//         if (!ticket)
//             co_return;   // a newer refresh began, or the section is gone
//         m_rows = std::move(rows);
//     }
//     platform::LatestRequest m_refreshing;   // after what the tasks use
//
// current() hands out the ticket of the request under way without dropping
// it, for tasks that may run side by side until the owner drops them all.
//
// Threads: the main thread (the LatestRequest and its tickets alike).
#pragma once

#include <memory>

#include "platform/core/mainthread.h"

namespace pq::platform {

class LatestRequest {
public:
    class Ticket {
    public:
        Ticket() = default;
        // Still the latest request of a LatestRequest that lives.
        bool isLatest() const { return m_request && *m_request; }
        explicit operator bool() const { return isLatest(); }

    private:
        friend class LatestRequest;
        explicit Ticket(std::shared_ptr<const bool> request) : m_request(std::move(request)) {}

        std::shared_ptr<const bool> m_request;
    };

    LatestRequest() = default;
    ~LatestRequest() { drop(); }
    LatestRequest(const LatestRequest&) = delete;
    LatestRequest& operator=(const LatestRequest&) = delete;

    // Drops every earlier ticket and gives the new one.
    Ticket next()
    {
        checkMainThread("LatestRequest::next");
        drop();
        return current();
    }

    // The ticket of the request under way, a new one when none is.
    Ticket current()
    {
        if (!m_request)
            m_request = std::make_shared<bool>(true);
        return Ticket(m_request);
    }

    // Drops every ticket handed out.
    void drop()
    {
        if (m_request) {
            *m_request = false;
            m_request.reset();
        }
    }

private:
    // True while its request is the latest; shared with its tickets.
    std::shared_ptr<bool> m_request;
};

} // namespace pq::platform
