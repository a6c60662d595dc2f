/*
 * Tests two doubly linked lists: CZelListPointer, which stores void* items in list_item nodes, and
 * CZelListString, which stores CZelString values. Positions are list_item pointers that callers
 * walk with GetNext and GetPrev or through next and prev directly. Most calls accept a null
 * position or an empty list and return null, an empty string or 0. The helper Items walks the raw
 * links and checks that the prev links, tail, GetCount and IsEmpty all agree, so every expectation
 * built on it also checks the links. Small integers cast to void* serve as distinct items that
 * compare and print as numbers.
 */
#include "strings/zellist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

void* Item(intptr_t n)
{
    // Turns a small integer into a distinct pointer item so lists can be compared as integers; the
    // pointer is never dereferenced.
    return reinterpret_cast<void*>(n);
}

// The items from head to tail, after checking every link invariant.
std::vector<intptr_t> Items(const CZelListPointer& list)
{
    std::vector<intptr_t> items;
    list_item* prev = nullptr;
    // Walks next directly rather than through GetNext, so a wrong prev or tail pointer is caught
    // even when forward iteration still works.
    for (list_item* p = list.GetHeadPosition(); p; p = p->next) {
        EXPECT_EQ(p->prev, prev);
        items.push_back(reinterpret_cast<intptr_t>(p->data));
        prev = p;
    }
    // After the loop prev is the last node reached, or null for an empty list, and it must equal
    // the stored tail.
    EXPECT_EQ(list.GetTailPosition(), prev);
    EXPECT_EQ(list.GetCount(), static_cast<int>(items.size()));
    EXPECT_EQ(list.IsEmpty(), items.empty());
    return items;
}

using Ints = std::vector<intptr_t>;

void Fill(CZelListPointer& list, int n)
{
    // Items are 1..n, so for n = 3 the list reads {1, 2, 3} and FindIndex(i) holds i + 1.
    for (int i = 1; i <= n; ++i)
        list.AddTail(Item(i));
}

std::vector<std::string> Strings(const CZelListString& list)
{
    std::vector<std::string> strings;
    list_item* position = list.GetHeadPosition();
    while (position)
        strings.push_back(list.GetNext(position).c_str());
    EXPECT_EQ(list.GetCount(), static_cast<int>(strings.size()));
    return strings;
}

using Texts = std::vector<std::string>;

// Only CZelListString can be copied, and its copies build their own nodes; the pointer list is
// kept uncopyable at compile time.
static_assert(!std::is_copy_constructible_v<CZelListPointer>, "copies would share nodes");
static_assert(!std::is_copy_assignable_v<CZelListPointer>, "copies would share nodes");

TEST(ZelListPointer, EndsOfAnEmptyList)
{
    CZelListPointer list;
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.RemoveTail(), nullptr);
    // Null positions are accepted here and give null, so callers need not test a position before
    // these calls.
    EXPECT_EQ(list.RemoveAt(nullptr), nullptr);
    EXPECT_EQ(list.FindIndex(0), nullptr);
    EXPECT_EQ(list.Find(nullptr), nullptr);
    list_item* position = nullptr;
    EXPECT_EQ(list.GetNext(position), nullptr);
    EXPECT_EQ(list.GetPrev(position), nullptr);
    EXPECT_EQ(list.GetAt(nullptr), nullptr);
    // SetAt returns the item it was given, even when the position is null and nothing is stored.
    EXPECT_EQ(list.SetAt(nullptr, Item(3)), Item(3));
    // Exchange returns 1 after a swap and 0 when either position is null, as here and in
    // ExchangeEveryPair.
    EXPECT_EQ(list.Exchange(nullptr, nullptr), 0);
    list.Reverse();
    EXPECT_EQ(Items(list), Ints{});
}

TEST(ZelListPointer, AddAndRemoveAtBothEnds)
{
    CZelListPointer list;
    // AddHead and AddTail return 1 once the item is linked in.
    EXPECT_EQ(list.AddTail(Item(2)), 1);
    EXPECT_EQ(list.AddHead(Item(1)), 1);
    EXPECT_EQ(list.AddTail(Item(3)), 1);
    EXPECT_EQ(Items(list), (Ints{1, 2, 3}));
    EXPECT_EQ(list.GetHead(), Item(1));
    EXPECT_EQ(list.GetTail(), Item(3));

    EXPECT_EQ(list.RemoveHead(), Item(1));
    EXPECT_EQ(Items(list), (Ints{2, 3}));
    EXPECT_EQ(list.RemoveTail(), Item(3));
    EXPECT_EQ(Items(list), (Ints{2}));
    EXPECT_EQ(list.RemoveTail(), Item(2));
    EXPECT_EQ(Items(list), Ints{});

    // Refilling the emptied list checks that the removals left head and tail null; RemoveAll then
    // empties it in one call.
    Fill(list, 3);
    list.RemoveAll();
    EXPECT_EQ(Items(list), Ints{});
}

