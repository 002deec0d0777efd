// Times level loading against the least work the same result needs and
// prints the ratios (loadbench.h).
//
// Usage: rzbench [--tiny] [--only TEXT] [--repeats N]
//   (none)       the full sizes, median of repeated runs
//   --tiny       tiny inputs, one run: checks only that both sides read the
//                same objects (exit status 1 when not)
//   --only TEXT  only the rows whose measure contains TEXT (for profiling)
//   --repeats N  timed runs per side
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "loadbench.h"

int main(int argc, char **argv) {
    rzbench::Sizes sizes = rzbench::FullSizes();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tiny") == 0) {
            sizes = rzbench::TinySizes();
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            sizes.only = argv[++i];
        } else if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc) {
            sizes.repeats = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: rzbench [--tiny] [--only TEXT] [--repeats N]\n");
            return 2;
        }
    }
    std::vector<rzbench::Row> rows;
    std::string message;
    const bool ok = rzbench::RunAll(sizes, &rows, &message);
    // The last two columns: the kind of baseline an outside measurement
    // takes, where it differs from the project's ("as beside" otherwise).
    std::printf("| measure | project | baseline | ratio | outside kind of baseline | ratio | same objects |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const rzbench::Row &row : rows) {
        char outside[160] = "as beside | as beside";
        if (!row.outside.empty()) {
            std::snprintf(outside, sizeof outside, "%s: %.3f ms | %.2fx", row.outside.c_str(), row.outsideMs,
                          row.outsideMs > 0 ? row.projectMs / row.outsideMs : 0.0);
        }
        std::printf("| %s | %.3f ms | %s: %.3f ms | %.2fx | %s | %s%s |\n", row.measure.c_str(), row.projectMs,
                    row.baseline.c_str(), row.baselineMs, row.baselineMs > 0 ? row.projectMs / row.baselineMs : 0.0,
                    outside, row.same ? "yes" : "NO: ", row.why.c_str());
    }
    // Mixed weight counts should cost no more than four weights each.
    const rzbench::Row *four = nullptr, *mixed = nullptr;
    for (const rzbench::Row &row : rows) {
        if (row.measure.find("four weights") != std::string::npos) four = &row;
        if (row.measure.find("at random") != std::string::npos) mixed = &row;
    }
    if (four != nullptr && mixed != nullptr && four->projectMs > 0) {
        std::printf("\nskin blend, mixed weight counts against four weights: %.2fx\n",
                    mixed->projectMs / four->projectMs);
    }
    if (!ok) {
        std::fprintf(stderr, "rzbench: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
