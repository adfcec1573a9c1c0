/*
 * Keeps a bounded, locked list of signatures, oldest first, which contains() searches by full
 * equality of all fields.
 */
#include "storage/cloud/ownwriteregistry.h"

#include <algorithm>

namespace pq::storage {

void OwnWriteRegistry::note(const FileSignature& signature)
{
    std::lock_guard lock(m_mutex);
    m_written.push_back(signature);
    // Checked after the push: the 257th signature drops the first.
    if (m_written.size() > kCapacity)
        m_written.pop_front();
}

bool OwnWriteRegistry::contains(const FileSignature& signature) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_written.begin(), m_written.end(), signature) != m_written.end();
}

void OwnWriteRegistry::clear()
{
    std::lock_guard lock(m_mutex);
    m_written.clear();
}

} // namespace pq::storage
