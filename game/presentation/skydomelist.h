// The two ordered lists of sky domes that the world render draws one after
// the other, each in ascending priority (equal priorities in order of
// arrival).
#ifndef SKYDOMELIST_H
#define SKYDOMELIST_H

#include <cstdint>

class Skydome;
struct RzCamera;

class SkydomeList {
public:
    SkydomeList() = default;
    // Unlinks every node (program exit).
    ~SkydomeList() { Clear(); }
    SkydomeList(const SkydomeList &) = delete;
    SkydomeList &operator=(const SkydomeList &) = delete;

    // Inserts the dome in list 0 or 1 by priority; other indices, or a dome
    // already in a list, do nothing.
    void Insert(Skydome *dome, std::int32_t list);
    // Removes the dome when it is one of the list's nodes.
    void Remove(Skydome *dome, std::int32_t list);
    // Draws list 0 / list 1 through the camera.
    void RenderFirst(RzCamera *camera);
    void RenderSecond(RzCamera *camera);
    // Unlinks every node of both lists.
    void Clear();

    std::int32_t Count(int list) const { return lists_[list].count; }
    Skydome *First(int list) const { return lists_[list].first; }
    // The node after dome in its list, or null at the end.
    Skydome *Next(const Skydome *dome, int list) const;

    // Draws count nodes from first: clip planes and fog distance of the first
    // node, render states set again only where a block differs from the last
    // set. Nothing for a null camera or a count of 0.
    static void RenderPass(RzCamera *camera, Skydome *first, std::int32_t count);

private:
    struct List {
        std::int32_t count;
        Skydome *first;
        Skydome *last;
    };
    List lists_[2] = {};
};

// The one instance: the sky domes of the running level.
SkydomeList &Skydomes();

#endif
