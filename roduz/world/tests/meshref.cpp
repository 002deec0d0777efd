// Reference mesh sets, worked out with the plainest means at hand: a stable
// sort by a tuple, passes over a list, and a strip maker built on standard
// containers (unused triangles in ordered sets by degree and time stamp,
// unpaired edges in a map, strips in vectors). Nothing here follows the
// engine's code; it follows what the builders are meant to produce:
//
// - Triangles are drawn opaque materials first, then by raster, pipeline and
//   texture rank, then by the lowest index at which their material stands in
//   its owner's array, then by the order in which the materials first come;
//   ties keep the builder's order. Each run of one material is a mesh.
// - A list mesh is spread in passes: each pass takes, in order, every
//   triangle still waiting that shares no vertex with those the same pass
//   took.
// - A strip mesh holds the run's triangles but the degenerate ones, made
//   into strips one at a time and stitched together (see StripMaker).
#include "meshref.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "bamateri.h"

namespace meshref {

namespace {

using Run = std::vector<const RzMeshBuilderEntry *>;

// The builder's triangles in drawing order, cut into runs of one material.
std::vector<Run> Runs(const RzMeshBuilder *builder) {
    const RzMeshBuilderEntry *entries = builder->entries;
    const RzMeshBuilderEntry *end = entries + builder->count;
    std::vector<const RzSurfaceMaterial *> materials;  // in the order they first come
    std::vector<RzUInt16> lowestIndex;
    auto materialNumber = [&](const RzSurfaceMaterial *m) {
        return static_cast<std::size_t>(std::find(materials.begin(), materials.end(), m) - materials.begin());
    };
    for (const RzMeshBuilderEntry *e = entries; e != end; ++e) {
        const std::size_t k = materialNumber(e->material);
        if (k == materials.size()) {
            materials.push_back(e->material);
            lowestIndex.push_back(e->materialIndex);
        }
        lowestIndex[k] = std::min(lowestIndex[k], e->materialIndex);
    }
    using Key = std::tuple<bool, RzUInt16, RzUInt16, RzUInt16, RzUInt16, std::size_t>;
    std::vector<std::pair<Key, const RzMeshBuilderEntry *>> order;
    for (const RzMeshBuilderEntry *e = entries; e != end; ++e) {
        const std::size_t k = materialNumber(e->material);
        const bool blend = e->material != nullptr && RzSurfaceMaterialNeedsBlend(e->material);
        order.push_back({Key(blend, e->rasterRank, e->pipelineRank, e->textureRank, lowestIndex[k], k), e});
    }
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Run> runs;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || order[i].second->material != order[i - 1].second->material) {
            runs.emplace_back();
        }
        runs.back().push_back(order[i].second);
    }
    return runs;
}

// Makes the strips of one run and stitches them into one.
//
// Two triangles are neighbours across an edge that one walks as (a, b) and
// the other as (b, a); an edge joins at most two triangles, the first one
// waiting for a partner taking the newest such edge. A triangle's degree
// counts its neighbours not yet used. Strips start from the triangle with
// the fewest such neighbours, the latest to reach that count first (each
// triangle's stamp says when it last reached its count), and grow forwards
// and then backwards across open edges; finished strips are kept newest
// first and then joined with repeated indices.
class StripMaker {
public:
    explicit StripMaker(const Run &run) {
        for (const RzMeshBuilderEntry *e : run) {
            const RzUInt16 *v = e->vertex;
            if (v[0] != v[1] && v[1] != v[2] && v[2] != v[0]) {
                tris_.push_back(Tri{{v[0], v[1], v[2]}, {-1, -1, -1}, 0, false, 0});
            }
        }
        std::map<std::pair<RzUInt16, RzUInt16>, std::vector<int>> unpaired;  // by (a, b), newest last
        for (int t = 0; t < static_cast<int>(tris_.size()); ++t) {
            for (int k = 0; k < 3; ++k) {
                const RzUInt16 a = tris_[t].v[k], b = tris_[t].v[(k + 1) % 3];
                std::vector<int> &back = unpaired[{b, a}];
                if (!back.empty()) {
                    const int e = back.back();
                    back.pop_back();
                    edges_[e].second = t;
                    ++tris_[edges_[e].first].degree;
                    ++tris_[t].degree;
                    tris_[t].edge[k] = e;
                } else {
                    edges_.push_back(Edge{a, b, t, -1});
                    unpaired[{a, b}].push_back(static_cast<int>(edges_.size() - 1));
                    tris_[t].edge[k] = static_cast<int>(edges_.size() - 1);
                }
            }
        }
        for (int t = 0; t < static_cast<int>(tris_.size()); ++t) {
            tris_[t].stamp = ++clock_;
            waiting_[tris_[t].degree].insert({tris_[t].stamp, t});
        }
    }

