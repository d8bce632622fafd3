#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the non-widget layers get a core application, so that event loops, timers and the
// network access manager work as they do in the program.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
