// What the client relies on from the Windows platform under test.
#include <gtest/gtest.h>
#include <windows.h>

TEST(Platform, AnsiCodePageIsGbk) { EXPECT_EQ(GetACP(), 936u); }

TEST(Platform, PointersAre64Bit) { EXPECT_EQ(sizeof(void*), 8u); }
