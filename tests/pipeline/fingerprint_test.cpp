// Stage records: the digest's byte layout, pinned by digests computed outside the launcher.
#include <gtest/gtest.h>

#include "pipeline/fingerprint.h"

namespace palmshore {
namespace {

TEST(Fingerprint, HashesLabelZeroValueZeroForEveryPairInOrder) {
    struct Row {
        std::vector<FingerprintPair> pairs;
        std::string digest;
    };
    const std::string f64(64, 'f');
    const std::vector<Row> rows{
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{{"dol", "abc"}}, "68eb6dc4b5b4808411ae25c2eee6adcbfaf96483e6c751c6046b4dba2733978a"},
        {{{"args", "-S\n/x"}, {"translate", f64}}, "87d801bcd162c5fe692989a8514c3d7270f28a460d8d3f353d1ac54eda87c0de"},
        // The zero bytes keep a label's end from sliding into the value.
        {{{"ab", "c"}}, "629c2f14f654f026086f2aefe1855533d0897f49df86a19073be17b237361b09"},
        {{{"a", "bc"}}, "aa795aa4bbb6117911ef062e271bcb05ccfd58ea439da7d46a44e3a3fcefa790"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.digest);
        EXPECT_EQ(fingerprint(row.pairs), row.digest);
    }
    EXPECT_NE(fingerprint({{"a", "1"}, {"b", "2"}}), fingerprint({{"b", "2"}, {"a", "1"}}));
}

}  // namespace
}  // namespace palmshore