    // The stitched strip; empty when the run held only degenerate triangles.
    std::vector<RzUInt16> Build() {
        std::vector<std::vector<RzUInt16>> strips;
        for (int t; (t = Start()) >= 0;) {
            strips.push_back(StripFrom(t));
        }
        std::reverse(strips.begin(), strips.end());  // newest first
        return Join(strips);
    }

private:
    struct Tri {
        RzUInt16 v[3];
        int edge[3];  // (v0, v1), (v1, v2), (v2, v0)
        int degree;
        bool used;
        long stamp;
    };
    struct Edge {
        RzUInt16 a, b;
        int first, second;  // triangles; -1: none
    };

    int Across(int e, int t) const { return edges_[e].first == t ? edges_[e].second : edges_[e].first; }
    bool Open(int e, int t) const {
        const int other = Across(e, t);
        return other >= 0 && !tris_[other].used;
    }

    void Take(int t) {
        tris_[t].used = true;
        waiting_[tris_[t].degree].erase({tris_[t].stamp, t});
        for (int e : tris_[t].edge) {
            const int other = Across(e, t);
            if (other < 0 || tris_[other].used || tris_[other].degree == 0) {
                continue;
            }
            Tri &o = tris_[other];
            waiting_[o.degree].erase({o.stamp, other});
            --o.degree;
            o.stamp = ++clock_;
            waiting_[o.degree].insert({o.stamp, other});
        }
    }

    // The unused triangle of the lowest degree that reached it last; -1
    // when all are used.
    int Start() const {
        for (const auto &degree : waiting_) {
            if (!degree.empty()) {
                return degree.rbegin()->second;
            }
        }
        return -1;
    }

    std::vector<RzUInt16> StripFrom(int t) {
        const Tri &s = tris_[t];
        if (s.degree == 0) {
            Take(t);
            return {s.v[0], s.v[1], s.v[2]};
        }
        // Start at corner r, so that the strip can grow both ways: edge r
        // (behind) and edge r + 1 (ahead) lead to unused triangles, tried for
        // r = 1, 2, 0; failing that, grow ahead across the one open edge.
        bool open[3];
        for (int k = 0; k < 3; ++k) {
            open[k] = Open(s.edge[k], t);
        }
        int r = -1;
        for (int c : {1, 2, 0}) {
            if (r < 0 && open[c] && open[(c + 1) % 3]) {
                r = c;
            }
        }
        if (r < 0) {
            r = open[0] ? 2 : open[2] ? 1 : open[1] ? 0 : 1;
        }
        std::vector<RzUInt16> forward = {s.v[r], s.v[(r + 1) % 3], s.v[(r + 2) % 3]};
        Take(t);
        Extend(forward, s.edge[(r + 1) % 3]);
        if (!Open(s.edge[r], t)) {
            return forward;
        }
        std::vector<RzUInt16> backward = {s.v[(r + 1) % 3], s.v[r]};
        Extend(backward, s.edge[r]);
        if (backward.size() % 2 == 1) {
            backward.push_back(backward[backward.size() - 2]);
        }
        // The backward strip from its end down to its third index, then the
        // forward strip (which begins with the backward strip's first two).
        std::vector<RzUInt16> strip(backward.rbegin(), backward.rend() - 2);
        strip.insert(strip.end(), forward.begin(), forward.end());
        return strip;
    }

    // Grows the strip across edge e while an unused triangle lies there.
    void Extend(std::vector<RzUInt16> &strip, int e) {
        for (;;) {
            const Edge &edge = edges_[e];
            int n = -1;
            for (int c : {edge.first, edge.second}) {
                if (n < 0 && c >= 0 && !tris_[c].used) {
                    n = c;
                }
            }
            if (n < 0) {
                return;
            }
            Take(n);
            const Tri &tri = tris_[n];
            RzUInt16 x = 0;  // the corner off the edge crossed
            for (RzUInt16 v : tri.v) {
                if (v != edge.a && v != edge.b) {
                    x = v;
                }
            }
            const RzUInt16 y = strip.back();
            int joining = -1;  // the edge of the new triangle between y and x
            for (int k : tri.edge) {
                if ((edges_[k].a == y && edges_[k].b == x) || (edges_[k].a == x && edges_[k].b == y)) {
                    joining = k;
                }
            }
            if (joining >= 0 && Open(joining, n)) {
                strip.push_back(x);
                e = joining;
                continue;
            }
            int other = -1;
            for (int k : tri.edge) {
                if (other < 0 && k != e && k != joining) {
                    other = k;
                }
            }
            if (other >= 0 && Open(other, n) && strip.size() % 2 == 0) {
                // A swap: the second-to-last index again turns the strip.
                strip.push_back(strip[strip.size() - 2]);
                strip.push_back(x);
                e = other;
                continue;
            }
            strip.push_back(x);
            return;
        }
    }

