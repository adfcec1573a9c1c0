// Reaches past the session into a store: refused.
#include "storage/places/placenamecache.h"
// The contracts and the session are the views' way in: accepted.
#include "sources/contracts/dedupasset.h"
#include "session/scope/libraryscope.h"
