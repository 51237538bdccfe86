#include <QGuiApplication>

#include <gtest/gtest.h>

// The font database, images and windows need an application object.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