    // Stitches the strips (newest first) into one, starting with the first:
    // the next is the first left that begins with the last index, else with
    // the second-to-last, else simply the first left; repeated indices keep
    // every strip's winding and make the joins draw nothing.
    static std::vector<RzUInt16> Join(const std::vector<std::vector<RzUInt16>> &strips) {
        if (strips.empty()) {
            return {};
        }
        // The strips left, in order, all of them and by first index.
        std::set<std::size_t> left;
        std::map<RzUInt16, std::set<std::size_t>> leftByFirst;
        for (std::size_t i = 1; i < strips.size(); ++i) {
            left.insert(i);
            leftByFirst[strips[i].front()].insert(i);
        }
        std::vector<RzUInt16> joined = strips.front();
        while (!left.empty()) {
            const RzUInt16 last = joined.back(), secondLast = joined[joined.size() - 2];
            const std::set<std::size_t> &byLast = leftByFirst[last];
            const std::set<std::size_t> &bySecondLast = leftByFirst[secondLast];
            const std::size_t i = !byLast.empty()         ? *byLast.begin()
                                  : !bySecondLast.empty() ? *bySecondLast.begin()
                                                          : *left.begin();
            left.erase(i);
            leftByFirst[strips[i].front()].erase(i);
            const std::vector<RzUInt16> &next = strips[i];
            const RzUInt16 f = next.front();
            const bool even = joined.size() % 2 == 0;
            if (f == last) {
                if (!even) joined.push_back(f);
            } else if (f == secondLast) {
                joined.insert(joined.end(), even ? 2 : 1, f);
            } else {
                joined.push_back(last);
                joined.insert(joined.end(), even ? 1 : 2, f);
            }
            joined.insert(joined.end(), next.begin(), next.end());
        }
        return joined;
    }

    std::vector<Tri> tris_;
    std::vector<Edge> edges_;
    std::set<std::pair<long, int>> waiting_[4];  // unused triangles by degree: (stamp, triangle)
    long clock_ = 0;
};

}  // namespace

std::vector<RzUInt16> ReferenceListSpread(const std::vector<RzUInt16> &indices) {
    const std::size_t count = indices.size() / 3;
    std::vector<bool> placed(count, false);
    const RzUInt16 highest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    std::vector<long> markedInPass(static_cast<std::size_t>(highest) + 1, -1);
    std::vector<RzUInt16> out;
    for (long pass = 0; out.size() < 3 * count; ++pass) {
        for (std::size_t t = 0; t < count; ++t) {
            const RzUInt16 *v = &indices[3 * t];
            if (placed[t] || markedInPass[v[0]] == pass || markedInPass[v[1]] == pass || markedInPass[v[2]] == pass) {
                continue;
            }
            placed[t] = true;
            for (int k = 0; k < 3; ++k) {
                markedInPass[v[k]] = pass;
                out.push_back(v[k]);
            }
        }
    }
    return out;
}

std::vector<Mesh> ReferenceList(const RzMeshBuilder *builder) {
    std::vector<Mesh> meshes;
    for (const Run &run : Runs(builder)) {
        std::vector<RzUInt16> indices;
        for (const RzMeshBuilderEntry *e : run) {
            indices.insert(indices.end(), e->vertex, e->vertex + 3);
        }
        meshes.push_back(Mesh{run.front()->material, ReferenceListSpread(indices)});
    }
    return meshes;
}

std::vector<Mesh> ReferenceStrips(const RzMeshBuilder *builder) {
    std::vector<Mesh> meshes;
    for (const Run &run : Runs(builder)) {
        std::vector<RzUInt16> strip = StripMaker(run).Build();
        if (!strip.empty()) {
            meshes.push_back(Mesh{run.front()->material, std::move(strip)});
        }
    }
    return meshes;
}

}  // namespace meshref
