/*
 * Gives the process private user folders before running the registered tests.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    velmar::test::UsePrivateUserFolders();
    return RUN_ALL_TESTS();
}
