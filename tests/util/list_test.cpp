/*
 * Exercises a list of pointers to Items through its ends, its spare nodes, its visitors, its
 * iterators and its joining operations. Each test builds its own lists and mostly reads them back
 * through values(), which itself runs on forEach, so a fault there shows in several tests at once.
 * Visitors share one convention: returning 0 continues the visit, anything else ends it and
 * becomes the call's result.
 */
#include "util/list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using numora::list;

namespace {

struct Item {
    int n;
};

std::vector<int> values(list<Item>& l)
{
    std::vector<int> out;
    l.forEach([&](Item*& v) {
        out.push_back(v->n);
        return 0;
    });
    return out;
}

class ListTest : public ::testing::Test {
protected:
    // The lists hold these addresses, so checks can compare identity as well as numbers. As
    // fixture members they outlive the lists local to a test body.
    Item a{1}, b{2}, c{3};
};

TEST_F(ListTest, EmptyListGivesDefaultsAndNeverCallsVisitors)
{
    list<Item> l;
    EXPECT_EQ(l.front(), nullptr);
    EXPECT_EQ(l.back(), nullptr);
    EXPECT_EQ(l.popFront(), nullptr);
    EXPECT_EQ(l.popBack(), nullptr);
    // Starts non-null so that the check below proves a failed tryPopBack overwrites its argument.
    Item* out = &a;
    EXPECT_FALSE(l.tryPopBack(out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(l.begin().equals(l.end()));
    int calls = 0;
    // Takes any arguments, so one counter fits the plain, indexed and iterator visitors alike.
    auto count = [&](auto&&...) { return ++calls, 0; };
    EXPECT_EQ(l.forEach(count) + l.forEachReverse(count) + l.forEachIndexed(count) +
                  l.forEachIterator(count) + l.forEachIteratorIndexedReverse(count),
              0);
    EXPECT_EQ(calls, 0);
}

TEST_F(ListTest, PushPopAtBothEnds)
{
    list<Item> l;
    l.pushBack(&b);
    l.pushFront(&a);
    l.pushBack(&c);
    EXPECT_EQ(l.length(), 3);
    EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l.popFront(), &a);
    EXPECT_EQ(l.popBack(), &c);
    // With one element left, both ends must name it, and removing it must bring begin() back to
    // end().
    EXPECT_EQ(l.front(), &b);
    EXPECT_EQ(l.back(), &b);
    EXPECT_EQ(l.popBack(), &b);
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(l.begin().equals(l.end()));
}

TEST_F(ListTest, RemovedNodesAreReusedAndOnlyReleaseFreesThem)
{
    list<Item> l;
    l.pushBack(&a);
    l.popBack();
    EXPECT_EQ(l.spareCount(), 1);
    l.pushBack(&b); // takes the spare node
    EXPECT_EQ(l.spareCount(), 0);
    l.pushBack(&c);
    // Both nodes in use become spares, giving 2; the next push takes one back, leaving 1.
    l.clear();
    EXPECT_EQ(l.spareCount(), 2);
    EXPECT_TRUE(l.empty());
    l.pushBack(&a);
    EXPECT_EQ(l.spareCount(), 1);
    l.clearAndRelease();
    EXPECT_EQ(l.spareCount(), 0);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.front(), nullptr);
}

TEST_F(ListTest, IndexedVisitsCountInTheirDirection)
{
    list<Item> l;
    for (Item* i : {&a, &b, &c})
        l.pushBack(i);
    std::vector<std::pair<int, int>> forward, backward, iterForward, iterBackward;
    // The comma drops emplace_back's result so that the visitor returns 0 and the visit goes on.
    l.forEachIndexed([&](int& i, Item*& v) { return forward.emplace_back(i, v->n), 0; });
    l.forEachIndexedReverse([&](int& i, Item*& v) { return backward.emplace_back(i, v->n), 0; });
    l.forEachIteratorIndexed(
        [&](int& i, numora::iterator<Item>& it) { return iterForward.emplace_back(i, it.value()->n), 0; });
    l.forEachIteratorIndexedReverse(
        [&](int& i, numora::iterator<Item>& it) { return iterBackward.emplace_back(i, it.value()->n), 0; });
    // Backward visits start at index 2, so an index stays the element's position, not a count of
    // calls.
    std::vector<std::pair<int, int>> up{{0, 1}, {1, 2}, {2, 3}}, down{{2, 3}, {1, 2}, {0, 1}};
    EXPECT_EQ(forward, up);
    EXPECT_EQ(iterForward, up);
    EXPECT_EQ(backward, down);
    EXPECT_EQ(iterBackward, down);
}

TEST_F(ListTest, VisitorStopsTheVisitAndMayChangeValues)
{
    list<Item> l;
    for (Item* i : {&a, &b, &c})
        l.pushBack(i);
    int seen = 0;
    // The second call returns 7, so c is never visited and 7 comes back.
    EXPECT_EQ(l.forEach([&](Item*&) { return ++seen == 2 ? 7 : 0; }), 7);
    EXPECT_EQ(seen, 2);
    // Assigning through the reference replaces the stored pointer; the Items keep their numbers
    // and serve again below.
    l.forEach([&](Item*& v) { return v = &c, 0; });
    EXPECT_EQ(values(l), (std::vector<int>{3, 3, 3}));
    // An iterator visitor that steps its iterator skips elements.
    Item d{4};
    l.clear();
    for (Item* i : {&a, &b, &c, &d})
        l.pushBack(i);
    std::vector<int> visited;
    // From 1 the visitor steps to 2 and the loop to 3; from 3 it steps to 4 and the loop reaches
    // the end.
    l.forEachIterator([&](numora::iterator<Item>& it) {
        visited.push_back(it.value()->n);
        it.advance(1);
        return 0;
    });
    EXPECT_EQ(visited, (std::vector<int>{1, 3}));
}

TEST_F(ListTest, IteratorsWrapAroundTheSentinel)
{
    list<Item> l;
    l.pushBack(&a);
    l.pushBack(&b);
    numora::iterator<Item> it = l.end();
    EXPECT_EQ(it.value(), nullptr);
    it.advance(1);
    EXPECT_EQ(it.value(), &a);
    numora::iterator<Item> before = it.postIncrement();
    EXPECT_EQ(before.value(), &a);
    EXPECT_EQ(it.value(), &b);
    it = l.end();
    it.retreat(1);
    EXPECT_EQ(it.value(), &b);
    EXPECT_EQ(it.postDecrement().value(), &b);
    EXPECT_EQ(it.value(), &a);
    // An iterator bound to no list must stay null however far it is moved.
    numora::iterator<Item> none;
    none.advance(3);
    EXPECT_EQ(none.value(), nullptr);
}

TEST_F(ListTest, ConcatAndAppendLeaveTheirSourcesUnchanged)
{
    list<Item> l, other;
    l.pushBack(&a);
    other.pushBack(&b);
    other.pushBack(&c);
    list<Item> joined = l.concat(other);
    EXPECT_EQ(values(joined), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(l), (std::vector<int>{1}));
    EXPECT_EQ(values(other), (std::vector<int>{2, 3}));
    list<Item> one = l.concat(&c);
    EXPECT_EQ(values(one), (std::vector<int>{1, 3}));
    // Unlike concat, append changes l itself, and chaining works on that same list. The Item a may
    // appear twice.
    l.append(other).append(&a);
    EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(values(other), (std::vector<int>{2, 3}));
    list<Item> copy(l);
    EXPECT_EQ(values(copy), values(l));
}

} // namespace