TEST(ZelListPointer, RemoveAtEveryPlace)
{
    // Indexes 0 and 3 hit the head and tail, and 1 and 2 hit interior nodes; for example, index 2
    // removes item 3 and leaves {1, 2, 4}.
    for (int index = 0; index < 4; ++index) {
        CZelListPointer list;
        Fill(list, 4);
        EXPECT_EQ(list.RemoveAt(list.FindIndex(index)), Item(index + 1));
        Ints expected{1, 2, 3, 4};
        expected.erase(expected.begin() + index);
        EXPECT_EQ(Items(list), expected) << "removed index " << index;
    }
}

TEST(ZelListPointer, InsertAroundTheEnds)
{
    CZelListPointer list;
    list.AddTail(Item(2));
    // InsertBefore and InsertAfter return the new node, which must become the head or tail when it
    // is inserted at an end.
    list_item* head = list.InsertBefore(list.GetHeadPosition(), Item(1));
    EXPECT_EQ(list.GetHeadPosition(), head);
    list_item* tail = list.InsertAfter(list.GetTailPosition(), Item(3));
    EXPECT_EQ(list.GetTailPosition(), tail);
    EXPECT_EQ(Items(list), (Ints{1, 2, 3}));

    // Backward from the tail.
    Ints backward;
    // GetPrev returns the item at p and moves p back, so the loop stops once p passes the head.
    for (list_item* p = list.GetTailPosition(); p;)
        backward.push_back(reinterpret_cast<intptr_t>(list.GetPrev(p)));
    EXPECT_EQ(backward, (Ints{3, 2, 1}));

    list.InsertAfter(head, Item(12));
    list.InsertBefore(tail, Item(23));
    EXPECT_EQ(Items(list), (Ints{1, 12, 2, 23, 3}));

    // A NULL position stands for the end past which the insert goes.
    list.InsertAfter(nullptr, Item(9));
    // Together with the line above, a null position puts 9 after the tail and 0 before the head.
    list.InsertBefore(nullptr, Item(0));
    EXPECT_EQ(Items(list), (Ints{0, 1, 12, 2, 23, 3, 9}));

    CZelListPointer empty;
    // On an empty list a null position is the only position, and the insert creates the sole node.
    empty.InsertAfter(nullptr, Item(5));
    EXPECT_EQ(Items(empty), (Ints{5}));
}

TEST(ZelListPointer, FindAndPositions)
{
    CZelListPointer list;
    list.AddTail(Item(1));
    // The list {1, null, 1} holds a duplicate and a null item, so Find must return the first
    // match, and its start position lets it reach the second.
    list.AddTail(nullptr);
    list.AddTail(Item(1));
    list_item* first = list.Find(Item(1));
    EXPECT_EQ(first, list.GetHeadPosition());
    EXPECT_EQ(list.Find(Item(1), first->next), list.GetTailPosition());
    // A null item is an item like any other.
    EXPECT_EQ(list.Find(nullptr), list.FindIndex(1));
    EXPECT_EQ(list.Find(Item(7)), nullptr);

    EXPECT_EQ(list.FindIndex(3), nullptr);
    // Indexes outside 0..GetCount()-1, negative ones included, give null.
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.FindIndex(2), list.GetTailPosition());

    list_item* third = list.FindIndex(2);
    // ComputeDistance counts steps from the first position to the second: 2 from the head to the
    // third node and -2 back. It gives 0 for equal positions, a null position or a node of another
    // list, so 0 alone does not show the positions are equal.
    EXPECT_EQ(list.ComputeDistance(third, first), -2);
    EXPECT_EQ(list.ComputeDistance(first, third), 2);
    EXPECT_EQ(list.ComputeDistance(first, first), 0);
    EXPECT_EQ(list.ComputeDistance(first, nullptr), 0);

    CZelListPointer other;
    other.AddTail(Item(1));
    // VerifyNode checks membership in this list, so a node of another list and null are both
    // rejected.
    EXPECT_TRUE(list.VerifyNode(third));
    EXPECT_FALSE(list.VerifyNode(other.GetHeadPosition()));
    EXPECT_FALSE(list.VerifyNode(nullptr));
    EXPECT_EQ(list.ComputeDistance(first, other.GetHeadPosition()), 0);

    EXPECT_EQ(list.SetAt(first, Item(8)), Item(8));
    EXPECT_EQ(list.GetAt(first), Item(8));
    list_item* position = first;
    EXPECT_EQ(list.GetNext(position), Item(8));
    EXPECT_EQ(position, list.FindIndex(1));
}

