// Times level loading against the least work the same result needs and
// prints the ratios (loadbench.h).
//
// Usage: rzbench          the full sizes, median of repeated runs
//        rzbench --tiny   tiny inputs, one run: checks only that both sides
//                         read the same objects (exit status 1 when not)
#include <cstdio>
#include <cstring>

#include "loadbench.h"

int main(int argc, char **argv) {
    const bool tiny = argc > 1 && std::strcmp(argv[1], "--tiny") == 0;
    std::vector<rzbench::Row> rows;
    std::string message;
    const bool ok = rzbench::RunAll(tiny ? rzbench::TinySizes() : rzbench::FullSizes(), &rows, &message);
    std::printf("| measure | project | baseline | ratio | same objects |\n|---|---|---|---|---|\n");
    for (const rzbench::Row &row : rows) {
        std::printf("| %s | %.3f ms | %s: %.3f ms | %.2fx | %s%s |\n", row.measure.c_str(), row.projectMs,
                    row.baseline.c_str(), row.baselineMs, row.baselineMs > 0 ? row.projectMs / row.baselineMs : 0.0,
                    row.same ? "yes" : "NO: ", row.why.c_str());
    }
    if (!ok) {
        std::fprintf(stderr, "rzbench: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
