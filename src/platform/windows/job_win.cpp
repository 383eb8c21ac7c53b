// Windows side of platform/job.h: a kill-on-close job object that the launcher never closes.
#include "platform/job.h"

#include <windows.h>

namespace palmshore::platform {

void join_launcher_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    AssignProcessToJobObject(job, GetCurrentProcess());
    // The handle stays open until the process ends; the system then ends every child still in the job.
}

}  // namespace palmshore::platform