TEST(ZelListPointer, ExchangeEveryPair)
{
    // Every pair of places in a five-node list, adjacent or not, either
    // order, and each node with itself.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            CZelListPointer list;
            Fill(list, 5);
            list_item* a = list.FindIndex(i);
            list_item* b = list.FindIndex(j);
            // All 25 pairs include neighbours, both ends and i == j, the cases where relinking
            // nodes differs from swapping their items.
            EXPECT_EQ(list.Exchange(a, b), 1);
            Ints expected{1, 2, 3, 4, 5};
            std::swap(expected[i], expected[j]);
            EXPECT_EQ(Items(list), expected) << i << " <-> " << j;
            // The nodes moved, not the items.
            EXPECT_EQ(list.GetAt(a), Item(i + 1));
        }
    }
    CZelListPointer two;
    Fill(two, 2);
    list_item* head = two.GetHeadPosition();
    EXPECT_EQ(two.Exchange(head, two.GetTailPosition()), 1);
    // With two nodes both are ends, so after the exchange the old head node must be the tail.
    EXPECT_EQ(two.GetTailPosition(), head);
    EXPECT_EQ(Items(two), (Ints{2, 1}));
    EXPECT_EQ(two.Exchange(head, nullptr), 0);
    EXPECT_EQ(Items(two), (Ints{2, 1}));
}

TEST(ZelListPointer, Reverse)
{
    CZelListPointer list;
    Fill(list, 4);
    list_item* second = list.FindIndex(1);
    list.Reverse();
    EXPECT_EQ(Items(list), (Ints{4, 3, 2, 1}));
    // Reverse relinks the nodes, so the node that held 2 still holds 2 at its new place.
    EXPECT_EQ(list.GetAt(second), Item(2));
    CZelListPointer one;
    Fill(one, 1);
    one.Reverse();
    EXPECT_EQ(Items(one), (Ints{1}));
}

