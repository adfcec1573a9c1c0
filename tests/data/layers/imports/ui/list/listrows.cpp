// Reaches past the session into a store: refused.
#include "storage/places/placenamecache.h"
// Reaches past the session into the decision store, the decisions' files,
// or a destination's implementation: refused.
#include "decisions/reviewdecisionstore.h"
#include "decisions/reviewdecisionpersistence.h"
#include "destinations/photos/photoscommitexecutors.h"
#include "destinations/photos/rejectalbumcatalog.h"
#include "destinations/sourcerejectdestinationstore.h"
// The contracts and the session are the views' way in: accepted.
#include "decisions/rating.h"
#include "decisions/reviewdecisionreader.h"
#include "destinations/committexts.h"
#include "sources/contracts/rejectalbum.h"
#include "session/reviewservice.h"
#include "sources/contracts/dedupasset.h"
#include "session/scope/libraryscope.h"
