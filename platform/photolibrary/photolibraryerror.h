// The photo library's error: a domain, a code and a readable description,
// shaped like the platform errors the callers wrap.
#pragma once

#include <stdexcept>
#include <string>

namespace pq::photolibrary {

class PhotoLibraryError : public std::runtime_error {
public:
    enum class Code : int {
        database = 1,
        accessDenied = 2,
        notFound = 3,
        invalidCollection = 4,
        invalidRequest = 5,
        io = 6,
    };

    PhotoLibraryError(Code code, const std::string& description, std::string domain = "Pelloquintar.PhotoLibrary");

    Code code() const { return m_code; }
    const std::string& domain() const { return m_domain; }
    // The user-facing description (what()).
    std::string localizedDescription() const { return what(); }

private:
    Code m_code;
    std::string m_domain;
};

} // namespace pq::photolibrary
