// processor_features() for every system: the compiler's run-time detection reads CPUID and
// also checks that the system saves the AVX registers, which a raw CPUID bit alone would not
// tell, and it knows BMI, FMA, LZCNT and MOVBE, which Windows' IsProcessorFeaturePresent does not.
#include "platform/system_info.h"

namespace palmshore::platform {

ProcessorFeatures processor_features() {
    ProcessorFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    features.avx2 = __builtin_cpu_supports("avx2");
    features.fma = __builtin_cpu_supports("fma");
    features.bmi1 = __builtin_cpu_supports("bmi");
    features.bmi2 = __builtin_cpu_supports("bmi2");
    features.lzcnt = __builtin_cpu_supports("lzcnt");
    features.movbe = __builtin_cpu_supports("movbe");
    features.sse42 = __builtin_cpu_supports("sse4.2");
    features.popcnt = __builtin_cpu_supports("popcnt");
    features.ssse3 = __builtin_cpu_supports("ssse3");
#endif
    return features;
}

}  // namespace palmshore::platform