TEST(ZelListPointer, Dump)
{
    CZelListPointer list;
    testing::internal::CaptureStdout();
    // An empty list prints nothing and both calls return 0.
    EXPECT_EQ(list.Dump(), 0);
    EXPECT_EQ(list.RevDump(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    list.AddTail(Item(10));
    list.AddTail(Item(20));
    testing::internal::CaptureStdout();
    EXPECT_EQ(list.Dump(), 8);
    EXPECT_EQ(list.RevDump(), 8);
    // Each line reads "#index-->item" with the item in decimal; RevDump counts down from
    // GetCount() to 1 instead of up from 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "#0-->10\n#1-->20\n#2-->20\n#1-->10\n");
}

TEST(ZelListString, CopiesOwnTheirStrings)
{
    CZelListString list;
    EXPECT_EQ(list.AddTail("b"), 1);
    EXPECT_EQ(list.AddHead(CZelString("a")), 1);
    // A null C string is refused with 0 and adds nothing, unlike CZelListPointer, which stores
    // null items.
    EXPECT_EQ(list.AddTail(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(list.AddHead(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(Strings(list), (Texts{"a", "b"}));

    // The copy gets its own nodes and strings, so changing or extending it leaves the source list
    // as it was.
    CZelListString copy(list);
    copy.SetAt(copy.GetHeadPosition(), "changed");
    copy.AddTail("c");
    EXPECT_EQ(Strings(list), (Texts{"a", "b"}));
    EXPECT_EQ(Strings(copy), (Texts{"changed", "b", "c"}));
    EXPECT_NE(list.GetHeadPosition(), copy.GetHeadPosition());

    copy = list;
    EXPECT_EQ(Strings(copy), (Texts{"a", "b"}));
    const CZelListString& itself = copy;  // through a reference: compilers warn of "copy = copy"
    // Self-assignment must leave the contents unchanged.
    copy = itself;
    EXPECT_EQ(Strings(copy), (Texts{"a", "b"}));

    // Appending a list to itself copies only the items present before the call: {a, b} becomes {a,
    // b, a, b}.
    list += list;
    EXPECT_EQ(Strings(list), (Texts{"a", "b", "a", "b"}));
    list += copy;
    EXPECT_EQ(list.GetCount(), 6);
}

TEST(ZelListString, EndsAndPositions)
{
    CZelListString list;
    // On CZelListString, GetHead and GetTail return a pointer to the stored string, null when the
    // list is empty, while the Remove and Get calls return an empty CZelString.
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_TRUE(list.RemoveHead().IsEmpty());
    EXPECT_TRUE(list.RemoveTail().IsEmpty());
    EXPECT_TRUE(list.RemoveAt(nullptr).IsEmpty());
    list_item* none = nullptr;
    EXPECT_TRUE(list.GetNext(none).IsEmpty());
    EXPECT_TRUE(list.GetPrev(none).IsEmpty());
    EXPECT_TRUE(list.GetAt(nullptr).IsEmpty());
    // SetAt with a null position is a no-op.
    list.SetAt(nullptr, "ignored");

    list.AddTail("middle");
    list_item* middle = list.GetHeadPosition();
    list.InsertBefore(middle, "first");
    list.InsertAfter(middle, CZelString("last"));
    EXPECT_EQ(Strings(list), (Texts{"first", "middle", "last"}));
    EXPECT_STREQ(*list.GetHead(), "first");
    EXPECT_STREQ(*list.GetTail(), "last");
    // Removing the middle node leaves first and last linked to each other, and RemoveHead and
    // RemoveTail then take them.
    EXPECT_STREQ(list.RemoveAt(middle), "middle");
    EXPECT_STREQ(list.RemoveHead(), "first");
    EXPECT_STREQ(list.RemoveTail(), "last");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ZelListString, FindWithAndWithoutCase)
{
    CZelListString list;
    list.AddTail("Alpha");
    list.AddTail("beta");
    list.AddTail("alpha");
    // Find compares with case, so "alpha" matches only the third node; FindNoCase matches "Alpha"
    // at the head and, when started after it, the tail.
    EXPECT_EQ(list.Find("alpha"), list.GetTailPosition());
    EXPECT_EQ(list.Find("ALPHA"), nullptr);
    EXPECT_EQ(list.FindNoCase("ALPHA"), list.GetHeadPosition());
    EXPECT_EQ(list.FindNoCase("ALPHA", list.GetHeadPosition()->next), list.GetTailPosition());
    // A null search string matches nothing in either kind of search.
    EXPECT_EQ(list.Find(nullptr), nullptr);
    EXPECT_EQ(list.FindNoCase(nullptr), nullptr);
    EXPECT_EQ(list.Find("gamma"), nullptr);
}

TEST(ZelListString, SplitTable)
{
    // Split cuts the text at every delimiter character and appends each piece, empty ones
    // included, so n delimiters give n + 1 pieces: ",a," gives {"", "a", ""}, and the empty text
    // gives one empty piece. A null text, or a null or empty delimiter set, adds nothing and
    // returns 0.
    struct {
        const char* text;
        const char* delimiters;
        int count;
        Texts pieces;
    } cases[] = {
        {"a,,b", ",", 3, {"a", "", "b"}},
        {"", ",", 1, {""}},
        {"a,b;c", ",;", 3, {"a", "b", "c"}},
        {"abc", ",", 1, {"abc"}},
        {",a,", ",", 3, {"", "a", ""}},
        {nullptr, ",", 0, {}},
        {"a,b", nullptr, 0, {}},
        {"a,b", "", 0, {}},
    };
    for (const auto& c : cases) {
        CZelListString list;
        EXPECT_EQ(list.Split(c.text, c.delimiters), c.count) << (c.text ? c.text : "(null)");
        EXPECT_EQ(Strings(list), c.pieces);
    }
    // Split appends to what the list already holds instead of replacing it.
    CZelListString appended;
    appended.AddTail("kept");
    appended.Split("x y", " ");
    EXPECT_EQ(Strings(appended), (Texts{"kept", "x", "y"}));
}

}  // namespace
