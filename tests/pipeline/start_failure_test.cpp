// The message of a build program that cannot start: Windows' own text where nobody blocked it,
// otherwise who did and what the user can do about it.
#include "pipeline/start_failure.h"

#include <gtest/gtest.h>

namespace palmshore {
namespace {

TEST(StartFailure, NamesTheProgramAndWhatBlockedIt) {
    using platform::StartBlocker;
    const char* program = R"(C:\Palmshore\toolchain\llvm-mingw\bin\clang.exe)";
    const struct {
        StartBlocker blocker;
        const char* expected;
    } rows[] = {
        {StartBlocker::none, R"(Cannot start C:\Palmshore\toolchain\llvm-mingw\bin\clang.exe: Access is denied.)"},
        {StartBlocker::application_control,
         R"(Cannot start C:\Palmshore\toolchain\llvm-mingw\bin\clang.exe: Windows blocked it. Smart App Control, )"
         R"(or this PC's application control policy, lets no unsigned program without a reputation run, so the )"
         R"(game cannot be built while it is on.)"},
        {StartBlocker::antivirus,
         R"(Cannot start C:\Palmshore\toolchain\llvm-mingw\bin\clang.exe: the antivirus blocked it as a threat. )"
         R"(Restore the file from the antivirus's quarantine and add the launcher's data folder to its )"
         R"(exclusions, then retry.)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.blocker));
        EXPECT_EQ(cannot_start_message(program, "Access is denied.", row.blocker), row.expected);
    }
}

}  // namespace
}  // namespace palmshore
