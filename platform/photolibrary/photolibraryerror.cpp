/*
 * Passes the description to std::runtime_error, so what() and localizedDescription() return the
 * same text.
 */
#include "platform/photolibrary/photolibraryerror.h"

namespace pq::photolibrary {

PhotoLibraryError::PhotoLibraryError(Code code, const std::string& description, std::string domain)
    : std::runtime_error(description)
    , m_code(code)
    , m_domain(std::move(domain))
{
}

} // namespace pq::photolibrary
