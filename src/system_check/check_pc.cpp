/*
 * Reads each fact of this PC into one PcFacts record: the system version, processor features,
 * memory, logical processors, the free space of the home's drive, Smart App Control and the dotnet
 * runtime listing. check_pc then hands that record to build_pc_report for judging.
 */
#include "system_check/check_pc.h"

#include "platform/system_info.h"
#include "system_check/dotnet.h"
#include "system_check/free_space.h"
#include "system_check/pc_rules.h"

namespace palmshore {

PcFacts gather_pc_facts(const Home& home) {
    PcFacts facts;
    facts.system = platform::system_version();
    facts.processor = platform::processor_features();
    facts.memory_bytes = platform::physical_memory();
    facts.threads = platform::logical_processors();
    facts.disk = measure_free_space(home.path);
    facts.dotnet_runtimes = list_dotnet_runtimes();
    facts.smart_app_control = platform::smart_app_control();
    return facts;
}

PcReport check_pc(const Home& home, std::uint64_t extra_bytes) {
    return build_pc_report(gather_pc_facts(home), extra_bytes);
}

}  // namespace palmshore
