// Translator.Cli's three commands, as the test translator does them:
//
//   translate-recursive ADDRESS --project M --output-metadata F [--prune-stale]
//       reads main.dol (RECOMP_LAGOON_DOL) and the game id (sys/boot.bin beside it), writes one
//       source file per 0x1000 bytes of code from ADDRESS to the end of its section into
//       <output.root>/functions, the base manifest, and the metadata file F
//   generate-data-init --project M
//       writes <output.root>/data_init.cpp from main.dol's data sections
//   emit-build-shards --project M --base-metadata F --base-functions-dir D --native-source-dir N --out O
//       writes O/shards.cmake listing the translated sources and the .c/.cpp files under N
//
// Each needs RECOMP_ABI_NONVOLATILE_LOCALS=0 and RECOMP_ABI_VOLATILE_LOCALS=0, and the first two
// RECOMP_LAGOON_DOL. A bad command line ends with exit code 2, anything else with 1.
#pragma once

#include <string>
#include <vector>

namespace fixture {

int run_translator(const std::vector<std::string>& arguments);

}  // namespace fixture
