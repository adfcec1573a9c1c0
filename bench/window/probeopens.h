// How many times the process opened a photo file below PQ_PROBE_FOLDER.
#pragma once

long pqProbePhotoOpens();
