// POSIX side of platform/job.h: children get their process group when they are started.
#include "platform/job.h"

namespace palmshore::platform {

void join_launcher_job() {}

}  // namespace palmshore::platform
