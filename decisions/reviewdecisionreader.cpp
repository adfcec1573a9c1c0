// The reader's meta-object and signals are built with this unit.
#include "decisions/reviewdecisionreader.h"
