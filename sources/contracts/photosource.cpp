#include "sources/contracts/photosource.h"

namespace pq::sources {

void PhotoSource::setAuthorizationState(PhotoAuthorizationState state)
{
    if (state == m_authorizationState)
        return;
    m_authorizationState = state;
    Q_EMIT authorizationStateChanged();
}

} // namespace pq::sources
