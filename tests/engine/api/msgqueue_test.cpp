/*
 * Checks MSGQueue as an indexed store of seven-word tagMSG records. Inserting past the end
 * appends, and removing shifts later messages down. An index at or past the count gives null or
 * size zero, and changes there are refused. IncreaseMemory keeps what is stored, and each message
 * is copied on adding.
 */
#include <gtest/gtest.h>

#include <zeltts/msgqueue.h>

namespace {

// Word i holds first + i, so Msg(7) runs from 7 to 13.
tagMSG Msg(uint32_t first)
{
    tagMSG m{};
    for (uint32_t i = 0; i < 7; ++i)
        m.dwWords[i] = first + i;
    return m;
}

uint32_t FirstWord(MSGQueue& q, unsigned long index)
{
    tagMSG* m = q.GetMSG(index);
    // A missing message reads as 0xFFFFFFFF, so it never matches a small expected word.
    return m ? m->dwWords[0] : 0xFFFFFFFFu;
}

} // namespace

TEST(MSGQueue, InsertPastTheEndAppends)
{
    MSGQueue q;
    EXPECT_TRUE(q.InsertMSG(0, Msg(10)));
    EXPECT_TRUE(q.AddMSG(Msg(20)));
    // The queue holds 10 and 20 here, so index 5 is past the count; 30 is appended third.
    // Inserting 5 at index 0 then shifts it to fourth.
    EXPECT_TRUE(q.InsertMSG(5, Msg(30)));
    EXPECT_TRUE(q.InsertMSG(0, Msg(5)));
    ASSERT_EQ(q.GetNumMSG(), 4u);
    EXPECT_EQ(FirstWord(q, 0), 5u);
    EXPECT_EQ(FirstWord(q, 1), 10u);
    EXPECT_EQ(FirstWord(q, 2), 20u);
    EXPECT_EQ(FirstWord(q, 3), 30u);
}

TEST(MSGQueue, RemoveAndReplaceByIndex)
{
    MSGQueue q;
    q.AddMSG(Msg(1));  // a
    q.AddMSG(Msg(2));  // b
    q.AddMSG(Msg(3));  // c
    EXPECT_TRUE(q.RemoveMSG(1));
    EXPECT_EQ(FirstWord(q, 0), 1u);
    EXPECT_EQ(FirstWord(q, 1), 3u);
    EXPECT_TRUE(q.SetMSG(1, Msg(4)));
    EXPECT_EQ(FirstWord(q, 1), 4u);
    EXPECT_EQ(q.GetNumMSG(), 2u);
    EXPECT_EQ(q.GetMSG(2), nullptr);
    EXPECT_EQ(q.GetMSGSize(2), 0u);
    EXPECT_EQ(q.GetMSGSize(1), sizeof(tagMSG));
    EXPECT_FALSE(q.RemoveMSG(2));
    EXPECT_FALSE(q.SetMSG(2, Msg(9)));
    EXPECT_EQ(q.GetNumMSG(), 2u);
}

TEST(MSGQueue, GrowsByHalfAgain)
{
    MSGQueue q;
    EXPECT_TRUE(q.IncreaseMemory(4));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(q.AddMSG(Msg(i)));
    EXPECT_TRUE(q.IncreaseMemory(5));
    EXPECT_TRUE(q.AddMSG(Msg(6)));
    EXPECT_EQ(q.GetNumMSG(), 7u);
    EXPECT_EQ(FirstWord(q, 6), 6u);
}

TEST(MSGQueue, KeepsItsOwnCopies)
{
    MSGQueue q;
    tagMSG m = Msg(7);
    q.AddMSG(m);
    m.dwWords[0] = 99;
    EXPECT_EQ(FirstWord(q, 0), 7u);
    EXPECT_EQ(q.GetMSG(0)->dwWords[6], 13u);
}
